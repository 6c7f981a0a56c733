// Monkey test: a seeded random stream of window messages through the main loop
// on the headless backend, one message per pass: every hot key (X and O with a
// chosen, a refused and a cancelled dialog, P), clicks on the buttons and
// anywhere, left and right drags through the view, the work-area handles, the
// profile editor, edit-mode picks and drags, objects changed in the middle of
// drags, dropped files, the wheel, and undo and redo (also in the middle of
// drags). After every pass the mesh must hold
// together: indices below vertexCount, counts within the capacities, finite
// vertices and normals, a selection that fits the mesh, profile points on the
// image.
//
// The CI form sends a few thousand messages with a fixed seed on a 640 x 480
// display and on the smallest one the program starts on. The long form, on any
// display size:
//   QUENMARA_MONKEY_MESSAGES=20000 QUENMARA_MONKEY_SEED=7 QUENMARA_MONKEY_DISPLAY=1024x768
//   quenmara_tests --gtest_filter='Monkey.*'
// (the three settings in the environment of the second line).
// A failure names the seed, the message number and the messages before it. The
// stream must reach every model, object, key and button, and grab the work-area
// corners and mesh elements where the display leaves room for their markers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "mesh/subdivide.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/undo.h"
#include "pipeline/frame.h"
#include "pipeline/workers.h"
#include "core/convert.h"
#include "core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "sources/profile.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {
using platform::Message;
using platform::MessageType;

// A small display keeps the frames cheap under the sanitizers.
constexpr int displayWidth = 640, displayHeight = 480;
constexpr int ciMessages = 3000;
constexpr uint64_t ciSeed = 14;

long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 0) : fallback;
}

// splitmix64: the same stream on every platform and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }  // inclusive
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

// Every hot key of the table (both keys where a button has two).
const uint16_t hotKeys[] = {
    platform::VK_F12, platform::VK_F1, platform::VK_F3, platform::VK_ADD, platform::VK_F4, platform::VK_SUBTRACT,
    platform::VK_F5, platform::VK_TAB, platform::VK_SPACE, platform::VK_F6, platform::VK_F7, platform::VK_F8,
    platform::VK_F11, platform::VK_F9, 'D', 'T', platform::VK_F2, 'U', 'V', 'W', 'C', 'F', 'B', 'A', 'E', 'G', 'H',
};
// Keys that replace or rebuild the object, for the middle of a drag; 'Z' and
// 'Y' are sent as undo and redo chords.
const uint16_t objectKeys[] = {platform::VK_F2, 'B', 'O', 'T', 'D', 'H', 'V', platform::VK_F9, platform::VK_SPACE,
                               'Z', 'Y'};
// Undo (Ctrl+Z) and the two redo chords (Ctrl+Shift+Z, Ctrl+Y).
struct Chord {
    uint16_t key;
    uint8_t modifiers;
};
const Chord undoChords[] = {{'Z', platform::ModControl},
                            {'Z', platform::ModControl | platform::ModShift},
                            {'Y', platform::ModControl}};

std::string describe(const Message& m)
{
    switch (m.type) {
    case MessageType::KeyDown: {
        char b[32];
        std::snprintf(b, sizeof b, "key %s%s0x%X", (m.modifiers & platform::ModControl) ? "CTRL+" : "",
                      (m.modifiers & platform::ModShift) ? "SHIFT+" : "", unsigned(m.key));
        return b;
    }
    case MessageType::LeftDown: return "down " + std::to_string(m.x) + " " + std::to_string(m.y);
    case MessageType::LeftUp: return "up " + std::to_string(m.x) + " " + std::to_string(m.y);
    case MessageType::RightDown: return "rdown " + std::to_string(m.x) + " " + std::to_string(m.y);
    case MessageType::RightUp: return "rup " + std::to_string(m.x) + " " + std::to_string(m.y);
    case MessageType::MouseMove: return "move " + std::to_string(m.x) + " " + std::to_string(m.y);
    case MessageType::Wheel: return "wheel " + std::to_string(m.wheel);
    case MessageType::DropFile: return "drop " + m.path;
    default: return "other";
    }
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A 6 x 6 marker (a work-area handle, an edit marker) is drawn, and can be
// grabbed, only with its rounded centre more than 4 pixels inside every edge of
// the render area.
bool markerFits(float x, float y)
{
    const int32_t cx = roundToInt(x), cy = roundToInt(y);
    return cx > 4 && cx < screen.renderWidth - 4 && cy > 4 && cy < screen.renderHeight - 4;
}

// The mesh and the state around it after a pass; empty when all is well.
std::string brokenInvariant()
{
    if (mesh.vertexCount > mesh.vertexCapacity || mesh.faceCount > mesh.faceCapacity ||
        mesh.edgeCount > mesh.edgeCapacity)
        return "counts " + std::to_string(mesh.vertexCount) + "/" + std::to_string(mesh.faceCount) + "/" +
               std::to_string(mesh.edgeCount) + " exceed capacities " + std::to_string(mesh.vertexCapacity) + "/" +
               std::to_string(mesh.faceCapacity) + "/" + std::to_string(mesh.edgeCapacity);
    const uint32_t n = mesh.vertexCount;
    for (uint32_t i = 0; i < mesh.faceCount; ++i) {
        const Face f = mesh.faces[i];
        if (f.a >= n || f.b >= n || f.c >= n)
            return "face " + std::to_string(i) + " has a corner not below " + std::to_string(n);
        if (!finite(mesh.faceNormals[i]))
            return "face normal " + std::to_string(i) + " not finite";
    }
    for (uint32_t i = 0; i < mesh.edgeCount; ++i)
        if (mesh.edges[i].a >= n || mesh.edges[i].b >= n)
            return "edge " + std::to_string(i) + " has an end not below " + std::to_string(n);
    // The drawn positions are finite while the zoom is: a zoom pressed up to
    // infinity is the user's to undo.
    const bool zoomFinite = std::isfinite(view.zoom) && std::fabs(view.zoom) < 1e30f;
    for (uint32_t i = 0; i < n; ++i) {
        if (!finite(mesh.vertices[i]))
            return "vertex " + std::to_string(i) + " not finite";
        if (!finite(mesh.vertexNormals[i]))
            return "vertex normal " + std::to_string(i) + " not finite";
        if (zoomFinite && !finite(mesh.viewVertices[i]))
            return "view vertex " + std::to_string(i) + " not finite";
    }
    if (meshEditDrag.kind != MeshEditKind::None) {
        const int corners = meshEditDrag.kind == MeshEditKind::Vertex ? 1 : meshEditDrag.kind == MeshEditKind::Edge ? 2 : 3;
        for (int k = 0; k < corners; ++k)
            if (meshEditDrag.indices[k] >= n)
                return "selection index " + std::to_string(meshEditDrag.indices[k]) + " not below " + std::to_string(n);
    }
    for (const ProfilePoint& p : profile.profilePoints)
        if (p.x >= profileSize || p.y >= profileSize)
            return "profile point off the image";
    for (const ProfilePoint& p : profile.axisHandles)
        if (p.x >= profileSize || p.y >= profileSize)
            return "axis handle off the image";
    return "";
}

class Monkey : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("quenmara_monkey_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);  // saves and screenshots land here

        // A texture of random bytes, a file too short for one, and a folder.
        Random bytes(1);
        std::string raw(512 * 512 * 3, '\0');
        for (char& c : raw)
            c = char(bytes.next());
        std::ofstream(folder / "texture.raw", std::ios::binary) << raw;
        std::ofstream(folder / "short.raw", std::ios::binary) << "RGBRGB";
        std::ofstream(folder / "not_an_object.asc", std::ios::binary) << "Named Object: nothing\r\n";
        const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";
        textures = {(folder / "texture.raw").string(), (folder / "short.raw").string(), folder.string()};
        objects = {samples + "tetrahedron.asc", samples + "heart.3ds", samples + "heart.asc",
                   samples + "tetrahedron.3ds", (folder / "not_an_object.asc").string(), folder.string(),
                   (folder / "missing.3ds").string()};
        teapot = samples + "teapot.3ds";

        if (!fixedDisplay)
            if (const char* display = std::getenv("QUENMARA_MONKEY_DISPLAY"))
                std::sscanf(display, "%dx%d", &width, &height);
        headless::setDisplaySize(width, height);
        headless::setPumpHook(nullptr);
        headless::setDialogAnswerSource([this](std::string& path) {
            const bool choose = !answer.empty();
            path = answer;
            answer.clear();
            return choose;
        });
        headless::clearMessageBoxes();
        platform::clearMessages();
        platform::setFixedCycleCounter(true, 0);
        StartupOptions options;
        options.objectFile = samples + "heart.3ds";
        options.scale = scale;
        int exitCode = 0;
        ASSERT_TRUE(startup(options, exitCode)) << exitCode;

        // The corners start 7 pixels in from two opposite corners of the render
        // area and move only once grabbed; the object turns about its centre.
        cornersGrabbable = markerFits(workArea.x1, workArea.y1) || markerFits(workArea.x2, workArea.y2);
        elementsPickable = markerFits(float(screen.centreX), float(screen.centreY));
    }
    void TearDown() override
    {
        shutdown();
        headless::setDialogAnswerSource(nullptr);
        platform::clearMessages();
        platform::setFixedCycleCounter(false, 0);
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    // Posts one message, runs the pass that takes it and checks the mesh.
    void send(const Message& m)
    {
        if (!failure.empty() || sent >= budget)
            return;
        ++sent;
        recent.push_back(describe(m));
        if (recent.size() > 24)
            recent.pop_front();
        platform::postMessage(m);
        int exitCode = 0;
        if (!runPass(exitCode)) {
            fail("the main loop ended");
            return;
        }
        if (platform::peekMessage()) {
            fail("a message is still queued");
            return;
        }
        const std::string why = brokenInvariant();
        if (!why.empty())
            fail(why);
        largestFaceCount = std::max<uint32_t>(largestFaceCount, mesh.faceCount);
        models.set(size_t(stateOf(btnDrawModel)));
        objectStates.set(size_t(stateOf(btnCurrentObject)));
        pieces.set(size_t(stateOf(btnBezier)));
    }
    void fail(const std::string& why)
    {
        failure = "message " + std::to_string(sent) + " (" + why + "), seed " + std::to_string(seed) +
                  "; the messages up to it:";
        for (const std::string& r : recent)
            failure += "\n  " + r;
    }

    void key(uint16_t k)
    {
        keysSent.insert(k);
        Message m;
        m.type = MessageType::KeyDown;
        m.key = k;
        send(m);
    }
    void pointer(MessageType type, int x, int y) { send(support::pointerMessage(type, x, y)); }
    // Sets a button to a state by its hot key (each press a message).
    void pressUntil(int button, uint16_t k, bool (*wanted)(int))
    {
        for (int i = 0; i < 8 && !wanted(stateOf(button)) && failure.empty() && sent < budget; ++i)
            key(k);
    }

    int clientWidth() const { return screen.clientWidth; }
    int clientHeight() const { return screen.clientHeight; }
    // Client position of a view position, as the press conversion (x - 1, y - renderTop) takes it back.
    void viewToClient(float vx, float vy, int& x, int& y) const
    {
        x = int(std::lround(std::isfinite(vx) ? std::fmax(-1000.0f, std::fmin(vx, 30000.0f)) : 0)) + 1;
        y = int(std::lround(std::isfinite(vy) ? std::fmax(-1000.0f, std::fmin(vy, 30000.0f)) : 0)) + screen.renderTop;
    }
    void anyPoint(int& x, int& y)
    {
        x = rng.between(-40, clientWidth() + 40);
        y = rng.between(-40, clientHeight() + 40);
    }
    void viewPoint(int& x, int& y)
    {
        x = rng.between(1, screen.renderWidth);
        y = rng.between(screen.renderTop, screen.renderHeight + screen.renderTop - 1);
    }

    // A few moves from (x, y): small steps, a jump now and then (outside the
    // window too), and an object change now and then.
    void moves(int& x, int& y, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (rng.chance(10)) {
                anyPoint(x, y);
            } else {
                x += rng.between(-25, 25);
                y += rng.between(-25, 25);
            }
            pointer(MessageType::MouseMove, x, y);
            if (rng.chance(6))
                objectKey();
        }
    }
    // Releases at the end of a drag: mostly where the pointer is, sometimes
    // elsewhere, sometimes never (a release outside the window is not seen).
    void release(MessageType type, int x, int y)
    {
        if (rng.chance(8))
            return;
        if (rng.chance(15))
            anyPoint(x, y);
        pointer(type, x, y);
    }

    void objectKey()
    {
        const uint16_t k = objectKeys[rng.below(int(std::size(objectKeys)))];
        if (k == 'O')
            openObject();
        else if (k == 'Z' || k == 'Y')
            undoKey();
        else
            key(k);
    }
    // One of the undo and redo chords, an undo often followed by a redo;
    // counts those that moved the history.
    void undoKey()
    {
        const size_t pick = size_t(rng.below(int(std::size(undoChords))));
        chord(pick);
        if (pick == 0 && rng.chance(50))
            chord(size_t(rng.between(1, 2)));
    }
    void chord(size_t pick)
    {
        const Chord c = undoChords[pick];
        chordsSent.set(pick);
        const size_t undoable = undoStepCount(), redoable = redoStepCount();
        Message m;
        m.type = MessageType::KeyDown;
        m.key = c.key;
        m.modifiers = c.modifiers;
        send(m);
        undone += undoStepCount() < undoable;
        redone += redoStepCount() < redoable;
    }
    void openObject()
    {
        // Mostly a small object; the teapot now and then; a cancel or a refusal.
        const int pick = rng.below(10);
        answer = pick == 0 ? "" : pick == 1 ? teapot : objects[size_t(rng.below(int(objects.size())))];
        key('O');
        answer.clear();
    }
    void loadTexture()
    {
        const int pick = rng.below(4);
        answer = pick == 3 ? "" : textures[size_t(pick)];
        key('X');
        answer.clear();
    }

    void hotKey()
    {
        // The space bar three times as often, so that every model comes round.
        const int n = int(std::size(hotKeys));
        const int pick = rng.below(n + 2);
        key(pick >= n ? uint16_t(platform::VK_SPACE) : hotKeys[pick]);
    }
    void buttonClick()
    {
        // The buttons in turn, so that every one is clicked; anywhere on it.
        const int index = nextButton++ % buttonCount;
        const Button& b = buttonTable[index];
        // Within the client pixels of the button's own first and last pixels.
        const int s = screen.scale;
        const int x = screen.panelX + rng.between(b.x1 * s, b.x2 * s + s - 1);
        const int y = rng.between(b.y1 * s, b.y2 * s + s - 1);
        pointer(MessageType::LeftDown, x, y);
        if (b.pressed == 1)
            buttonsPressed.set(size_t(index));
        if (rng.chance(15)) {  // released on another button, or dragged off first
            int mx = x, my = y;
            moves(mx, my, rng.between(1, 3));
            pointer(MessageType::LeftUp, mx, my);
        } else {
            pointer(MessageType::LeftUp, x, y);
        }
    }
    void clickAnywhere()
    {
        int x, y;
        anyPoint(x, y);
        pointer(MessageType::LeftDown, x, y);
        pointer(MessageType::LeftUp, x, y);
    }
    void leftDrag()
    {
        int x, y;
        viewPoint(x, y);
        pointer(MessageType::LeftDown, x, y);
        moves(x, y, rng.between(1, 12));
        release(MessageType::LeftUp, x, y);
    }
    void rightDrag()
    {
        int x, y;
        if (rng.chance(80))
            viewPoint(x, y);
        else
            anyPoint(x, y);
        pointer(MessageType::RightDown, x, y);
        moves(x, y, rng.between(1, 12));
        release(MessageType::RightUp, x, y);
    }
    void workAreaDrag()
    {
        pressUntil(btnSetTextureArea, 'W', [](int s) { return s == 0; });  // "on  "
        // The edit markers clear the handles from the pick buffer.
        pressUntil(btnEditMesh, 'V', [](int s) { return s == editOff; });
        // The handles are drawn by the frame that ran before the press.
        const bool first = rng.chance(50);
        int x, y;
        viewToClient(first ? workArea.x1 : workArea.x2, first ? workArea.y1 : workArea.y2, x, y);
        x += rng.between(-3, 3);
        y += rng.between(-3, 3);
        pointer(MessageType::LeftDown, x, y);
        if (workArea.grabbed != AreaCorner::None)
            ++cornersGrabbed;
        moves(x, y, rng.between(1, 10));
        release(MessageType::LeftUp, x, y);
        if (rng.chance(30))
            key('T');
    }
    void profileDrag()
    {
        pressUntil(btnCurrentObject, platform::VK_F2, [](int s) { return s >= objectRevolution; });
        const int left = screen.panelX, top = screen.profileY, s = screen.scale;
        int x, y;
        const int pick = rng.below(12);
        if (pick < 8) {
            x = left + profile.profilePoints[pick].x * s;
            y = top + profile.profilePoints[pick].y * s;
        } else if (pick < 10) {
            x = left + profile.axisHandles[pick - 8].x * s;
            y = top + profile.axisHandles[pick - 8].y * s;
        } else if (pick == 10) {
            x = left + rng.between(-5, 405) * s;
            y = top + rng.between(-5, 405) * s;
        } else {
            viewPoint(x, y);  // outside the editor: turns the segment
        }
        x += rng.between(-1, 1);
        y += rng.between(-1, 1);
        pointer(MessageType::LeftDown, x, y);
        if (profile.dragId >= 0)
            ++profileGrabs;
        moves(x, y, rng.between(1, 10));
        release(MessageType::LeftUp, x, y);
        if (rng.chance(20))
            key(platform::VK_F9);
    }
    void editDrag()
    {
        pressUntil(btnEditMesh, 'V', [](int s) { return s != editOff; });
        if (mesh.vertexCount == 0 || mesh.faceCount == 0)
            return;
        // Aim at a marker of the current mode as the last frame drew it.
        const Vec3* p = mesh.viewVertices;
        const Face f = mesh.faces[rng.below(mesh.faceCount)];
        float vx = p[f.a].x, vy = p[f.a].y;
        if (stateOf(btnEditMesh) == editFaces) {
            vx = ((p[f.a].x + p[f.b].x) + p[f.c].x) / 3.0f;
            vy = ((p[f.a].y + p[f.b].y) + p[f.c].y) / 3.0f;
        } else if (stateOf(btnEditMesh) == editEdges) {
            vx = (p[f.a].x + p[f.b].x) / 2.0f;
            vy = (p[f.a].y + p[f.b].y) / 2.0f;
        }
        int x, y;
        viewToClient(vx, vy, x, y);
        pointer(MessageType::LeftDown, x, y);
        if (meshEditDrag.kind != MeshEditKind::None)
            ++elementsPicked;
        moves(x, y, rng.between(1, 8));
        // Released on a marker (the commit needs one under the pointer) or anywhere.
        if (rng.chance(50) && mesh.vertexCount > 0) {
            const uint16_t i = uint16_t(rng.below(mesh.vertexCount));
            viewToClient(mesh.viewVertices[i].x, mesh.viewVertices[i].y, x, y);
        }
        release(MessageType::LeftUp, x, y);
    }
    void noiseKey()
    {
        uint16_t k = uint16_t(rng.next());
        if (k == platform::VK_ESCAPE)
            k = 0;
        key(k);
    }
    void wheel()
    {
        Message m;
        m.type = MessageType::Wheel;
        m.wheel = rng.chance(50) ? 1 : -1;
        int x, y;
        anyPoint(x, y);
        m.x = int16_t(x);
        m.y = int16_t(y);
        send(m);
    }
    void dropFile()
    {
        Message m;
        m.type = MessageType::DropFile;
        m.path = rng.chance(10) ? std::string() : objects[size_t(rng.below(int(objects.size())))];
        send(m);
    }
    // A new client size, from below the smallest layout to half as large again
    // as the display.
    void resize()
    {
        Message m;
        m.type = MessageType::Resize;
        m.x = int16_t(rng.between(0, 3 * width / 2));
        m.y = int16_t(rng.between(0, 3 * height / 2));
        ++resizes;
        send(m);
    }
    void idlePasses()
    {
        int exitCode = 0;
        for (int i = rng.between(1, 3); i > 0 && failure.empty(); --i)
            if (!runPass(exitCode))
                fail("the main loop ended");
    }

    // Runs the stream, checks what it reached and that the program still ends.
    void runAndCheck()
    {
        ASSERT_TRUE(brokenInvariant().empty()) << brokenInvariant();
        run();
        ASSERT_TRUE(failure.empty()) << failure;
        EXPECT_EQ(sent, budget);
        std::printf("monkey: seed %llu, %ld messages in %lu passes on %dx%d, at most %u faces; %ld corners, %ld "
                    "profile points and %ld mesh elements grabbed\n",
                    static_cast<unsigned long long>(seed), sent, passCount(), int(screen.screenWidth),
                    int(screen.screenHeight), unsigned(largestFaceCount), cornersGrabbed, profileGrabs,
                    elementsPicked);
        // The stream reached what it is meant to cover (a shorter one, the drags).
        if (sent >= ciMessages) {
            EXPECT_TRUE(models.all()) << "models seen " << models.to_string();
            EXPECT_TRUE(objectStates.all()) << "objects seen " << objectStates.to_string();
            EXPECT_TRUE(pieces.all()) << "tea-set pieces seen " << pieces.to_string();
            for (const uint16_t k : hotKeys)
                EXPECT_EQ(keysSent.count(k), 1u) << "key " << k;
            for (const uint16_t k : {uint16_t('X'), uint16_t('O'), uint16_t('P')})
                EXPECT_EQ(keysSent.count(k), 1u) << "key " << char(k);
            EXPECT_TRUE(buttonsPressed.all()) << "buttons pressed " << buttonsPressed.to_string();
            EXPECT_TRUE(chordsSent.all()) << "undo chords sent " << chordsSent.to_string();
            EXPECT_GT(undone, 0) << "no undo undid a step";
            EXPECT_GT(redone, 0) << "no redo redid a step";
        }
        EXPECT_GT(profileGrabs, 0);
        // Grabs where the markers fit, and none where they cannot.
        if (cornersGrabbable)
            EXPECT_GT(cornersGrabbed, 0);
        else
            EXPECT_EQ(cornersGrabbed, 0);
        if (elementsPickable)
            EXPECT_GT(elementsPicked, 0);
        else
            EXPECT_EQ(elementsPicked, 0);

        // The program still answers: Escape ends the loop with status 0.
        platform::Message escape;
        escape.type = MessageType::KeyDown;
        escape.key = platform::VK_ESCAPE;
        platform::postMessage(escape);
        int exitCode = -1;
        EXPECT_TRUE(runPass(exitCode));
        EXPECT_FALSE(runPass(exitCode));
        EXPECT_EQ(exitCode, 0);
    }

    void run()
    {
        while (sent < budget && failure.empty()) {
            // Resizes draw from the stream only where they are asked for, so
            // that the other streams stay as they were.
            if (resizeChance > 0 && rng.below(100) < resizeChance) {
                resize();
                continue;
            }
            const int r = rng.below(100);
            if (r < 30) hotKey();
            else if (r < 38) buttonClick();
            else if (r < 44) clickAnywhere();
            else if (r < 53) leftDrag();
            else if (r < 58) rightDrag();
            else if (r < 64) workAreaDrag();
            else if (r < 71) profileDrag();
            else if (r < 80) editDrag();
            else if (r < 83) loadTexture();
            else if (r < 88) openObject();
            else if (r < 90) key('P');
            else if (r < 91) noiseKey();
            else if (r < 93) undoKey();
            else if (r < 94) wheel();
            else if (r < 96) dropFile();
            else idlePasses();
        }
    }

    bool fixedDisplay = false;  // the display of the test, not of the environment
    int scale = 1;              // interface scale at start-up
    int resizeChance = 0;       // per cent of the stream's steps that resize the window
    long resizes = 0;
    int width = displayWidth, height = displayHeight;
    bool cornersGrabbable = false, elementsPickable = false;
    fs::path previous, folder;
    std::vector<std::string> textures, objects;
    std::string teapot, answer;
    uint64_t seed = ciSeed;
    Random rng{ciSeed};
    long budget = ciMessages;
    long sent = 0;
    std::deque<std::string> recent;
    std::string failure;
    std::bitset<18> models;
    std::bitset<6> objectStates;
    std::bitset<4> pieces;
    uint32_t largestFaceCount = 0;
    std::set<uint16_t> keysSent;
    std::bitset<buttonCount> buttonsPressed;
    long cornersGrabbed = 0, profileGrabs = 0, elementsPicked = 0;
    std::bitset<std::size(undoChords)> chordsSent;
    long undone = 0, redone = 0;
    int nextButton = 0;
};
}  // namespace

TEST_F(Monkey, RandomMessagesKeepTheMeshWhole)
{
    seed = uint64_t(envNumber("QUENMARA_MONKEY_SEED", long(ciSeed)));
    rng = Random(seed);
    budget = envNumber("QUENMARA_MONKEY_MESSAGES", ciMessages);
    runAndCheck();
}

namespace {
// The smallest display the program starts on: a render area of 2 x 2 pixels,
// too small for any marker.
class MonkeyOnTheSmallestDisplay : public Monkey {
protected:
    MonkeyOnTheSmallestDisplay()
    {
        fixedDisplay = true;
        width = panelWidth + 2;
        height = 102;
    }
};
}  // namespace

TEST_F(MonkeyOnTheSmallestDisplay, RandomMessagesKeepTheMeshWhole)
{
    ASSERT_EQ(screen.renderWidth, 2);
    ASSERT_EQ(screen.renderHeight, 2);
    runAndCheck();
}

namespace {
// The window resized now and then: the screen and its buffers made again,
// for sizes below the layout's least one too, while drags, edits and the
// profile editor go on.
class MonkeyResizingTheWindow : public Monkey {
protected:
    MonkeyResizingTheWindow()
    {
        fixedDisplay = true;
        resizeChance = 10;
    }
};
}  // namespace

TEST_F(MonkeyResizingTheWindow, RandomMessagesKeepTheMeshWhole)
{
    budget = ciMessages / 3;  // the other streams cover every button and key
    // Two render threads: the buffers are the point here, not the pool.
    setRenderThreadCount(2);
    runAndCheck();
    setRenderThreadCount(0);
    EXPECT_GE(resizes, 20);
}

// Found by the monkey: a segment turn that went on after the object had been
// replaced and subdivided rebuilt the revolution into the enlarged store, whose
// derived arrays had been made for the smaller counts; the normals were written
// past their ends (the address sanitizer reports it).
TEST_F(Monkey, SweptSurfaceFitsAStoreThatSubdivisionEnlarged)
{
    // A 20 x 20 grid, 10 pixels apart, as the last frame drew it; the work area
    // holds its left ten columns of cells.
    constexpr int side = 20;
    mesh.vertexCount = side * side;
    mesh.faceCount = 2 * (side - 1) * (side - 1);
    allocateStore();
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            mesh.viewVertices[j * side + i] = Vec3{float(10 + 10 * i), float(10 + 10 * j), 0.0f};
    Face* f = mesh.faces;
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const auto v = [&](int di, int dj) { return uint16_t((j + dj) * side + i + di); };
            *f++ = Face{v(0, 0), v(1, 0), v(0, 1)};
            *f++ = Face{v(1, 0), v(1, 1), v(0, 1)};
        }
    view.viewRotation = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    workArea = WorkArea{};
    workArea.x1 = 7;
    workArea.y1 = 7;
    workArea.x2 = 105;
    workArea.y2 = 300;
    // "do triang." as the command runs it.
    subdivideInArea(facingVerticesOnly());
    recreateDerived();
    mesh.edgeCount = buildEdgeList();
    refreshDerived();
    ASSERT_EQ(mesh.faceCount, 722 + 3 * 380);
    ASSERT_GE(mesh.faceCapacity, revolutionFaceCount);
    ASSERT_GE(mesh.vertexCapacity, revolutionVertexCount);

    drawProfile();
    buildRevolution();
    EXPECT_EQ(mesh.vertexCount, revolutionVertexCount);
    EXPECT_EQ(mesh.faceCount, revolutionFaceCount);
    EXPECT_EQ(brokenInvariant(), "");
}

// A zoom key held down long enough takes the zoom to infinity or to zero. The
// mesh operations that start from the drawn positions must then leave the mesh
// as it was rather than fill it with infinities.
TEST_F(Monkey, ZoomPressedToEitherEndKeepsTheMeshWhole)
{
    for (const uint16_t zoomKey : {uint16_t(platform::VK_ADD), uint16_t(platform::VK_SUBTRACT)}) {
        for (int i = 0; i < 600; ++i)
            key(zoomKey);
        for (const uint16_t k : {uint16_t('T'), uint16_t('D'), uint16_t('H'), uint16_t(platform::VK_F8)})
            key(k);
        pressUntil(btnEditMesh, 'V', [](int s) { return s == editVertices; });
        editDrag();
        pressUntil(btnSetTextureArea, 'W', [](int s) { return s == 0; });
        workAreaDrag();
        ASSERT_TRUE(failure.empty()) << failure;
        EXPECT_EQ(brokenInvariant(), "");
        key(platform::VK_F2);  // the next object, for the other end
    }
}
