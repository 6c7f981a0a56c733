// std::bit_cast where the C++ library has it; otherwise the compiler's own
// builtin, which std::bit_cast is built on and which gives the same bits.
#pragma once

#include <bit>

#if defined(__cpp_lib_bit_cast) && __cpp_lib_bit_cast >= 201806L
using std::bit_cast;
#else
template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept
{
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
    return __builtin_bit_cast(To, from);
}
#endif
