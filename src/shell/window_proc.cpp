// Owns the pointer state; turns messages into button advances and drags.
#include "shell/window_proc.h"

#include "mesh/edit.h"
#include "mesh/model.h"
#include "mesh/subdivide.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "panel/undo.h"
#include "mesh/tex_coords.h"
#include "panel/panel_draw.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "sources/profile.h"
#include "shell/open_object.h"
#include "shell/save_as.h"
#include "shell/screenshot.h"
#include "sources/raw_texture.h"

PointerState pointer;

namespace {
using platform::Message;
using platform::MessageType;

constexpr uint16_t keyLoadTexture = 'X';
// Keys no button has: another object file, and a screenshot.
constexpr uint16_t keyOpenObject = 'O';
constexpr uint16_t keyScreenshot = 'P';
// Save As, alone or with Ctrl.
constexpr uint16_t keySaveAs = 'S';
// With Ctrl: undo, and redo (also Ctrl+Shift+Z). No button has either key.
constexpr uint16_t keyUndo = 'Z';
constexpr uint16_t keyRedo = 'Y';

// A client position as a point of the panel, in the panel's own pixels.
int panelPointX(int16_t x) { return interfaceOffset(x, screen.panelX); }
int panelPointY(int16_t y) { return interfaceOffset(y, 0); }

// Over the panel: at or right of its left edge and at most on its row 250.
bool overPanel(int16_t x, int16_t y) { return panelPointX(x) >= 0 && panelPointY(y) <= panelHeight; }

// Over the view: 1 <= x <= renderWidth and renderTop <= y < renderTop + renderHeight.
bool overView(int16_t x, int16_t y)
{
    return x >= 1 && x <= screen.renderWidth && y >= screen.renderTop &&
           y <= screen.renderHeight + screen.renderTop - 1;
}

// Alt+Enter and F10 turn full screen on and off.
bool fullscreenKey(uint16_t key, uint8_t modifiers)
{
    return key == platform::VK_F10 || (key == platform::VK_RETURN && (modifiers & platform::ModAlt));
}

// Dragged view positions stay 6 pixels inside the view.
int clampDrag(int v, int high) { return v < 6 ? 6 : (v > high ? high : v); }

void keyDown(uint16_t key, uint8_t modifiers)
{
    if (fullscreenKey(key, modifiers))
        platform::toggleFullscreen();
    if ((modifiers & platform::ModControl) && (key == keyUndo || key == keyRedo)) {
        if (key == keyUndo && !(modifiers & platform::ModShift))
            undoStep();
        else
            redoStep();
        return;
    }
    pressHotKey(key);
    if (key == keySaveAs)
        saveModelAs();
    if (key == keyLoadTexture)
        loadRawTexture();
    if (key == keyOpenObject)
        openObjectFromChooser();
    if (key == keyScreenshot)
        takeScreenshot();
    if (key == platform::VK_ESCAPE)
        platform::postQuit(0);
}

// The wheel over the view zooms one step a notch, as the zoom buttons do:
// forward (away from the user) in, back out.
void wheel(int16_t x, int16_t y, int notches)
{
    if (notches == 0 || !overView(x, y))
        return;
    advanceButton(buttonTable[notches > 0 ? btnZoomIn : btnZoomOut]);
    drawPanel();
}

void leftDown(int16_t x, int16_t y)
{
    pointer.leftHeld = true;
    beginCustomDrag(rotationSettings(), x, y);
    if (overView(x, y)) {
        if (stateOf(btnSetTextureArea) == 0)  // "on  "
            grabAreaCorner(x - 1, y - screen.renderTop);
        if (stateOf(btnEditMesh) != editOff)
            pickMeshElement(editMode(), x - 1, y - screen.renderTop);
    }
    if (overPanel(x, y)) {
        if (Button* b = buttonAt(panelPointX(x), panelPointY(y))) {
            drawPressedButton(*b);
            b->pressed = 1;
        }
    }
    profileLeftPress(currentObject(), x, y);
}

void pointerMove(int16_t x, int16_t y)
{
    moveCustomDrag(rotationSettings(), x, y);
    if (workArea.grabbed != AreaCorner::None)
        moveAreaCorner(clampDrag(x - 1, screen.dragMaxX), clampDrag(y - screen.renderTop, screen.dragMaxY));
    if (pointer.rightDrag) {
        // Differences formed in 16 bits and sign-extended.
        const int dx = int16_t(pointer.rightDragLastX - x);
        const int dy = int16_t(pointer.rightDragLastY - y);
        pointer.rightDragLastX = x;
        pointer.rightDragLastY = y;
        scrollTexture(dx, dy);
    }
    dragMeshElement(editMode(), clampDrag(x, screen.dragMaxX), clampDrag(y - screen.renderTop, screen.dragMaxY));
    beforeProfileMove(currentObject());
    profilePointerMove(currentObject(), x, y);
}

void leftUp(int16_t x, int16_t y)
{
    pointer.leftHeld = false;
    endCustomDrag();
    releaseAreaCorner();
    if (meshElementSelected(editMode())) {
        commitMeshDrag(editMode(), x, y - screen.renderTop);
        projectTexCoords();
        clearMeshSelection();
    }
    endProfileDrag();
    profileLeftRelease();
    if (overPanel(x, y)) {
        Button* b = buttonAt(panelPointX(x), panelPointY(y));
        if (b && b->pressed == 1) {
            b->pressed = 0;
            advanceButton(*b);
        }
    }
    drawPanel();
}
}  // namespace

int32_t windowProcedure(const Message& message)
{
    switch (message.type) {
    case MessageType::KeyDown: keyDown(message.key, message.modifiers); break;
    case MessageType::LeftDown: leftDown(message.x, message.y); break;
    case MessageType::MouseMove: pointerMove(message.x, message.y); break;
    case MessageType::LeftUp: leftUp(message.x, message.y); break;
    case MessageType::RightDown:
        pointer.rightDrag = true;
        pointer.rightDragLastX = message.x;
        pointer.rightDragLastY = message.y;
        break;
    case MessageType::RightUp: pointer.rightDrag = false; break;
    case MessageType::Wheel: wheel(message.x, message.y, message.wheel); break;
    case MessageType::Resize: followClientSize(message.x, message.y); break;
    case MessageType::Close: {
        // Default processing of the close command destroys the window.
        platform::closeWindow();
        Message destroy;
        destroy.type = MessageType::Destroy;
        windowProcedure(destroy);
        break;
    }
    case MessageType::Destroy: platform::postQuit(0); break;
    case MessageType::DropFile:
        if (!message.path.empty())
            openObjectAndReport(message.path);
        break;
    default: break;
    }
    dispatchCommand();
    pendingCommand = 0;
    // A key may have changed the edit mode or replaced the object under a drag.
    dropStaleMeshSelection(editMode());
    return 0;
}
