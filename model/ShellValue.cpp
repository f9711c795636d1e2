/*
 * Builds tagged ShellValue records and converts them into the text, byte and 32-bit number fields
 * that property readers fill. Each Of* factory sets the kind and the one payload member that kind
 * uses. The Variant* converters switch on that kind, set present to 1 only when a number was
 * taken, and pass doubles through Truncated before any integer cast.
 */
#include "model/ShellValue.h"

#include <cmath>

ShellValue ShellValue::OfText(const QString& value) {
    ShellValue v;
    v.kind = Text;
    v.text = value;
    return v;
}

ShellValue ShellValue::OfTexts(const QStringList& values) {
    ShellValue v;
    v.kind = TextArray;
    v.texts = values;
    return v;
}

ShellValue ShellValue::OfInteger(Kind kind, int64_t value) {
    ShellValue v;
    v.kind = kind;
    // Fixed-width kinds are narrowed and widened back, so the stored value wraps: Int16 of 70000
    // stores 4464, and UInt16 of -1 stores 65535. A true Bool is stored as -1.
    switch (kind) {
    case Int16:
        v.integer = static_cast<int16_t>(value);
        break;
    case UInt16:
        v.integer = static_cast<uint16_t>(value);
        break;
    case Int32:
        v.integer = static_cast<int32_t>(value);
        break;
    case UInt32:
        v.integer = static_cast<uint32_t>(value);
        break;
    case Bool:
        v.integer = value ? -1 : 0;
        break;
    default:
        v.integer = value;
        break;
    }
    return v;
}

ShellValue ShellValue::OfDouble(double value) {
    ShellValue v;
    v.kind = Double;
    v.real = value;
    return v;
}

ShellValue ShellValue::OfDate(FileTime value) {
    ShellValue v;
    v.kind = Date;
    v.date = value;
    return v;
}

namespace {

// A double truncated toward zero into 64 bits; 0 for NaN, saturated beyond the range.
int64_t Truncated(double value) {
    if (std::isnan(value))
        return 0;
    // 9.2e18 sits just under INT64_MAX, so every double at or beyond it saturates before the cast.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::trunc(value));
}

} // namespace

void VariantToText(const ShellValue& value, QString& target) {
    target.clear();
    // Only Text, UInt32 and TextArray (joined with ';') give text; every other kind leaves target
    // empty.
    switch (value.kind) {
    case ShellValue::Text:
        target = value.text;
        break;
    case ShellValue::UInt32:
        target = QString::number(static_cast<uint32_t>(value.integer));
        break;
    case ShellValue::TextArray:
        target = value.texts.join(QLatin1Char(';'));
        break;
    default:
        break;
    }
}

void VariantToByte(const ShellValue& value, uint8_t& target, uint8_t& present, uint8_t defaultByte) {
    present = 0;
    int64_t number = 0;
    switch (value.kind) {
    case ShellValue::Empty:
        target = 0;
        return;
    case ShellValue::Int16:
    case ShellValue::Bool:
    case ShellValue::UInt16:
    case ShellValue::Int32:
    case ShellValue::UInt32:
    case ShellValue::UInt64:
        number = value.integer;
        break;
    case ShellValue::Double:
        number = Truncated(value.real);
        break;
    // A kind with no number, such as text, sets the caller's default byte but leaves present at 0.
    default:
        target = defaultByte;
        return;
    }
    // Only the low byte is kept: 300 becomes 44, and -1 becomes 255.
    target = static_cast<uint8_t>(number & 0xFF);
    present = 1;
}

void VariantToNumber(const ShellValue& value, uint32_t& target, uint8_t& present, int64_t divisor) {
    present = 0;
    if (divisor == 0)
        divisor = 1;
    int64_t number = 0;
    switch (value.kind) {
    case ShellValue::Empty:
        target = 0;
        return;
    case ShellValue::Int16:
    case ShellValue::UInt16:
        number = value.integer / divisor;
        break;
    // e.g. Int32 -10 with divisor 3 gives -3 (division truncates toward zero), which is stored as
    // 0xFFFFFFFD.
    case ShellValue::Int32:
    case ShellValue::UInt32:
        // both taken as signed 32-bit values
        number = static_cast<int32_t>(static_cast<uint32_t>(value.integer)) / divisor;
        break;
    case ShellValue::UInt64:
        // INT64_MIN divided by -1 overflows, so that case is taken apart.
        number = (value.integer == INT64_MIN && divisor == -1) ? INT64_MIN : value.integer / divisor;
        break;
    case ShellValue::Bool:
        // Bool is not divided: true (-1) becomes 0xFFFFFFFF.
        number = value.integer;
        break;
    case ShellValue::Double:
        number = Truncated(value.real);
        break;
    default:
        return;
    }
    target = static_cast<uint32_t>(static_cast<uint64_t>(number) & 0xFFFFFFFFu);
    present = 1;
}
