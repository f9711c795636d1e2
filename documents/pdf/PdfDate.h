#pragma once

#include "platform/FileTime.h"

#include <QString>

// UTC time of a PDF date text "D:YYYYMMDDHHmmSS" with an optional zone "Z", "+HH'mm'" or "+HH'mm";
// 0 when the text is no date. Texts of 15 characters or fewer give January 1 of their year.
FileTime ParsePdfDate(const QString& text);
