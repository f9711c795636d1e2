#pragma once

#include "platform/FileTime.h"

#include <QString>

#include <cstdint>

// Text for a string of a sheet's cell: U+FFFE, which XML cannot hold, as the spreadsheet escape
// "_xFFFE_", and an underscore that would begin such an escape ("_x", four hex digits, "_") as "_x005F_",
// so that the text reads back as it is; lone surrogates as ShowUndecodableBytes shows them; every other
// character XML 1.0 does not allow (control characters other than tab, line feed and carriage return,
// U+FFFF) becomes U+FFFD; then & " ' < > their entities. Runs of blanks stay as they are.
QString EscapeSheetText(const QString& text);

// A cell string as read from a sheet (entities already resolved), with each "_xHHHH_" escape taken as the
// UTF-16 unit it names.
QString UnescapeSheetText(const QString& text);

// The spreadsheet day number of a UTC time seen in the system's local time: days since 1899-12-30
// with the time of day as the fraction, written with twelve decimals ("36526.500000000000").
QString FormatDaySerial(FileTime utc);

// The <col> element of column number n (from 1) for a width of w characters.
QString BuildColumnElement(int n, int w);

// The letters of column number n (from 1): A to Z, AA to ZZ, AAA on.
QString SheetColumnName(int n);

// The <dimension> element of a sheet whose rows fill rows 1 to rows and columns 1 to columns ("A1" for a
// single cell or none).
QString BuildDimension(uint32_t rows, int columns);
