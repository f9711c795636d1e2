#pragma once

#include "platform/FileTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// A property value as a file's property source gives it: the value kinds of the classic shell columns.
struct ShellValue {
    enum Kind { Empty, Text, TextArray, Int16, UInt16, Int32, UInt32, UInt64, Bool, Double, Date, Other };

    Kind kind = Empty;
    QString text;        // Text
    QStringList texts;   // TextArray
    int64_t integer = 0; // Int16, UInt16, Int32, UInt32, UInt64 (its bits), Bool (0 or -1)
    double real = 0;     // Double
    FileTime date = 0;   // Date: calendar fields taken as they are, without a time-zone conversion

    static ShellValue OfText(const QString& value);
    static ShellValue OfTexts(const QStringList& values);
    static ShellValue OfInteger(Kind kind, int64_t value);
    static ShellValue OfDouble(double value);
    static ShellValue OfDate(FileTime value);
};

// The value as text: a text copied, an unsigned 32-bit number in decimal, a text array joined by ";";
// every other kind empties the target.
void VariantToText(const ShellValue& value, QString& target);
// The low byte of an integer, boolean or (truncated) double, with the present flag; 0 for an empty value;
// the default byte, without the flag, for any other kind.
void VariantToByte(const ShellValue& value, uint8_t& target, uint8_t& present, uint8_t defaultByte);
// An integer divided by divisor (truncated toward zero), or a boolean or truncated double taken as it is:
// the low 32 bits with the present flag. 0 without the flag for an empty value; any other kind leaves
// the target. A divisor of 0 counts as 1.
void VariantToNumber(const ShellValue& value, uint32_t& target, uint8_t& present, int64_t divisor);
