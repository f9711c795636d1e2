/*
 * Converts one stored HTML element style between its "|"-separated text and its fields. It also
 * converts the stored logical font height into a point size and back, with MulDiv doing the
 * scaled, rounded arithmetic.
 */
#include "options/model/HtmlElementRecord.h"

#include "options/model/OptionState.h"

#include <QStringList>

#include <cstdlib>

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return -1;
    // The product is taken in 64 bits, so a * b cannot overflow before the division.
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t n = std::llabs(product);
    const int64_t d = std::llabs(static_cast<int64_t>(c));
    // Halfway rounding on magnitudes: MulDiv(-13, 72, 96) is -936 / 96 = -9.75, computed as (936 +
    // 48) / 96 = 10 and then negated to -10.
    const int64_t q = (n + d / 2) / d;
    return static_cast<int32_t>(negative ? -q : q);
}

CAmElementRecord CAmElementRecord::Parse(const QString& text) {
    const QStringList parts = text.split(u'|');
    auto part = [&](int i) -> qint64 {
        // A part past the end of the text reads as 0, so a short record still fills every field.
        return i < parts.size() ? CAmOptionState::ParseInteger(parts.at(i)) : 0;
    };
    CAmElementRecord r;
    r.m_clrBackground = static_cast<uint32_t>(part(0));
    r.m_clrText = static_cast<uint32_t>(part(1));
    r.m_nHeight = static_cast<int32_t>(part(2));
    r.m_nWidth = static_cast<int32_t>(part(3));
    r.m_nEscapement = static_cast<int32_t>(part(4));
    r.m_nOrientation = static_cast<int32_t>(part(5));
    r.m_nWeight = static_cast<int32_t>(part(6));
    // The byte fields keep only the low eight bits of whatever number was stored.
    r.m_nItalic = static_cast<uint8_t>(part(7));
    r.m_nUnderline = static_cast<uint8_t>(part(8));
    r.m_nStrikeOut = static_cast<uint8_t>(part(9));
    r.m_nCharSet = static_cast<uint8_t>(part(10));
    r.m_nOutPrecision = static_cast<uint8_t>(part(11));
    r.m_nClipPrecision = static_cast<uint8_t>(part(12));
    r.m_nQuality = static_cast<uint8_t>(part(13));
    r.m_nPitchAndFamily = static_cast<uint8_t>(part(14));
    // The face name is the rest of the record, so a name holding "|" survives.
    if (parts.size() > 15)
        r.m_strFaceName = parts.mid(15).join(u'|').left(kMaxFaceName);
    return r;
}

QString CAmElementRecord::Format() const {
    // The trailing "|" after the fifteenth number puts the face name in part 15, where Parse reads
    // it back.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13|%14|%15|")
               .arg(m_clrBackground)
               .arg(m_clrText)
               .arg(m_nHeight)
               .arg(m_nWidth)
               .arg(m_nEscapement)
               .arg(m_nOrientation)
               .arg(m_nWeight)
               .arg(uint(m_nItalic))
               .arg(uint(m_nUnderline))
               .arg(uint(m_nStrikeOut))
               .arg(uint(m_nCharSet))
               .arg(uint(m_nOutPrecision))
               .arg(uint(m_nClipPrecision))
               .arg(uint(m_nQuality))
               .arg(uint(m_nPitchAndFamily)) +
           m_strFaceName;
}

int CAmElementRecord::PointSize(int dpi) const {
    if (dpi <= 0)
        return 0;
    // Heights are stored negative, so the sign is flipped: a height of -13 at 96 dpi gives
    // -MulDiv(-13, 72, 96) = 10 points.
    return -MulDiv(m_nHeight, 72, dpi);
}

int32_t CAmElementRecord::HeightForPoints(int points, int dpi) {
    // The inverse: 10 points at 96 dpi gives -MulDiv(10, 96, 72) = -(996 / 72) = -13.
    return -MulDiv(points, dpi, 72);
}
