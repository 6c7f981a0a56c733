// Numbers as text where the C++ library may lack floating-point std::to_chars:
// the library's own form where it has one, and a form built on printf and
// strtof that writes the same characters where it does not.
#pragma once

#include <string>

// The shortest text that reads back as value, as std::to_chars(first, last,
// value) writes it: fixed or scientific, whichever is shorter (fixed on a tie).
// last - first must be at least 32. Returns the end of the text.
char* shortestFloatText(char* first, char* last, float value);
// The printf-based form, always built, so it can be checked against the
// library's on a build that has both.
char* shortestFloatTextPortable(char* first, char* last, float value);

// A double holding a whole number, in decimal digits without a fraction (as
// std::to_chars with chars_format::fixed and precision 0 writes it).
std::string wholeNumberText(double whole);
