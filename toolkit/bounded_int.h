// Bounded conversion of a double to an integer type, for display and for any value read from outside:
// NaN gives 0, values beyond the type's range give its limit, the rest are truncated toward zero.
#pragma once

#include <limits>
#include <type_traits>

template <class Int = int>
constexpr Int BoundedInt(double value) {
    static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>,
                  "BoundedInt converts to an integer type");
    using Limits = std::numeric_limits<Int>;
    if (value != value) return 0;  // NaN
    // The limits as doubles are exact or rounded up to the next power of two; either way a value at or
    // beyond them truncates to the limit itself.
    if (value >= static_cast<double>(Limits::max())) return Limits::max();
    if (value <= static_cast<double>(Limits::min())) return Limits::min();
    return static_cast<Int>(value);
}
