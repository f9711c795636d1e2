/*
 * Converts bit/s to rounded kbit/s: 127500 gives 128, and NaN or a negative rate gives 0.
 */
#include "media/BitRate.h"

#include <cmath>

int32_t KbitPerSecond(double bitsPerSecond) {
    if (!(bitsPerSecond > 0))
        return 0;
    const double kbits = std::round(bitsPerSecond / 1000);
    return kbits >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(kbits);
}
