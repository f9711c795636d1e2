#pragma once

#include <cstdint>

// kbit/s of a rate in bit/s, rounded to the nearest as the tools show it; 0 for a rate that is not a
// positive number, INT32_MAX at most.
int32_t KbitPerSecond(double bitsPerSecond);
