#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// A floating-point value found in a file as a 32-bit integer, truncated toward zero: NaN gives 0 and
// values beyond the range give its nearest end.
inline int32_t SaturateToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
