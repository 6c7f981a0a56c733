/*
 * Holds the shared view state, resets it to start-up values and turns angle counts into a rotation
 * matrix. initView reads screen.renderHeight, so the screen metrics must be set before it runs.
 */
#include "core/view.h"

#include <cmath>

#include "core/screen.h"

ViewState view;

void initView()
{
    view = ViewState{};
    view.zoom = float(screen.renderHeight / 2);
    vec4Normalize(view.shadowPlane);
}

Mat3 rotationFromAngles(int angleY, int angleX, int angleZ)
{
    using X = long double;
    // An angle of 64 is a quarter turn: 64 x pi / 128 = pi / 2.
    const X a = X(angleY) * angleStep, b = X(angleX) * angleStep, c = X(angleZ) * angleStep;
    // Sines in extended precision, each stored as single precision.
    const float sa = float(std::sin(a)), ca = float(std::cos(a));
    const float sb = float(std::sin(b)), cb = float(std::cos(b));
    const float sc = float(std::sin(c)), cc = float(std::cos(c));
    return rotationFromSines(sa, ca, sb, cb, sc, cc);
}
