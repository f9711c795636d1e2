#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// The fuzz input as a regular file without touching the disk (a memfd reached through /proc/self/fd):
// returns its path.
QString FuzzInputFile(const uint8_t* data, size_t size);
