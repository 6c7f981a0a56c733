// Owns the command settings and dispatches the pending command. Commands run on
// the window thread between frames and call the other subsystems directly.
#include "panel/commands.h"

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/tex_coords.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/screen.h"
#include "platform/platform.h"
#include "raster/gouraud.h"

CommandSettings commandSettings;

namespace {
// Single-precision factors of the zoom buttons (bits 0x3F99999A and 0x3F4CCCCD).
constexpr float zoomInFactor = 1.2f;
constexpr float zoomOutFactor = 0.8f;
constexpr int32_t displacementFactors[4] = {6800, 13000, 30000, 60000};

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
    buildBumpMap();
}

void randomizeShadow()
{
    reseedRandom();
    spotPosition.x = float(randomInRange(-1000, 1000));
    spotPosition.y = float(randomInRange(-1000, 1000));
    view.shadowPlane.x = float(randomInRange(0, 255)) / 255.0f;
    view.shadowPlane.y = float(randomInRange(0, 255)) / 255.0f;
    vec4Normalize(view.shadowPlane);
}
}  // namespace

void dispatchCommand()
{
    const uint16_t command = pendingCommand;
    pendingCommand = 0;
    switch (command) {
    case 3: view.zoom = view.zoom * zoomInFactor; break;
    case 4: view.zoom = view.zoom * zoomOutFactor; break;
    case 5: projectTexCoords(); break;
    case 6: newRandomLights(); break;
    case 7: platform::fillClientRect(0, 0, screen.renderWidth, titleHeight, 0); break;
    case 8: buildBumpMap(); break;
    case 9: rebuildTexture(); break;
    case 16: randomizeShadow(); break;
    case 19: commandSettings.transparentColour = stateOf(btnSetTransparentColour) == 0 ? 0x00FFFFFFu : 0u; break;
    case 20: commandSettings.displacementFactor = displacementFactors[stateOf(btnDisplaceFactor)]; break;
    default: break;
    }
}
