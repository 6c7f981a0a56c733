// Undo and redo of every change to the mesh (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y).
// Each step keeps what its change replaced: a drag the moved vertices with
// their old and new positions, any other operation an exact-size copy of the
// whole store, which undo and redo exchange with the store's arrays, so that
// either is a swap of pointers. Steps also carry the model's frame and state
// number and, where the operation changed them, "cur object", "bezier sr.", the
// profile, the tea-set piece and the kept object file. The history holds at
// most its memory budget; the oldest steps go first, and a change too large for
// it is done without a step (the history is then emptied: nothing before it can
// be put back on top of it). Leaves the operations themselves to their owners.
#pragma once

#include <cstdint>
#include <string>

#include "sources/file_dialogs.h"

// The budget unless --undo-memory says otherwise: 256 MiB.
constexpr uint64_t defaultUndoMemory = uint64_t(256) << 20;

void setUndoMemory(uint64_t bytes);
uint64_t undoMemory();

// Drops every step (a new start, a test).
void clearUndoHistory();

// Around an operation that may change the whole mesh: begin takes the copy,
// end records the step when the operation changed the model (its state number
// moved on) and otherwise puts the copy back, so that an operation which
// reports no change leaves the mesh bit for bit as it was. pressedButton is the
// button whose press runs the operation (already advanced by it), or -1.
void beginMeshChange(const std::string& name, int pressedButton = -1);
// The object file an open replaced, kept with the step being recorded.
void keepReplacedObjectFile(ObjectFile&& replaced);
void endMeshChange();

// The release of a mesh-element drag (mode: the edit mode): commits the drag
// and records the moved vertices as one step. A release that did not move the
// element leaves the vertices as they were.
void commitMeshDrag(int mode, int x, int y);

// A profile drag: before each pointer move (a move may rebuild the swept
// surface; the first one of a drag takes the copy), and on the release, which
// records the whole drag as one step.
void beforeProfileMove(int object);
void endProfileDrag();

// Ctrl+Z and its redo keys. During a drag undo ends the drag and puts back what
// it changed, nothing more; redo does nothing. Each posts a status line.
void undoStep();
void redoStep();
// The same without posting: what the status line would say.
std::string undoChange();
std::string redoChange();

// What the history holds, for tests and the monkey.
size_t undoStepCount();
size_t redoStepCount();
uint64_t undoHistoryBytes();
