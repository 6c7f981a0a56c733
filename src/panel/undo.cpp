// Owns the undo history, its budget and the copy of an operation in progress.
// A whole-mesh step holds the other side of its change: the state before it
// while it can be undone, the state after it once undone. Undo and redo check
// the model's state number against the step's first, so a history that no
// longer matches the mesh is dropped instead of being put on the wrong mesh.
#include "panel/undo.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/status.h"
#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "mesh/tex_coords.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "panel/settings.h"
#include "platform/platform.h"
#include "sources/profile.h"
#include "sources/teaset.h"

namespace {

// What a whole-mesh step puts back besides the mesh. Each part is exchanged
// only when the operation changed it, so undo never reverts a setting changed
// since by something that is not a step.
struct Context {
    ModelFrame frame;
    // The model's identity: exchanged when the operation made a new object.
    std::string name, path;
    uint64_t savedState = 0;
    bool identityChanged = false;
    uint8_t objectState = 0, bezierState = 0;
    bool buttonsChanged = false;
    ProfileState profile;
    bool profileChanged = false;
    TeaSetSelection selection;
    std::vector<Vec3> selectionPoints;  // the selection's control points
    bool selectionChanged = false;
    std::optional<ObjectFile> objectFile;  // the object file an open replaced
};

struct VertexMove {
    uint32_t index;
    Vec3 before, after;
};

struct Step {
    std::string name;
    uint64_t stateBefore = 0, stateAfter = 0;
    uint64_t bytes = 0;   // held now or after an exchange, whichever is more
    bool whole = false;
    // A whole-mesh step: the other side's arrays and context.
    Mesh arrays;
    Context context;
    // A drag: the vertices it moved, in the order written.
    std::vector<VertexMove> moves;
    ~Step() { releaseArrays(arrays); }
};

// An operation or a profile drag in progress.
struct Pending {
    bool open = false;
    bool copied = false;  // false when even the copy was over the budget
    uint64_t copyBytes = 0;  // what the copy takes, or would have taken
    std::string name;
    uint64_t stateBefore = 0;
    Mesh arrays;
    Context context;
};

struct History {
    std::deque<std::unique_ptr<Step>> steps;
    size_t done = 0;  // steps[0 .. done) can be undone, the rest redone
    uint64_t bytes = 0;
    uint64_t budget = defaultUndoMemory;
    Pending pending;
    bool profilePending = false;  // the pending change is a profile drag
};
History history;

uint64_t mebibytesUp(uint64_t bytes) { return (bytes + (uint64_t(1) << 20) - 1) >> 20; }

Context currentContext()
{
    Context c;
    c.frame = currentModel.frame;
    c.name = currentModel.name;
    c.path = currentModel.path;
    c.savedState = currentModel.savedState;
    c.objectState = buttonTable[btnCurrentObject].state;
    c.bezierState = buttonTable[btnBezier].state;
    c.profile = profile;
    c.selection = teaSet.selection;
    if (c.selection.points)
        c.selectionPoints.assign(c.selection.points, c.selection.points + c.selection.pointCount);
    return c;
}

// The state a button had before the press that advanced it.
uint8_t stateBeforePress(int index)
{
    const Button& b = buttonTable[index];
    return b.stateCount == 0 ? b.state : uint8_t(b.state == 0 ? b.stateCount - 1 : b.state - 1);
}

bool sameProfile(const ProfileState& a, const ProfileState& b)
{
    return std::memcmp(a.profilePoints, b.profilePoints, sizeof a.profilePoints) == 0 &&
           std::memcmp(a.axisHandles, b.axisHandles, sizeof a.axisHandles) == 0 &&
           std::memcmp(a.segmentAngles, b.segmentAngles, sizeof a.segmentAngles) == 0 &&
           a.currentSegment == b.currentSegment;
}

// Marks what the operation changed against the context taken before it.
void markChanges(Context& before)
{
    const Context now = currentContext();
    before.identityChanged = now.savedState != before.savedState;
    before.buttonsChanged = now.objectState != before.objectState || now.bezierState != before.bezierState;
    before.profileChanged = !sameProfile(now.profile, before.profile);
    before.selectionChanged = now.selection.points != before.selection.points ||
                              now.selectionPoints.size() != before.selectionPoints.size() ||
                              (!now.selectionPoints.empty() &&
                               std::memcmp(now.selectionPoints.data(), before.selectionPoints.data(),
                                           now.selectionPoints.size() * sizeof(Vec3)) != 0);
}

// Exchanges the current program state with a context's changed parts.
void exchangeContext(Context& c)
{
    std::swap(currentModel.frame, c.frame);
    if (c.identityChanged) {
        std::swap(currentModel.name, c.name);
        std::swap(currentModel.path, c.path);
        std::swap(currentModel.savedState, c.savedState);
    }
    if (c.buttonsChanged) {
        std::swap(buttonTable[btnCurrentObject].state, c.objectState);
        std::swap(buttonTable[btnBezier].state, c.bezierState);
    }
    if (c.profileChanged) {
        // The drag in progress stays the pointer's.
        const int dragId = profile.dragId;
        const bool turning = profile.turning;
        std::swap(profile, c.profile);
        profile.dragId = dragId;
        profile.turning = turning;
    }
    if (c.selectionChanged) {
        std::vector<Vec3> points;
        if (teaSet.selection.points)
            points.assign(teaSet.selection.points, teaSet.selection.points + teaSet.selection.pointCount);
        std::swap(teaSet.selection, c.selection);
        if (teaSet.selection.points && c.selectionPoints.size() == teaSet.selection.pointCount)
            std::copy(c.selectionPoints.begin(), c.selectionPoints.end(), teaSet.selection.points);
        c.selectionPoints = std::move(points);
    }
    if (c.objectFile)
        std::swap(objectFile, *c.objectFile);
}

// Exchanges the store's arrays with held ones. The texture projection is the
// current "tex. mapp." setting, whichever arrays are in: coordinates made with
// another one are projected again.
void exchangeArrays(Mesh& held)
{
    const uint8_t projection = mesh.texProjection;
    std::swap(mesh, held);
    const uint8_t madeWith = mesh.texProjection;
    mesh.texProjection = projection;
    held.texProjection = projection;
    if (madeWith != projection)
        projectTexCoords();
}

template <typename T>
bool sameElements(const T* a, const T* b, size_t count)
{
    return count == 0 || (a && b && std::memcmp(a, b, count * sizeof(T)) == 0);
}

// The store holds what the copy holds, every array compared.
bool sameAsStore(const Mesh& c)
{
    const size_t v = c.vertexCount, f = c.faceCount;
    return mesh.vertexCount == c.vertexCount && mesh.faceCount == c.faceCount && mesh.edgeCount == c.edgeCount &&
           sameElements(mesh.vertices, c.vertices, v) && sameElements(mesh.faces, c.faces, f) &&
           sameElements(mesh.edges, c.edges, c.edgeCount) && sameElements(mesh.faceNormals, c.faceNormals, f) &&
           sameElements(mesh.vertexNormals, c.vertexNormals, v) &&
           sameElements(mesh.rotatedNormals, c.rotatedNormals, v) &&
           sameElements(mesh.viewVertices, c.viewVertices, v) && sameElements(mesh.texCoords, c.texCoords, v);
}

uint64_t contextBytes(const Context& c)
{
    return sizeof(Context) + c.selectionPoints.size() * sizeof(Vec3) + c.name.size() + c.path.size() +
           (c.objectFile ? c.objectFile->data.size() + c.objectFile->path.size() : 0);
}

void dropStep(std::unique_ptr<Step>& step)
{
    history.bytes -= step->bytes;
    step.reset();
}

void dropRedoSteps()
{
    while (history.steps.size() > history.done) {
        dropStep(history.steps.back());
        history.steps.pop_back();
    }
}

// Oldest steps first, then the redo steps farthest away, never the step at keep.
void enforceBudget(const Step* keep)
{
    while (history.bytes > history.budget && !history.steps.empty()) {
        if (history.steps.front().get() != keep && history.done > 0) {
            dropStep(history.steps.front());
            history.steps.pop_front();
            --history.done;
        } else if (history.steps.back().get() != keep && history.steps.size() > history.done) {
            dropStep(history.steps.back());
            history.steps.pop_back();
        } else {
            break;
        }
    }
}

void dropHistory()
{
    history.done = 0;
    dropRedoSteps();
}

void pushStep(std::unique_ptr<Step> step)
{
    dropRedoSteps();
    history.bytes += step->bytes;
    history.steps.push_back(std::move(step));
    history.done = history.steps.size();
    enforceBudget(history.steps.back().get());
}

void tooLarge(const std::string& name, uint64_t bytes)
{
    dropHistory();
    postStatus(name + " cannot be undone: it needs " + platform::groupedNumber(mebibytesUp(bytes)) +
               " MiB, the undo memory is " + platform::groupedNumber(history.budget >> 20) + " MiB");
}

std::string faceCountText()
{
    return " (" + platform::groupedNumber(mesh.faceCount) + (mesh.faceCount == 1 ? " face)" : " faces)");
}

void finishPending();

// A profile drag whose surface has been rebuilt becomes a step before any
// other change; its next move starts a new one.
void flushProfileDrag()
{
    if (history.profilePending)
        finishPending();
}

void finishPending()
{
    Pending p = std::move(history.pending);
    history.pending = Pending{};
    history.profilePending = false;
    if (!p.open)
        return;
    if (currentModel.state == p.stateBefore) {
        // Nothing changed, as the operation says: whatever it rewrote (the
        // rounding of a refresh) goes back too.
        if (p.copied && !sameAsStore(p.arrays))
            exchangeArrays(p.arrays);
        currentModel.frame = p.context.frame;
        releaseArrays(p.arrays);
        return;
    }
    if (!p.copied) {
        tooLarge(p.name, std::max(p.copyBytes, copyBytes()));
        return;
    }
    const uint64_t extra = contextBytes(p.context);
    const uint64_t bytes = std::max(arrayBytes(p.arrays), copyBytes()) + extra;
    if (bytes > history.budget) {
        releaseArrays(p.arrays);
        tooLarge(p.name, bytes);
        return;
    }
    shrinkStoreToFit();
    auto step = std::make_unique<Step>();
    step->name = p.name;
    step->whole = true;
    step->stateBefore = p.stateBefore;
    step->stateAfter = currentModel.state;
    step->arrays = p.arrays;
    p.arrays = Mesh{};
    markChanges(p.context);
    step->context = std::move(p.context);
    step->bytes = std::max(arrayBytes(step->arrays), arrayBytes(mesh)) + extra;
    pushStep(std::move(step));
}

void openPending(const std::string& name, int pressedButton)
{
    Pending& p = history.pending;
    p.open = true;
    p.name = name;
    p.stateBefore = currentModel.state;
    p.context = currentContext();
    if (pressedButton == btnCurrentObject)
        p.context.objectState = stateBeforePress(pressedButton);
    if (pressedButton == btnBezier)
        p.context.bezierState = stateBeforePress(pressedButton);
    p.copyBytes = copyBytes();
    p.copied = p.copyBytes <= history.budget;
    if (p.copied)
        p.arrays = copyOfStore();
}

// The step at the end of the undo side is stale unless the mesh is in the
// state it left; likewise the first redo step.
bool matches(uint64_t expected)
{
    if (currentModel.state == expected)
        return true;
    dropHistory();
    return false;
}

void applyMoves(const Step& step, bool undo)
{
    const size_t n = step.moves.size();
    for (size_t k = 0; k < n; ++k) {
        // Undone last first, so that a corner named twice gets its first old value.
        const VertexMove& m = step.moves[undo ? n - 1 - k : k];
        if (m.index < mesh.vertexCount) {
            mesh.vertices[m.index] = undo ? m.before : m.after;
            projectTexCoord(m.index);
        }
    }
}

// Puts the step's other side in and records this side in the step.
void exchange(Step& step, bool undo)
{
    if (step.whole) {
        exchangeArrays(step.arrays);
        exchangeContext(step.context);
    } else {
        applyMoves(step, undo);
    }
    setModelState(undo ? step.stateBefore : step.stateAfter);
    if (step.whole && step.context.buttonsChanged)
        drawPanel();
    // A selection of another object must not reach the restored one.
    dropStaleMeshSelection(editMode());
}

// Ends a drag in progress, putting back what it changed, with what the status
// line says in said. False when there is none.
bool cancelDrag(std::string& said)
{
    if (meshElementSelected(editMode())) {
        clearMeshSelection();
        said = "Undo: drag cancelled, nothing moved";
        return true;
    }
    if (!profileDragging(currentObject()))
        return false;
    if (history.profilePending && !history.pending.copied) {
        finishPending();  // too large to put back: done, and said so
    } else if (history.profilePending) {
        Pending p = std::move(history.pending);
        history.pending = Pending{};
        history.profilePending = false;
        exchangeArrays(p.arrays);
        markChanges(p.context);
        exchangeContext(p.context);
        setModelState(p.stateBefore);
        releaseArrays(p.arrays);
        drawPanel();
    }
    profileLeftRelease();
    said = "Undo: profile drag cancelled" + faceCountText();
    return true;
}

}  // namespace

void setUndoMemory(uint64_t bytes)
{
    history.budget = bytes;
    enforceBudget(nullptr);
}

uint64_t undoMemory() { return history.budget; }

void clearUndoHistory()
{
    if (history.pending.open)
        releaseArrays(history.pending.arrays);
    history.pending = Pending{};
    history.profilePending = false;
    dropHistory();
}

void beginMeshChange(const std::string& name, int pressedButton)
{
    // A change still open (a profile drag, or an end that never came) is
    // recorded first, so that the steps keep their order.
    if (history.pending.open)
        finishPending();
    openPending(name, pressedButton);
}

void keepReplacedObjectFile(ObjectFile&& replaced)
{
    if (history.pending.open)
        history.pending.context.objectFile = std::move(replaced);
}

void endMeshChange() { finishPending(); }

void commitMeshDrag(int mode, int x, int y)
{
    flushProfileDrag();
    if (!meshElementSelected(mode))
        return;
    const int count = meshEditDrag.kind == MeshEditKind::Vertex ? 1 : meshEditDrag.kind == MeshEditKind::Edge ? 2 : 3;
    std::vector<VertexMove> moves(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        moves[size_t(k)].index = meshEditDrag.indices[k];
        moves[size_t(k)].before = mesh.vertices[meshEditDrag.indices[k]];
    }
    const uint64_t stateBefore = currentModel.state;
    if (!commitMeshEdit(mode, x, y)) {
        // The commit may have written the same place back through the inverse
        // matrix, with its rounding.
        for (int k = count - 1; k >= 0; --k)
            mesh.vertices[moves[size_t(k)].index] = moves[size_t(k)].before;
        return;
    }
    markModelModified();
    for (VertexMove& m : moves)
        m.after = mesh.vertices[m.index];
    auto step = std::make_unique<Step>();
    step->name = mode == editVertices ? "vertex drag" : mode == editEdges ? "edge drag" : "face drag";
    step->stateBefore = stateBefore;
    step->stateAfter = currentModel.state;
    step->bytes = sizeof(Step) + moves.size() * sizeof(VertexMove);
    step->moves = std::move(moves);
    if (step->bytes > history.budget) {
        tooLarge(step->name, step->bytes);
        return;
    }
    pushStep(std::move(step));
}

void beforeProfileMove(int object)
{
    if (history.profilePending || !profileDragging(object))
        return;
    openPending("profile drag", -1);
    history.profilePending = true;
}

void endProfileDrag() { flushProfileDrag(); }

std::string undoChange()
{
    std::string cancelled;
    if (cancelDrag(cancelled))
        return cancelled;
    if (history.done == 0)
        return "Nothing to undo";
    Step& step = *history.steps[history.done - 1];
    if (!matches(step.stateAfter))
        return "Nothing to undo: the mesh was changed without an undo step";
    exchange(step, true);
    --history.done;
    return "Undo: " + step.name + faceCountText();
}

std::string redoChange()
{
    if (meshElementSelected(editMode()) || profileDragging(currentObject()))
        return "Redo: not during a drag";
    if (history.done == history.steps.size())
        return "Nothing to redo";
    Step& step = *history.steps[history.done];
    if (!matches(step.stateBefore))
        return "Nothing to redo: the mesh was changed without an undo step";
    exchange(step, false);
    ++history.done;
    return "Redo: " + step.name + faceCountText();
}

void undoStep() { postStatus(undoChange()); }
void redoStep() { postStatus(redoChange()); }

size_t undoStepCount() { return history.done; }
size_t redoStepCount() { return history.steps.size() - history.done; }
uint64_t undoHistoryBytes() { return history.bytes; }
