// Golden frames: fixed scenes (the heart and the tetrahedron at a fixed pose, in
// every shading model, at a 640 x 480 display) rendered on the headless backend,
// the FrameBuffer hashed and compared with tests/golden_frames.txt. Each scene is
// also rendered with one thread and with many, which must give the same pixels,
// and each region of the split models must write only inside itself.
//
// A changed picture writes golden_<scene>.png into the working directory.
// After an intended change, regenerate the file with
//   QUENMARA_UPDATE_GOLDEN=1 quenmara_tests --gtest_filter='GoldenFrames.*'
// Lines of the form "<scene> skip <reason>" are kept as they are and not compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"
#include "shell/startup.h"
#include "sources/builtin.h"
#include "sources/teaset.h"
#include "sources/profile.h"

namespace {

const char* const goldenPath = QUENMARA_SOURCE_DIR "/tests/golden_frames.txt";
constexpr int manyThreads = 8;

struct Scene {
    std::string name;
    void (*load)();
    int model;
    int angleY, angleX, angleZ;
    int blurFrames;  // extra frames drawn first with motion blur on (0: blur off)
    int zoomOuts;    // presses of zoom out (x 0.8 each) after start-up
    bool refresh = true;  // refreshDerived after loading (the tea set does its own)
};

// Swept surfaces from one fixed profile, segment 0 turned, "cur object" on the
// surface so that the frame also outlines the current segment.
void loadSweptSurface(int state)
{
    profile = ProfileState{};
    const ProfilePoint points[8] = {{60, 40}, {250, 20}, {20, 300}, {200, 330},
                                    {300, 200}, {390, 120}, {120, 380}, {350, 390}};
    std::memcpy(profile.profilePoints, points, sizeof points);
    profile.segmentAngles[0][0] = 20;
    profile.segmentAngles[0][1] = 10;
    buttonTable[btnCurrentObject].state = uint8_t(state);
    buildSweptSurfaceForState(state);
}
// The welded teapot, as "bezier sr." builds it; the second form also draws its
// control net over the frame.
void loadTeapot()
{
    buttonTable[btnBezier].state = uint8_t(TeaSetPiece::pot);
    buildTeaSet(TeaSetPiece::pot, teaSetWeldTolerance(stateOf(btnApproxTolerance)));
}
void loadTeapotWithNet()
{
    loadTeapot();
    buttonTable[btnBezierDerives].state = 0;
}

void loadRevolution() { loadSweptSurface(3); }
void loadPipe() { loadSweptSurface(4); }
void loadRevolutionPipe() { loadSweptSurface(5); }

std::vector<Scene> scenes()
{
    std::vector<Scene> list;
    // The heart at the start-up zoom reaches past the 240-pixel-wide render area
    // (clipping); the tetrahedron, zoomed out three times, lies wholly inside it.
    const struct {
        const char* name;
        void (*load)();
        int zoomOuts;
        int angleY, angleX, angleZ;
    } objects[] = {{"heart", loadHeart, 0, 37, 11, 5}, {"tetrahedron", loadTetrahedron, 3, 90, 50, 10}};
    for (const auto& object : objects)
        for (int model = 0; model < shadingModelCount; ++model) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-m%02d", object.name, model);
            list.push_back(Scene{name, object.load, model, object.angleY, object.angleX, object.angleZ, 0, object.zoomOuts});
        }
    // Blur reads the previous frame: three frames, the last one hashed.
    list.push_back(Scene{"heart-m17-blur", loadHeart, 17, 200, 30, 0, 2, 0});
    list.push_back(Scene{"heart-m02-blur", loadHeart, 2, 200, 30, 0, 2, 0});
    // "r.s." in every model, the tubes in a few; zoomed out twice to fit.
    const struct {
        const char* name;
        void (*load)();
        bool everyModel;
    } swept[] = {{"revolution", loadRevolution, true}, {"pipe", loadPipe, false},
                 {"revolution-pipe", loadRevolutionPipe, false}};
    for (const auto& surface : swept)
        for (int model = 0; model < shadingModelCount; ++model) {
            if (!surface.everyModel && model != 0 && model != 2 && model != 9 && model != 13 && model != 17)
                continue;
            char name[64];
            std::snprintf(name, sizeof name, "%s-m%02d", surface.name, model);
            list.push_back(Scene{name, surface.load, model, 30, 200, 15, 0, 2});
        }
    // The welded teapot in a few models, and once with its control net.
    for (int model : {0, 2, 5, 9, 12, 15, 16, 17}) {
        char name[64];
        std::snprintf(name, sizeof name, "teapot-m%02d", model);
        list.push_back(Scene{name, loadTeapot, model, 20, 220, 0, 0, 2, false});
    }
    list.push_back(Scene{"teapot-m01-net", loadTeapotWithNet, 1, 20, 220, 0, 0, 2, false});
    return list;
}

// The lights and maps start-up builds, whatever earlier tests in this process
// changed. No scene writes them, so once per test is enough.
void prepareMaps()
{
    std::memset(textureImage, 0, sizeof textureImage);
    resetLights();
    buildLightsAndMaps();
}

// The rest of the state start-up leaves, with the scene's object and model.
void prepare(const Scene& scene)
{
    ASSERT_TRUE(initScreen(640, 480));
    resetButtons();
    buttonTable[btnDrawModel].state = uint8_t(scene.model);
    rotation = RotationState{};
    meshEditDrag = MeshEditDrag{};
    initView();
    for (int i = 0; i < scene.zoomOuts; ++i)
        view.zoom *= 0.8f;
    view.spotPosition = Vec3{-500.0f, -500.0f, -900.0f};
    scene.load();
    if (scene.refresh)
        refreshDerived();
}

// The hashed frame; the angles advance one step about y per blurred frame.
std::vector<uint32_t> render(const Scene& scene)
{
    std::memset(screen.frameBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 4);
    if (scene.blurFrames > 0)
        buttonTable[btnMotionBlur].state = 0;
    for (int frame = 0; frame <= scene.blurFrames; ++frame) {
        rotation.angleY = (scene.angleY + frame) & 255;
        rotation.angleX = scene.angleX;
        rotation.angleZ = scene.angleZ;
        renderFrame(frameSettings());
    }
    return std::vector<uint32_t>(screen.frameBuffer, screen.frameBuffer + size_t(screen.renderWidth) * screen.renderHeight);
}

std::string hashOf(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a, 64 bits, over the bytes
    for (uint32_t p : pixels)
        for (int k = 0; k < 4; ++k) {
            h ^= (p >> (8 * k)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

struct GoldenFile {
    std::vector<std::string> header;        // comment lines, kept
    std::map<std::string, std::string> value;  // scene -> hash, or "skip <reason>"
};

GoldenFile readGolden()
{
    GoldenFile file;
    std::ifstream in(goldenPath);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            file.header.push_back(line);
            continue;
        }
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            file.value[line.substr(0, space)] = line.substr(space + 1);
    }
    return file;
}

void writeGolden(const GoldenFile& file, const std::vector<Scene>& order)
{
    std::ofstream out(goldenPath);
    for (const std::string& line : file.header)
        out << line << '\n';
    for (const Scene& scene : order)
        out << scene.name << ' ' << file.value.at(scene.name) << '\n';
}

bool isSkip(const std::string& value) { return value.rfind("skip", 0) == 0; }

class GoldenFrames : public ::testing::Test {
protected:
    void TearDown() override
    {
        setRenderThreadCount(0);
        releaseStore();
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
    }
};

TEST_F(GoldenFrames, EverySceneMatchesItsHashOnOneThreadAndMany)
{
    const bool update = std::getenv("QUENMARA_UPDATE_GOLDEN") != nullptr;
    const std::vector<Scene> list = scenes();
    GoldenFile golden = readGolden();
    prepareMaps();
    for (const Scene& scene : list) {
        prepare(scene);
        setRenderThreadCount(1);
        const std::vector<uint32_t> single = render(scene);
        prepare(scene);
        setRenderThreadCount(manyThreads);
        const std::vector<uint32_t> many = render(scene);
        EXPECT_TRUE(single == many) << scene.name << ": " << manyThreads << " threads draw other pixels than one";

        const std::string hash = hashOf(single);
        const auto entry = golden.value.find(scene.name);
        if (update) {
            if (entry == golden.value.end() || !isSkip(entry->second))
                golden.value[scene.name] = hash;
            continue;
        }
        if (entry == golden.value.end()) {
            ADD_FAILURE() << scene.name << ": no golden hash (now " << hash << "); regenerate with QUENMARA_UPDATE_GOLDEN=1";
            continue;
        }
        if (isSkip(entry->second) || entry->second == hash)
            continue;
        const std::string png = "golden_" + scene.name + ".png";
        platform::writePng(png.c_str(), single.data(), screen.renderWidth, screen.renderHeight, screen.renderWidth);
        ADD_FAILURE() << scene.name << ": hash " << hash << ", golden " << entry->second << "; picture in " << png;
    }
    if (update)
        writeGolden(golden, list);
}

TEST_F(GoldenFrames, EachRegionWritesOnlyInsideItself)
{
    constexpr uint32_t sentinel = 0x5A5A5A5Au;
    prepareMaps();
    for (const Scene& scene : scenes()) {
        if (scene.blurFrames || regionLayoutOf(scene.model) == RegionLayout::WindowThread)
            continue;
        prepare(scene);
        render(scene);  // leaves the frame's view positions and normals behind
        RasterTarget regions[4];
        const int count = frameRegions(scene.model, regions);
        const int w = screen.renderWidth, h = screen.renderHeight;
        const uint32_t far = usesFloatDepth(scene.model) ? floatDepthFarBits : integerDepthFar;
        for (int k = 0; k < count; ++k) {
            fill32(screen.frameBuffer, sentinel, size_t(w) * h);
            fill32(screen.zBuffer, far, size_t(w) * h);
            renderRegion(scene.model, regions[k]);
            const RasterTarget& r = regions[k];
            int outside = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (y >= r.ymin && y < r.ymax && x >= r.xmin && x < r.xmax)
                        continue;
                    const size_t i = size_t(y) * w + x;
                    outside += screen.frameBuffer[i] != sentinel || uint32_t(screen.zBuffer[i]) != far;
                }
            EXPECT_EQ(outside, 0) << scene.name << " region " << k << " wrote outside itself";
        }
        TearDown();
    }
}

}  // namespace
