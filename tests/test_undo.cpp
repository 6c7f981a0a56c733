// Undo and redo through the whole program on the headless backend: every
// operation that changes the mesh done, undone and redone with the mesh, the
// model record, the buttons and the next frame compared bit for bit against
// copies taken before and after it; a seeded random run of operations, undos
// and redos against the same operations replayed without the undone ones; the
// budget; undo during drags; the title's modified mark; the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <functional>
#include <string>
#include <vector>

#include "core/screen.h"
#include "core/status.h"
#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "panel/buttons.h"
#include "panel/settings.h"
#include "panel/undo.h"
#include "platform/headless/headless.h"
#include "sources/file_dialogs.h"
#include "sources/profile.h"
#include "sources/teaset.h"
#include "support/program.h"

namespace {
using platform::Message;
using platform::MessageType;

const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";

// A null pointer or a size of zero gives an empty string, so an array that is not there compares
// equal to one with no elements and is never read.
std::string bytesOf(const void* p, size_t n) { return n && p ? std::string(static_cast<const char*>(p), n) : ""; }

// Everything an undo puts back, as bytes.
struct Snapshot {
    // Label and bytes of each part. The order is the one take() writes, and firstDifference()
    // pairs two snapshots by position, so both have to come from take().
    std::vector<std::pair<const char*, std::string>> parts;
};

// Copies the bytes themselves, not pointers into the store, so a snapshot stays valid while later
// operations change or replace the mesh. Arrays are measured by the counts in use, not by
// capacity. The counts come first: when an operation changes them, that is the part reported,
// ahead of the arrays whose lengths differ because of it.
Snapshot take()
{
    Snapshot s;
    const size_t v = mesh.vertexCount, f = mesh.faceCount;
    const uint32_t counts[3] = {mesh.vertexCount, mesh.faceCount, mesh.edgeCount};
    s.parts = {
        {"counts", bytesOf(counts, sizeof counts)},
        {"vertices", bytesOf(mesh.vertices, v * sizeof(Vec3))},
        {"faces", bytesOf(mesh.faces, f * sizeof(Face))},
        {"edges", bytesOf(mesh.edges, mesh.edgeCount * sizeof(Edge))},
        {"face normals", bytesOf(mesh.faceNormals, f * sizeof(Vec3))},
        {"vertex normals", bytesOf(mesh.vertexNormals, v * sizeof(Vec3))},
        {"texture coordinates", bytesOf(mesh.texCoords, v * sizeof(TexCoord))},
        {"model", currentModel.name + "|" + currentModel.path + "|" + (currentModel.modified ? "*" : "-")},
        {"model frame", bytesOf(&currentModel.frame, sizeof(ModelFrame))},
        {"buttons", std::to_string(stateOf(btnCurrentObject)) + "," + std::to_string(stateOf(btnBezier))},
        {"object file", objectFile.path + "|" + std::to_string(objectFile.data.size())},
        {"tea-set piece", bytesOf(teaSet.selection.points, teaSet.selection.pointCount * sizeof(Vec3))},
        {"profile", bytesOf(profile.profilePoints, sizeof profile.profilePoints) +
                        bytesOf(profile.axisHandles, sizeof profile.axisHandles) +
                        bytesOf(profile.segmentAngles, sizeof profile.segmentAngles) +
                        std::to_string(profile.currentSegment)},
    };
    return s;
}

// The first part in which b differs from a, or "" when none does.
std::string firstDifference(const Snapshot& a, const Snapshot& b)
{
    // Indexes b by the size of a, which holds because take() lists the same parts each time. The
    // strings compare length as well as content.
    for (size_t i = 0; i < a.parts.size(); ++i)
        if (a.parts[i].second != b.parts[i].second)
            return a.parts[i].first;
    return "";
}

// Four bytes a pixel of the frame as last drawn, so a caller has to run a pass after a change
// before the copy shows it. The cast comes first so that the product is worked out in size_t.
std::string frameBytes()
{
    return bytesOf(screen.frameBuffer, size_t(screen.renderWidth) * screen.renderHeight * 4);
}

// Drives the running program through posted messages, one pass for each. The helpers are public
// because the lambdas in the operation and title tables get the fixture as a parameter and call
// them from outside the class.
class UndoTest : public ::testing::Test {
public:
    void SetUp() override { start(); }
    // The answer source holds a pointer to this fixture, so it is cleared before the fixture is
    // destroyed.
    void TearDown() override
    {
        support::stopProgram();
        headless::setDialogAnswerSource(nullptr);
    }
    // Kept apart from SetUp() because the random run stops the program and starts a second one
    // within the same test. Both starts give the same model, window size and stopped view.
    void start()
    {
        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(640, 480, samples + "heart.3ds", exitCode)) << exitCode;
        // Reads `answer` when the chooser is opened, not here, so a test can set it later. An
        // empty answer makes the source return false.
        headless::setDialogAnswerSource([this](std::string& path) {
            path = answer;
            return !answer.empty();
        });
        key(platform::VK_F11);  // "stop": every frame from the same angles
    }

    // Runs a pass at once, so a caller can check the state on the next line, and each message of a
    // drag gets a pass of its own.
    void send(Message m)
    {
        platform::postMessage(m);
        support::runPasses(1);
    }
    void key(uint16_t k, uint8_t modifiers = 0)
    {
        Message m;
        m.type = MessageType::KeyDown;
        m.key = k;
        m.modifiers = modifiers;
        send(m);
    }
    void pointer(MessageType type, int x, int y) { send(support::pointerMessage(type, x, y)); }
    void undo() { key('Z', platform::ModControl); }
    void redoShiftZ() { key('Z', platform::ModControl | platform::ModShift); }
    void redoY() { key('Y', platform::ModControl); }
    std::string status() { return statusToShow(platform::nowMilliseconds()); }

    // Presses nothing when the button already has the wanted state. The limit of 260 presses turns
    // a state that is not reached into a failure instead of an endless loop. The assertion leaves
    // only this helper, so the caller still goes on.
    void pressUntil(int button, uint16_t k, int state)
    {
        for (int i = 0; i < 260 && stateOf(button) != state; ++i)
            key(k);
        ASSERT_EQ(stateOf(button), state);
    }
    // Drags marker k of the edit mode by (dx, dy) pixels: press on it, move,
    // a frame that draws it there, release on it.
    void dragElement(int mode, uint32_t k, int dx, int dy)
    {
        pressUntil(btnEditMesh, 'V', mode);
        int32_t cx = 0, cy = 0;
        ASSERT_TRUE(editMarkerCentre(mode, k, cx, cy)) << "marker " << k;
        // The marker centre is counted from the top of the view and pointer messages from the top
        // of the window, hence titleHeight. The press lies one pixel right of the centre and the
        // release takes that pixel back: with cx = 100 and dx = 40 the press is at 101, the move
        // goes to 141 and the release is at 140.
        const int x = cx + 1, y = cy + titleHeight;
        pointer(MessageType::LeftDown, x, y);
        // Without a selected element the move and release would drag nothing, and the test would
        // fail later with a less telling message.
        ASSERT_TRUE(meshElementSelected(mode));
        pointer(MessageType::MouseMove, x + dx, y + dy);
        pointer(MessageType::LeftUp, x + dx - 1, y + dy);
        // Leaves the edit mode off, so that the frames and presses that follow are not affected by
        // markers.
        pressUntil(btnEditMesh, 'V', editOff);
    }
    // Presses the marker of profile point `point` (drawn left of the point,
    // its position clamped into the editor); an overlapping later marker may
    // take the press instead.
    void profilePress(int point)
    {
        pointer(MessageType::LeftDown, profileX(point), profileY(point));
        // The drag must have taken a profile point, an index from 0 to profilePointCount - 1;
        // another value means the press missed the points.
        ASSERT_GE(profile.dragId, 0);
        ASSERT_LT(profile.dragId, profilePointCount);
    }
    // Worked out from the point's current position at each call, so after a move has shifted the
    // point the next call gives the new place. A point at x = 200 is pressed at panelX + 197, one
    // at x = 2 is clamped to 5 and pressed at panelX + 2.
    int profileX(int point) const
    {
        return screen.panelX + std::clamp(int(profile.profilePoints[point].x), 5, 395) - 3;
    }
    int profileY(int point) const
    {
        return screen.profileY + std::clamp(int(profile.profilePoints[point].y), 5, 395);
    }

    std::string answer;  // the file chooser's answer
};

struct Operation {
    const char* name;  // as the status line names it
    // setUp may be null. It runs before the copies are taken, so what it changes is not part of
    // the step under test; run has to make exactly one step.
    std::function<void(UndoTest&)> setUp, run;
};

// The operations run in one program, each on the mesh the one before it left, since every round
// ends with a redo. Their order therefore matters: the removal needs the room made by the
// subdivision, and the profile drags need the surface of revolution chosen just before them.
TEST_F(UndoTest, EveryOperationUndoesAndRedoesBitForBitWithTheSameFrame)
{
    const std::vector<Operation> operations = {
        {"do displ.", nullptr, [](UndoTest& t) { t.key('D'); }},
        {"do triang.", nullptr, [](UndoTest& t) { t.key('T'); }},
        {"vertex drag", nullptr, [](UndoTest& t) { t.dragElement(editVertices, 40, 12, -7); }},
        {"face drag", nullptr, [](UndoTest& t) { t.dragElement(editFaces, 100, -9, 5); }},
        {"edge drag", nullptr, [](UndoTest& t) { t.dragElement(editEdges, 200, 6, 6); }},
        {"rm unu ver",
         [](UndoTest&) {
             // A vertex no face uses, in the room the subdivision left.
             ASSERT_GT(mesh.vertexCapacity, mesh.vertexCount);
             // Written straight into the store, past the undo history, to give the removal
             // something to find. The capacity check above keeps this write inside the array.
             mesh.vertices[mesh.vertexCount++] = Vec3{0.25f, 0.5f, 0.75f};
         },
         [](UndoTest& t) { t.key('H'); }},
        {"cur object", nullptr, [](UndoTest& t) { t.key(platform::VK_F2); }},
        {"bezier sr.", nullptr, [](UndoTest& t) { t.key('B'); }},
        {"bezier sr.", nullptr, [](UndoTest& t) { t.key('B'); }},
        {"open teapot.3ds",
         [](UndoTest& t) { t.answer = samples + "teapot.3ds"; },
         [](UndoTest& t) { t.key('O'); }},
        {"open tetrahedron.asc", nullptr,
         [](UndoTest& t) {
             Message m;
             m.type = MessageType::DropFile;
             m.path = samples + "tetrahedron.asc";
             t.send(m);
         }},
        {"cur object", [](UndoTest& t) { t.pressUntil(btnCurrentObject, platform::VK_F2, objectRevolution - 1); },
         [](UndoTest& t) { t.key(platform::VK_F2); }},
        {"profile drag", nullptr,
         [](UndoTest& t) {
             t.profilePress(2);
             // The target is taken anew for each move, from where the point then stands. However
             // many moves there are, press to release has to count as one step.
             for (int k = 1; k <= 3; ++k)
                 t.pointer(MessageType::MouseMove, t.profileX(2) + 7, t.profileY(2) - 5);
             t.pointer(MessageType::LeftUp, 0, 0);
         }},
        {"cur.segm.", nullptr, [](UndoTest& t) { t.key(platform::VK_F9); }},
        {"profile drag", nullptr,
         [](UndoTest& t) {
             // A press outside the editor turns the current segment.
             t.pointer(MessageType::LeftDown, 100, 200);
             t.pointer(MessageType::MouseMove, 130, 230);
             t.pointer(MessageType::MouseMove, 160, 250);
             t.pointer(MessageType::LeftUp, 160, 250);
         }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        if (op.setUp)
            op.setUp(*this);
        // Draws what setUp left, so that the frame copied below belongs to the same state as the
        // snapshot.
        support::runPasses(1);
        const Snapshot before = take();
        const std::string frameBefore = frameBytes();
        const size_t stepsBefore = undoStepCount();
        op.run(*this);
        support::runPasses(1);
        const Snapshot after = take();
        const std::string frameAfter = frameBytes();
        // An operation without effect would let every comparison below pass without testing the
        // undo.
        ASSERT_NE(firstDifference(before, after), "") << "the operation changed nothing";
        ASSERT_EQ(undoStepCount(), stepsBefore + 1);

        // Both redo keys get a full round. The first round ends in the state after the operation,
        // so the second can use the same copies.
        const std::function<void()> forms[] = {[&] { redoShiftZ(); }, [&] { redoY(); }};
        for (const auto& redo : forms) {
            undo();
            // The face count is read after the undo, so the line has to name the size of the mesh
            // put back, not of the one undone.
            EXPECT_EQ(status(), "Undo: " + std::string(op.name) + " (" + platform::groupedNumber(mesh.faceCount) +
                                    " faces)");
            EXPECT_EQ(firstDifference(before, take()), "");
            // One more pass without input, as before the copies were taken, so that the frames
            // compared were drawn under the same conditions.
            support::runPasses(1);
            EXPECT_TRUE(frameBytes() == frameBefore) << "the frame after the undo";
            redo();
            // rfind from position 0 tests for a prefix only; the face count of the redo is left to
            // the test of the grouped count.
            EXPECT_EQ(status().rfind("Redo: " + std::string(op.name) + " (", 0), 0u) << status();
            EXPECT_EQ(firstDifference(after, take()), "");
            support::runPasses(1);
            EXPECT_TRUE(frameBytes() == frameAfter) << "the frame after the redo";
        }
    }
}

// A small linear congruential generator, the same on every platform.
struct Random {
    uint64_t state;
    // n must not be zero. The state wraps modulo 2^64, which is defined for unsigned types, and
    // the shift drops the low bits, which repeat after short periods in such a generator. 31 bits
    // remain, enough for the largest n used here, 2^30.
    uint32_t below(uint32_t n)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return uint32_t((state >> 33) % n);
    }
};

// The random run draws a number below 9 and casts it to this type, so a new action also needs that
// bound raised or the last one is not drawn.
enum Action : int { Displace, Subdivide, Remove, NextObject, TeaPiece, VertexDrag, ProfileDrag, Undo, Redo };

// Keeps its own model of the history as two stacks. At the end a fresh program performs just the
// operations still in effect, and must reach the same bytes as the one that also did and undid the
// others.
TEST_F(UndoTest, RandomRunEqualsTheRunWithoutTheUndoneOperations)
{
    Random rng{20261226};
    // Each action shares its index with its argument in the matching vector, so the two are pushed
    // and popped together. The back of `undone` is what the next redo brings back.
    std::vector<Action> done, undone;  // the operations in effect, and the redoable ones
    std::vector<uint32_t> doneArgs, undoneArgs;
    // Turns the argument into a vertex, point or distance only when performed, so a replay makes
    // the same choice if the mesh is the same. An argument of 100 drags a vertex by 100 % 17 - 8 =
    // 7 and 100 % 13 - 6 = 3 pixels.
    const auto perform = [this](Action a, uint32_t arg) {
        switch (a) {
        case Displace: key('D'); break;
        case Subdivide: key('T'); break;
        case Remove: key('H'); break;
        case NextObject: key(platform::VK_F2); break;
        case TeaPiece: key('B'); break;
        case VertexDrag: dragElement(editVertices, arg % mesh.vertexCount, int(arg % 17) - 8, int(arg % 13) - 6); break;
        case ProfileDrag:
            profilePress(int(arg % 8));
            pointer(MessageType::MouseMove, profileX(int(arg % 8)) + 5, profileY(int(arg % 8)) + 3);
            pointer(MessageType::LeftUp, 0, 0);
            break;
        default: break;
        }
    };
    for (int i = 0; i < 90; ++i) {
        Action a = Action(rng.below(9));
        // Drawn even for actions that ignore it, so each turn uses two numbers and the sequence
        // does not depend on what the actions do.
        const uint32_t arg = rng.below(1u << 30);
        // Keeps repeated subdivisions from growing the mesh without bound. As with the
        // replacements below, the action recorded is the one performed, so the replay needs none
        // of these checks.
        if (a == Subdivide && mesh.faceCount > 4000)
            a = Displace;
        if (a == ProfileDrag && (currentObject() < objectRevolution || currentObject() > objectRevolutionPipe))
            a = NextObject;
        if (a == VertexDrag) {
            // Only a vertex drawn well inside the view has a marker to press.
            support::runPasses(1);
            // The view positions date from the last pass, hence the pass above. The test is
            // written as a negation so that a NaN position is turned away too.
            const Vec3 p = mesh.viewVertices[arg % mesh.vertexCount];
            if (!(p.x > 30 && p.x < screen.renderWidth - 30 && p.y > 30 && p.y < screen.renderHeight - 30))
                a = Displace;
        }
        if (a == Undo) {
            undo();
            // The key is pressed even when nothing is in effect; the model then stays as it is,
            // and an undo that changed something would show in the final comparison.
            if (!done.empty()) {
                undone.push_back(done.back());
                undoneArgs.push_back(doneArgs.back());
                done.pop_back();
                doneArgs.pop_back();
            }
            continue;
        }
        if (a == Redo) {
            redoY();
            if (!undone.empty()) {
                done.push_back(undone.back());
                doneArgs.push_back(undoneArgs.back());
                undone.pop_back();
                undoneArgs.pop_back();
            }
            continue;
        }
        const size_t steps = undoStepCount();
        const Snapshot before = take();
        perform(a, arg);
        // An action without a step leaves the model's redo stack alone as well; only a real step
        // clears it.
        if (undoStepCount() == steps) {
            // No step: then nothing may have changed.
            EXPECT_EQ(firstDifference(before, take()), "") << "action " << i;
            continue;
        }
        done.push_back(a);
        doneArgs.push_back(arg);
        undone.clear();
        undoneArgs.clear();
    }
    // Guards against a run that undid nearly everything, which would leave the replay little to
    // compare.
    ASSERT_GT(done.size(), 8u);
    const Snapshot result = take();

    support::stopProgram();
    start();
    for (size_t i = 0; i < done.size(); ++i)
        perform(done[i], doneArgs[i]);
    EXPECT_EQ(firstDifference(result, take()), "");
}

TEST_F(UndoTest, TheOldestStepsGoFirstAndAStepOverTheBudgetIsNotKept)
{
    key('D');
    const Snapshot afterFirst = take();
    const uint64_t step = undoHistoryBytes();
    ASSERT_GT(step, 0u);
    // Room for two and a half steps: the third displacement pushes out the first, so two undos
    // lead back to the mesh after the first and a third finds nothing.
    setUndoMemory(step * 5 / 2);  // two displacements of the heart
    key('D');
    key('D');
    EXPECT_EQ(undoStepCount(), 2u);
    undo();
    undo();
    EXPECT_EQ(firstDifference(afterFirst, take()), "");
    undo();
    EXPECT_EQ(status(), "Nothing to undo");
    EXPECT_EQ(firstDifference(afterFirst, take()), "");

    // Four subdivisions make a mesh of 27,648 faces, a copy of more than 1 MiB.
    setUndoMemory(uint64_t(64) << 20);
    for (int i = 0; i < 4; ++i)
        key('T');
    // Lowering the budget trims the history at once, without waiting for the next operation.
    setUndoMemory(uint64_t(1) << 20);
    EXPECT_EQ(undoStepCount(), 0u) << "steps over the budget went";
    dragElement(editVertices, 7, 10, 10);
    EXPECT_EQ(undoStepCount(), 1u) << "a drag is a few bytes";
    const Snapshot beforeDisplace = take();
    // The displacement goes ahead although its copy does not fit. The drag's small step has to go
    // too, since it applies to the mesh before the displacement.
    key('D');
    EXPECT_EQ(status().rfind("do displ. cannot be undone: it needs ", 0), 0u) << status();
    EXPECT_NE(status().find(" MiB, the undo memory is 1 MiB"), std::string::npos) << status();
    EXPECT_NE(firstDifference(beforeDisplace, take()), "") << "done all the same";
    EXPECT_EQ(undoStepCount(), 0u) << "nothing before it can be put back on it";
    const Snapshot displaced = take();
    undo();
    EXPECT_EQ(status(), "Nothing to undo");
    EXPECT_EQ(firstDifference(displaced, take()), "");
}

TEST_F(UndoTest, UndoDuringADragCancelsTheDragAndNothingElse)
{
    key('D');
    ASSERT_EQ(undoStepCount(), 1u);

    // A mesh element: the drag is dropped, the element stays where it was.
    const Snapshot before = take();
    // The edit button is not part of a snapshot, so changing the mode does not disturb the
    // comparison with `before`.
    pressUntil(btnEditMesh, 'V', editVertices);
    int32_t cx = 0, cy = 0;
    ASSERT_TRUE(editMarkerCentre(editVertices, 30, cx, cy));
    pointer(MessageType::LeftDown, cx + 1, cy + titleHeight);
    pointer(MessageType::MouseMove, cx + 20, cy + titleHeight + 20);
    redoY();
    EXPECT_EQ(status(), "Redo: not during a drag");
    EXPECT_TRUE(meshElementSelected(editVertices));
    // Ctrl+Z ends the drag and leaves the displacement in the history; the release that follows
    // must not complete the drag or add a step.
    undo();
    EXPECT_EQ(status(), "Undo: drag cancelled, nothing moved");
    EXPECT_FALSE(meshElementSelected(editVertices));
    pointer(MessageType::LeftUp, cx + 20, cy + titleHeight + 20);
    EXPECT_EQ(firstDifference(before, take()), "");
    EXPECT_EQ(undoStepCount(), 1u);
    pressUntil(btnEditMesh, 'V', editOff);

    // A profile drag that has rebuilt the surface: back to the surface and
    // the profile before the press; later moves rebuild nothing.
    pressUntil(btnCurrentObject, platform::VK_F2, objectRevolution);
    // Counted after the object was chosen, because those presses add steps of their own.
    const size_t steps = undoStepCount();
    const Snapshot surface = take();
    profilePress(5);
    pointer(MessageType::MouseMove, profileX(5) + 9, profileY(5) + 9);
    pointer(MessageType::MouseMove, profileX(5) + 9, profileY(5) + 9);
    // Shows that the drag had already changed something, so the cancel has work to put back.
    ASSERT_NE(firstDifference(surface, take()), "");
    undo();
    EXPECT_EQ(status().rfind("Undo: profile drag cancelled", 0), 0u) << status();
    EXPECT_EQ(firstDifference(surface, take()), "");
    pointer(MessageType::MouseMove, 300, 300);
    pointer(MessageType::LeftUp, 300, 300);
    EXPECT_EQ(firstDifference(surface, take()), "");
    EXPECT_EQ(undoStepCount(), steps);
    undo();
    EXPECT_EQ(status(), "Undo: cur object (4 faces)") << "the step before the drag, back to the tetrahedron";
}

TEST_F(UndoTest, TheModifiedMarkFollowsTheSavedState)
{
    struct Step {
        std::function<void(UndoTest&)> action;
        const char* title;
    };
    // The entries form one sequence, each starting from the state the last one left. Saving
    // changes which state counts as unmodified: an undo past the save keeps the saved name and
    // gains the mark, and the redo loses it again.
    const Step steps[] = {
        {[](UndoTest& t) { t.key('D'); }, "Quenmara - *heart.3ds"},
        {[](UndoTest& t) { t.undo(); }, "Quenmara - heart.3ds"},  // as loaded
        {[](UndoTest& t) { t.redoY(); }, "Quenmara - *heart.3ds"},
        {[](UndoTest&) { markModelSaved("saved.obj", "/tmp/saved.obj"); }, "Quenmara - saved.obj"},
        {[](UndoTest& t) { t.undo(); }, "Quenmara - *saved.obj"},  // the file holds the displaced mesh
        {[](UndoTest& t) { t.redoShiftZ(); }, "Quenmara - saved.obj"},
        {[](UndoTest& t) { t.key(platform::VK_F2); }, "Quenmara - heart"},  // a new object, as built
        {[](UndoTest& t) { t.key('T'); }, "Quenmara - *heart"},
        {[](UndoTest& t) { t.undo(); }, "Quenmara - heart"},
        {[](UndoTest& t) { t.undo(); }, "Quenmara - saved.obj"},  // the saved object again
        {[](UndoTest& t) { t.undo(); }, "Quenmara - *saved.obj"},
        {[](UndoTest& t) { t.redoY(); }, "Quenmara - saved.obj"},
        {[](UndoTest& t) { t.redoY(); }, "Quenmara - heart"},
    };
    for (const Step& s : steps) {
        s.action(*this);
        support::runPasses(1);
        EXPECT_EQ(headless::windowTitle(), s.title);
    }
}

TEST_F(UndoTest, OnlyCtrlMakesZAndYUndoAndRedo)
{
    key('D');
    const Snapshot displaced = take();
    // Shift and Alt alone must not act as Ctrl; whatever else these keys do may not touch the
    // parts of a snapshot or the step count.
    for (uint8_t modifiers : {uint8_t(0), uint8_t(platform::ModShift), uint8_t(platform::ModAlt)}) {
        key('Z', modifiers);
        key('Y', modifiers);
    }
    EXPECT_EQ(firstDifference(displaced, take()), "");
    EXPECT_EQ(undoStepCount(), 1u);
    redoY();
    EXPECT_EQ(status(), "Nothing to redo");
    undo();
    EXPECT_EQ(undoStepCount(), 0u);
    EXPECT_EQ(redoStepCount(), 1u);
    // A new change drops what could be redone.
    key('D');
    EXPECT_EQ(redoStepCount(), 0u);
    redoShiftZ();
    EXPECT_EQ(status(), "Nothing to redo");
}

TEST_F(UndoTest, CoordinatesOfAnotherProjectionAreProjectedAgain)
{
    key('D');
    key(platform::VK_F5);  // "tex. mapp." to p.xz: every coordinate projected anew
    // Undo, redo and undo again pass through the stored step in both directions after the
    // projection changed, and end with the displacement undone.
    undo();
    redoY();
    undo();
    const std::string undone = bytesOf(mesh.texCoords, mesh.vertexCount * sizeof(TexCoord));
    // Round the four projections back to p.xz, which projects them afresh.
    for (int i = 0; i < 4; ++i)
        key(platform::VK_F5);
    EXPECT_TRUE(undone == bytesOf(mesh.texCoords, mesh.vertexCount * sizeof(TexCoord)));
}

TEST_F(UndoTest, TheCountOnTheStatusLineIsGrouped)
{
    for (int i = 0; i < 3; ++i)
        key('T');
    ASSERT_GT(mesh.faceCount, 4000u);
    // One digit before the comma limits this to 1,000 to 9,999 faces, which three subdivisions of
    // the heart and the undo of one both meet. Joining the groups removes the comma, so "6,912" is
    // compared as 6912.
    const std::regex grouped("(Undo|Redo): do triang\\. \\(([0-9]),([0-9]{3}) faces\\)");
    std::smatch m;
    undo();
    const std::string undone = status();
    ASSERT_TRUE(std::regex_match(undone, m, grouped)) << undone;
    EXPECT_EQ(m[1].str(), "Undo");
    EXPECT_EQ(std::stoul(m[2].str() + m[3].str()), mesh.faceCount);
    redoY();
    const std::string redone = status();
    ASSERT_TRUE(std::regex_match(redone, m, grouped)) << redone;
    EXPECT_EQ(m[1].str(), "Redo");
    EXPECT_EQ(std::stoul(m[2].str() + m[3].str()), mesh.faceCount);
}

}  // namespace
