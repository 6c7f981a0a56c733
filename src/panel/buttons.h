// The button table: every setting of the program is a button state. Fixed order,
// first-match hot keys, and the pending command a state advance posts.
#pragma once

#include <cstdint>

struct Button {
    uint16_t pressed;
    uint16_t x1, y1, x2, y2;        // panel rectangle, all edges inclusive
    char label[11];                 // 10 characters padded with spaces
    uint8_t stateCount;
    uint8_t state;
    const char (*stateLabels)[5];   // stateCount entries of 4 characters, or nullptr
    uint16_t id;
    uint16_t key;
    uint16_t key2;
};

constexpr int buttonCount = 26;

// Indices into the table, in table order.
enum ButtonIndex : int {
    btnRotary, btnMotionBlur, btnZoomIn, btnZoomOut, btnTexMapping, btnRandomLight,
    btnDrawModel, btnBumps, btnTexture, btnSaveObject, btnRunStop, btnCurrentSegment,
    btnDoDisplace, btnDoTriangulate, btnCurrentObject, btnRandomShadow, btnEditMesh,
    btnSetTextureArea, btnSetTransparentColour, btnDisplaceFactor, btnBezier,
    btnApproxTolerance, btnBezierDerives, btnAreaWholePos, btnSpeed, btnRemoveUnused,
};

// 26 records and a sentinel whose first field is 0xFFFF.
extern Button buttonTable[buttonCount + 1];
extern uint16_t pendingCommand;

// Every button back to its initial state, pressed fields 0, no pending command,
// and the mesh's texture projection back to the first one.
void resetButtons();

// State number of a button.
inline int stateOf(int index) { return buttonTable[index].state; }

// The first button whose rectangle holds the panel point (signed 16-bit compares).
Button* buttonAt(int px, int py);
void advanceButton(Button& button);
// Advances the first button with the key; false when none has it. Does not draw.
bool advanceHotKey(uint16_t virtualKey);
// advanceHotKey, then clears, redraws and presents the panel when a button matched.
void pressHotKey(uint16_t virtualKey);
// The current state's 4-character label (zero-terminated), or nullptr.
const char* stateLabelOf(const Button& button);
