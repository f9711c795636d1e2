#pragma once

#include <QString>
#include <string_view>

// Text in IBM code page 437 (the "OEM" code page of ZIP entry names): bytes below 0x80 are ASCII.
QString DecodeCodePage437(std::string_view bytes);
