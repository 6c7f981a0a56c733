// Owns the button table and pendingCommand.
#include "panel/buttons.h"

#include "mesh/mesh_store.h"
#include "panel/panel_draw.h"

// One row more than there are buttons: the last holds pressed 0xFFFF, which ends the scans in
// buttonAt and advanceHotKey. That row arrives only with resetButtons, so it must run before
// either scan.
Button buttonTable[buttonCount + 1];
// The id of the last button advanced. Ids in the table run from 1 to 26, so 0 matches no button.
uint16_t pendingCommand = 0;

namespace {
// Shared label lists, as the table shares them.
const char rotaryLabels[4][5] = {"y   ", "x   ", "z   ", "cust"};
// The state is the index, so 0 reads "on" and 1 reads "off"; "mot. blur " starts at 1 and is
// therefore off.
const char onOffLabels[2][5] = {"on  ", "off "};
const char mappingLabels[4][5] = {"p.xy", "p.xz", "p.yz", "sph."};
const char bumpLabels[2][5] = {"rand", "tex "};
const char textureLabels[3][5] = {"str.", "xor ", "none"};
const char runLabels[2][5] = {"stop", "run "};
const char objectLabels[6][5] = {"file", "hrt ", "tetr", "r.s.", "pipe", "r.sp"};
const char editLabels[4][5] = {"off ", "vert", "face", "edge"};
const char colourLabels[2][5] = {"whit", "blck"};
// "dsp factor" steps through all four, "set ap tol" has three states and never reaches "4".
const char digitLabels[4][5] = {"1   ", "2   ", "3   ", "4   "};
const char bezierLabels[4][5] = {"main", "pot ", "cup ", "spoo"};
const char wholeLabels[2][5] = {"whol", "posi"};
const char speedLabels[2][5] = {"idle", "full"};

// A label list needs at least as many entries as its row has states. "dr. model " starts in 17,
// the last of its 18 states, so its first press wraps to 0.
constexpr Button initialTable[buttonCount + 1] = {
    {0, 2, 2, 85, 20, "rotary    ", 4, 0, rotaryLabels, 1, 0x7B, 0},
    {0, 2, 22, 85, 40, "mot. blur ", 2, 1, onOffLabels, 2, 0x70, 0},
    {0, 2, 42, 85, 60, "zoom in   ", 2, 0, nullptr, 3, 0x72, 0x6B},
    {0, 2, 62, 85, 80, "zoom out  ", 2, 0, nullptr, 4, 0x73, 0x6D},
    {0, 2, 82, 85, 100, "tex. mapp.", 4, 0, mappingLabels, 5, 0x74, 0},
    {0, 2, 102, 85, 120, "ran. light", 2, 0, nullptr, 6, 0x09, 0},
    {0, 2, 122, 85, 140, "dr. model ", 18, 17, nullptr, 7, 0x20, 0},
    {0, 2, 142, 85, 160, "bumps     ", 2, 0, bumpLabels, 8, 0x75, 0},
    {0, 2, 162, 85, 180, "texture   ", 3, 0, textureLabels, 9, 0x76, 0},
    {0, 2, 182, 85, 200, "save obj. ", 2, 0, nullptr, 10, 0x77, 0},
    {0, 2, 202, 85, 220, "run / stop", 2, 1, runLabels, 11, 0x7A, 0},
    {0, 2, 222, 85, 240, "cur.segm. ", 2, 0, nullptr, 12, 0x78, 0},
    {0, 130, 2, 212, 20, "do displ. ", 2, 0, nullptr, 13, 0x44, 0},
    {0, 130, 22, 212, 40, "do triang.", 2, 0, nullptr, 14, 0x54, 0},
    {0, 130, 42, 212, 60, "cur object", 6, 0, objectLabels, 15, 0x71, 0},
    {0, 130, 62, 212, 80, "rand. shd.", 255, 0, nullptr, 16, 0x55, 0},
    {0, 130, 82, 212, 100, "edit mesh.", 4, 0, editLabels, 17, 0x56, 0},
    {0, 130, 102, 212, 120, "set t.area", 2, 1, onOffLabels, 18, 0x57, 0},
    {0, 130, 122, 212, 140, "set t. col", 2, 0, colourLabels, 19, 0x43, 0},
    {0, 130, 142, 212, 160, "dsp factor", 4, 0, digitLabels, 20, 0x46, 0},
    {0, 130, 162, 212, 180, "bezier sr.", 4, 0, bezierLabels, 21, 0x42, 0},
    {0, 130, 182, 212, 200, "set ap tol", 3, 1, digitLabels, 22, 0x41, 0},
    {0, 130, 202, 212, 220, "b. derives", 2, 1, onOffLabels, 23, 0x45, 0},
    {0, 130, 222, 212, 240, "t&d wh|pos", 2, 0, wholeLabels, 24, 0x46, 0},
    {0, 258, 2, 340, 20, "speed     ", 2, 0, speedLabels, 25, 0x47, 0},
    {0, 258, 22, 340, 40, "rm unu ver", 2, 0, nullptr, 26, 0x48, 0},
    {0xFFFF, 0, 0, 0, 0, "", 0, 0, nullptr, 0, 0, 0},
};
}  // namespace

void resetButtons()
{
    // The bound is inclusive so that the end row is copied too.
    for (int i = 0; i <= buttonCount; ++i)
        buttonTable[i] = initialTable[i];
    pendingCommand = 0;
    // The mesh keeps the projection "tex. mapp." last chose.
    mesh.texProjection = 0;
}

// All four edges count as inside: (85, 20) hits "rotary    ", while y = 21 falls in the gap before
// the next row and gives null.
Button* buttonAt(int px, int py)
{
    const int16_t x = int16_t(px), y = int16_t(py);
    for (Button* b = buttonTable; b->pressed != 0xFFFF; ++b)
        if (int16_t(b->x1) <= x && x <= int16_t(b->x2) && int16_t(b->y1) <= y && y <= int16_t(b->y2))
            return b;
    return nullptr;
}

void advanceButton(Button& button)
{
    // With 4 states, 2 becomes 3 and 3 wraps to 0.
    button.state = uint8_t(button.state + 1);
    if (button.state >= button.stateCount)
        button.state = 0;
    // There is one slot, so a second press before the command is taken replaces the first.
    pendingCommand = button.id;
}

// The first row in table order that matches wins, and only that button advances.
bool advanceHotKey(uint16_t virtualKey)
{
    for (Button* b = buttonTable; b->pressed != 0xFFFF; ++b) {
        // A key2 of 0 means no second key; without the test, a virtualKey of 0 would match such
        // rows.
        if (b->key == virtualKey || (b->key2 != 0 && b->key2 == virtualKey)) {
            advanceButton(*b);
            return true;
        }
    }
    return false;
}

void pressHotKey(uint16_t virtualKey)
{
    if (advanceHotKey(virtualKey))
        drawPanel();  // clears the bitmap first
}

// Null for a button without a label list. The index stays in range because advanceButton keeps
// state below stateCount.
const char* stateLabelOf(const Button& button)
{
    return button.stateLabels ? button.stateLabels[button.state] : nullptr;
}
