// The start-up sequence: metrics and buffers, the window, the first object, the
// lights and maps, the panel. Shut-down releases what start-up made.
#include "shell/startup.h"

#include <algorithm>
#include <string>

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "mesh/subdivide.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "panel/panel_draw.h"
#include "panel/undo.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "core/status.h"
#include "platform/platform.h"
#include "shell/feedback.h"
#include "shell/main_loop.h"
#include "shell/window_proc.h"
#include "shell/window_layout.h"
#include "pipeline/vertex_lighting.h"
#include "raster/raster.h"
#include "sources/file_dialogs.h"
#include "raster/lines.h"
#include "sources/profile.h"
#include "sources/teaset.h"

namespace {
constexpr const char* windowClassName = "Vodrel";
constexpr int exitStartupFailed = 1;
constexpr int exitObjectRefused = 3;
}  // namespace

bool startup(const StartupOptions& options, int& exitCode)
{
    // Both programs start here: a save cut short by the file-size limit must
    // fail and say so, not end the program.
    platform::ignoreFileSizeSignal();
    // An object file named on the command line is read before any window
    // opens: a refused one ends the program with its message box alone.
    std::string why;
    if (!options.objectFile.empty() && !(readObjectFile(options.objectFile, why) && loadObjectFile(why))) {
        platform::messageBox(objectRefusalText(options.objectFile, why).c_str(), true);
        releaseStore();
        exitCode = exitObjectRefused;
        return false;
    }
    // A window system gives the window the usable desktop; without one (headless)
    // the window is as large as the display's layout.
    const platform::DesktopArea desktop = platform::desktopArea(options.fullscreen);
    const int scale = options.scale > 0 ? options.scale : interfaceScaleFor(desktop);
    bool made;
    if (desktop.width > 0 && desktop.height > 0) {
        made = resizeScreen(std::max(desktop.width, minimumClientWidthAt(scale)),
                            std::max(desktop.height, minimumClientHeightAt(scale)), scale);
    } else {
        const platform::DisplaySize display = platform::displaySize();
        made = initScreen(display.width, display.height, scale);
    }
    if (!made) {
        platform::messageBox("Startup failed.", true);
        releaseStore();
        exitCode = exitStartupFailed;
        return false;
    }
    platform::WindowShape shape;
    shape.fullscreen = options.fullscreen;
    shape.minimumWidth = minimumClientWidthAt(scale);
    shape.minimumHeight = minimumClientHeightAt(scale);
    if (!platform::openWindow(windowCaption, windowClassName, screen.clientWidth, screen.clientHeight, shape)) {
        platform::messageBox("Startup failed.", true);
        releaseStore();
        releaseScreen();
        exitCode = exitStartupFailed;
        return false;
    }

    setClientSizeFollower([](int width, int height) { layOutWindow(width, height); });
    platform::fillClientRect(0, 0, platform::clientWidth(), platform::clientHeight(), layoutBackground);
    makeTeaSetIndicesZeroBased();
    // A second start in one process (the tests) begins like the first.
    resetProgramState();
    setUndoMemory(options.undoMemory);
    resetWindowTitle();
    clearStatus();

    if (options.objectFile.empty()) {
        std::string path;
        if (!runFileChooser(ChooserKind::ObjectFile, path)) {
            shutdown();
            exitCode = 0;
            return false;
        }
        if (!(readObjectFile(path, why) && loadObjectFile(why))) {
            platform::messageBox(objectRefusalText(path, why).c_str(), true);
            shutdown();
            exitCode = exitObjectRefused;
            return false;
        }
    }
    refreshDerived();

    buildLightsAndMaps();
    drawPanel();
    return true;
}

void resetProgramState()
{
    resetButtons();
    rotation = RotationState{};
    resetLights();
    commandSettings = CommandSettings{};
    restoreTeaSetControlPoints();
    clearSegmentAngles();
    initView();
    initWorkArea();
    clearMeshSelection();
    initProfile();
    lineTarget = LineTarget{};
    // A right drag whose release never came would scroll the texture on
    // every move of the next start.
    pointer = PointerState{};
    clearUndoHistory();
}

void buildLightsAndMaps()
{
    normalizeLightDirections();
    normalizePixelLights();
    buildEnvironmentMap();
    buildLightMap();
    buildBumpMap(bumpsFromTexture());
    makeStripeTexture();
}

void shutdown()
{
    setClientSizeFollower(nullptr);
    clearUndoHistory();
    releaseStore();
    releaseScreen();
    platform::closeWindow();
}

int runProgram(const StartupOptions& options)
{
    int exitCode = 0;
    if (!startup(options, exitCode))
        return exitCode;
    exitCode = runMainLoop();
    shutdown();
    return exitCode;
}
