// Owns the command settings and dispatches the pending command. Commands run on
// the window thread between frames and call the other subsystems directly.
#include "panel/commands.h"

#include <cmath>
#include <cstring>
#include <string>
#include <limits>

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/displace.h"
#include "mesh/model.h"
#include "mesh/normals.h"
#include "mesh/subdivide.h"
#include "mesh/tex_coords.h"
#include "mesh/weld.h"
#include "panel/buttons.h"
#include "panel/settings.h"
#include "panel/undo.h"
#include "pipeline/frame.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "pipeline/vertex_lighting.h"
#include "raster/raster.h"
#include "sources/builtin.h"
#include "sources/file_dialogs.h"
#include "sources/profile.h"
#include "sources/teaset.h"
#include "sources/writers.h"

CommandSettings commandSettings;

namespace {
// Single-precision factors of the zoom buttons (bits 0x3F99999A and 0x3F4CCCCD).
constexpr float zoomInFactor = 1.2f;
constexpr float zoomOutFactor = 0.8f;
constexpr int32_t displacementFactors[4] = {6800, 13000, 30000, 60000};

// A press that would make the zoom infinite or underflow to zero (or a
// subnormal) leaves it as it is: from there the other button could never bring
// the object back.
void zoomBy(float factor)
{
    const float zoomed = view.zoom * factor;
    if (std::isfinite(zoomed) && zoomed >= std::numeric_limits<float>::min())
        view.zoom = zoomed;
}

void newRandomLights()
{
    randomizeLights();
    normalizeLightDirections();
    buildLightMap();
    buildEnvironmentMap();
}

void rebuildTexture()
{
    switch (stateOf(btnTexture)) {
    case 0: makeStripeTexture(); break;
    case 1: makeXorTexture(); break;
    default: makeWhiteTexture(); break;
    }
    buildBumpMap(bumpsFromTexture());
}

// The object of the current "cur object" state.
void objectCommand()
{
    switch (stateOf(btnCurrentObject)) {
    case 0:
        // The start-up file was read once already; a refusal (a file of the
        // scene that has gone since) keeps the mesh and says why.
        if (std::string why; loadObjectFile(why))
            refreshDerived();
        else
            platform::messageBox(objectRefusalText(objectFile.path, why).c_str(), false);
        break;
    case 1:
        loadHeart();
        refreshDerived();
        break;
    case 2:
        loadTetrahedron();
        refreshDerived();
        break;
    default: buildSweptSurfaceForState(stateOf(btnCurrentObject)); break;
    }
}

void teaSetCommand()
{
    const int piece = stateOf(btnBezier);
    if (piece == 0)
        objectCommand();
    else
        buildTeaSet(TeaSetPiece(piece), teaSetWeldTolerance(stateOf(btnApproxTolerance)));
}

void randomizeShadow()
{
    reseedRandom();
    view.spotPosition.x = float(randomInRange(-1000, 1000));
    view.spotPosition.y = float(randomInRange(-1000, 1000));
    view.shadowPlane.x = float(randomInRange(0, 255)) / 255.0f;
    view.shadowPlane.y = float(randomInRange(0, 255)) / 255.0f;
    vec4Normalize(view.shadowPlane);
}

// The button of a command that may change the mesh, as an undo step names it;
// -1 for the others. "cur.segm." rebuilds the swept surface it shows.
int meshChangingButton(uint16_t command)
{
    switch (command) {
    case 12: {
        const int object = currentObject();
        return object >= objectRevolution && object <= objectRevolutionPipe ? btnCurrentSegment : -1;
    }
    case 13: return btnDoDisplace;
    case 14: return btnDoTriangulate;
    case 15: return btnCurrentObject;
    case 21: return btnBezier;
    case 26: return btnRemoveUnused;
    default: return -1;
    }
}

std::string trimmedLabel(const Button& b)
{
    std::string label(b.label, strnlen(b.label, sizeof b.label));
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

void runCommand(uint16_t command);
}  // namespace

void dispatchCommand()
{
    const uint16_t command = pendingCommand;
    pendingCommand = 0;
    const int button = meshChangingButton(command);
    if (button < 0) {
        runCommand(command);
        return;
    }
    beginMeshChange(trimmedLabel(buttonTable[button]), button);
    runCommand(command);
    endMeshChange();
}

namespace {
void runCommand(uint16_t command)
{
    switch (command) {
    case 3: zoomBy(zoomInFactor); break;
    case 4: zoomBy(zoomOutFactor); break;
    case 5:
        mesh.texProjection = uint8_t(stateOf(btnTexMapping));
        projectTexCoords();
        break;
    case 6: newRandomLights(); break;
    case 7: platform::fillClientRect(0, 0, screen.renderWidth, screen.renderTop, layoutBackground); break;
    case 8: buildBumpMap(bumpsFromTexture()); break;
    case 9: rebuildTexture(); break;
    case 10: saveObjectFiles(); break;
    case 12: nextProfileSegment(currentObject()); break;
    case 13:
        displaceVertices(displaceSettings());
        refreshDerived();
        markModelModified();
        break;
    case 14: {
        const uint32_t facesBefore = mesh.faceCount;
        if (const std::string why = subdivideInArea(facingVerticesOnly()); !why.empty()) {
            platform::messageBox(("do triang.: the result would have " + why + ".").c_str(), false);
        } else {
            recreateDerived();
            mesh.edgeCount = buildEdgeList();
            refreshDerived();
            if (mesh.faceCount != facesBefore)
                markModelModified();
        }
        break;
    }
    case 15: objectCommand(); break;
    case 16: randomizeShadow(); break;
    case 19: commandSettings.transparentColour = stateOf(btnSetTransparentColour) == 0 ? 0x00FFFFFFu : 0u; break;
    case 20: commandSettings.displacementFactor = displacementFactors[stateOf(btnDisplaceFactor)]; break;
    case 21: teaSetCommand(); break;
    case 26: {
        const uint32_t before = mesh.vertexCount;
        mesh.vertexCount = removeUnusedVertices();
        refreshDerived();
        if (mesh.vertexCount != before)
            markModelModified();
        break;
    }
    default: break;
    }
}
}  // namespace
