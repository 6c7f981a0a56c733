// Owns the current model's record and its frame.
#include "mesh/model.h"

#include <cmath>

CurrentModel currentModel;

namespace {
// Numbers of mesh contents, never reused within a run.
uint64_t lastModelState = 0;

// out = a x b for row-major 3 x 3 matrices.
void multiply(const double a[9], const double b[9], double out[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    for (int k = 0; k < 9; ++k)
        out[k] = r[k];
}

// The row vector v times the matrix m.
void rowTimes(const double v[3], const double m[9], double out[3])
{
    double r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
    for (int j = 0; j < 3; ++j)
        out[j] = r[j];
}

bool invert(const double m[9], double out[9])
{
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (!(det != 0) || !std::isfinite(det))
        return false;
    const double adjugate[9] = {
        c0, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        c1, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        c2, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    for (int k = 0; k < 9; ++k)
        out[k] = adjugate[k] / det;
    return true;
}

bool finite(const double* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(values[k]))
            return false;
    return true;
}
}  // namespace

void beginModel(const std::string& name, const std::string& path)
{
    currentModel.name = name;
    currentModel.path = path;
    currentModel.modified = false;
    currentModel.frame = ModelFrame{};
    currentModel.state = currentModel.savedState = ++lastModelState;
}

void markModelModified()
{
    currentModel.modified = true;
    currentModel.state = ++lastModelState;
}

void markModelSaved(const std::string& name, const std::string& path)
{
    currentModel.name = name;
    currentModel.path = path;
    currentModel.modified = false;
    currentModel.savedState = currentModel.state;
}

void setModelState(uint64_t state)
{
    currentModel.state = state;
    currentModel.modified = state != currentModel.savedState;
}

void composeNormalisation(const Vec3& centre, float multiplier)
{
    // stored_before = stored_after / multiplier + centre.
    const double m = multiplier;
    const double c[3] = {centre.x, centre.y, centre.z};
    const double linear[9] = {m, 0, 0, 0, m, 0, 0, 0, m};
    const double offset[3] = {-c[0] * m, -c[1] * m, -c[2] * m};
    composeStoredTransform(linear, offset);
}

void composeStoredTransform(const double linear[9], const double offset[3])
{
    // stored_after = stored_before x L + t, so stored_before =
    // (stored_after - t) x L^-1, and own = stored_after x (L^-1 A) + (b - t L^-1 A).
    double inverse[9];
    if (!finite(linear, 9) || !finite(offset, 3) || !invert(linear, inverse))
        return;
    ModelFrame& f = currentModel.frame;
    double a[9], shift[3];
    multiply(inverse, f.linear, a);
    rowTimes(offset, a, shift);
    const double b[3] = {f.offset[0] - shift[0], f.offset[1] - shift[1], f.offset[2] - shift[2]};
    if (!finite(a, 9) || !finite(b, 3))
        return;
    for (int k = 0; k < 9; ++k)
        f.linear[k] = a[k];
    for (int k = 0; k < 3; ++k)
        f.offset[k] = b[k];
}

Vec3 modelPosition(const Vec3& stored)
{
    const ModelFrame& f = currentModel.frame;
    const float in[3] = {stored.x, stored.y, stored.z};
    float out[3];
    for (int j = 0; j < 3; ++j) {
        double own = f.offset[j], unit = 0;
        for (int k = 0; k < 3; ++k) {
            const double a = f.linear[3 * k + j];
            own += double(in[k]) * a;
            // What a stored float can tell apart, carried into this coordinate.
            const float magnitude = std::fabs(in[k]);
            unit += double(std::nextafter(magnitude, INFINITY) - magnitude) * std::fabs(a);
        }
        // The digits below that are the rounding of the stored floats, not the
        // model's: a coordinate of 0 or 125 comes back as 0 or 125, not as
        // 4.6e-07 or 125.000008. Rounding to the power of two at or above the
        // unit moves a value by less than one unit.
        if (std::isfinite(own) && unit > 0 && std::isfinite(unit)) {
            const double grid = std::exp2(std::ceil(std::log2(unit)));
            const double steps = own / grid;
            if (std::fabs(steps) < 0x1p52)
                own = std::nearbyint(steps) * grid;
        }
        out[j] = float(own);
    }
    return Vec3{out[0], out[1], out[2]};
}
