// The current mesh as the user's model: its name (in the window's title and
// the proposed file name), the file it came from or was last saved to, whether
// it has changed since, and the map from the stored vertices back to the
// model's own coordinates. Loading centres and scales the object to the -1..1
// cube, and some operations write their results in other frames; each of them
// composes what it did into the map, so that the model can be saved in its own
// units with every edit in it.
#pragma once

#include <cstdint>
#include <string>

#include "core/vector.h"

// own = stored x linear + offset, row vectors, in double.
struct ModelFrame {
    double linear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
    double offset[3] = {0, 0, 0};
};

struct CurrentModel {
    std::string name;  // a file's name ("teapot.3ds") or a built object's ("heart")
    std::string path;  // the file loaded or last saved to; empty for a built object
    bool modified = false;
    ModelFrame frame;
    // Which contents the mesh has: a new number for every change, and the
    // number of the contents that were loaded or last saved. Undo goes back to
    // older numbers, and the mesh is modified exactly when the two differ.
    uint64_t state = 0;
    uint64_t savedState = 0;
};

extern CurrentModel currentModel;

// A new object now in the store, its vertices in its own coordinates: named,
// not modified, the map the identity.
void beginModel(const std::string& name, const std::string& path);

// The mesh differs from what was loaded or saved; or it is what was saved.
void markModelModified();
void markModelSaved(const std::string& name, const std::string& path);

// The mesh has the contents numbered state again (undo or redo): modified
// unless that is the saved state.
void setModelState(uint64_t state);

// The stored vertices were centred on centre and then multiplied by multiplier.
void composeNormalisation(const Vec3& centre, float multiplier);

// The stored vertices were rewritten as stored x linear + offset (a row-major
// 3 x 3 and a translation); a singular or non-finite map leaves the frame alone.
void composeStoredTransform(const double linear[9], const double offset[3]);

// A stored vertex in the model's own coordinates, each coordinate rounded to
// the precision its stored floats carry (the power of two at or above it) and
// then to float.
Vec3 modelPosition(const Vec3& stored);
