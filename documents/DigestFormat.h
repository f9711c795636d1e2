#pragma once

#include "model/DigestSet.h"

#include <QString>

// The text of a checksum cell: two lower-case hexadecimal digits per stored byte, in stored order;
// an empty digest gives 2 * nominalLength blanks.
QString FormatDigest(const QByteArray& digest, int nominalLength);
