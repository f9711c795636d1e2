/*
 * Turns a stored digest into the text of its cell, or into a blank run of the nominal width when
 * nothing was stored.
 */
#include "documents/DigestFormat.h"

#include <algorithm>

QString FormatDigest(const QByteArray& digest, int nominalLength) {
    if (digest.isEmpty())
        return QString(2 * std::max(nominalLength, 0), QLatin1Char(' '));
    static constexpr char kHex[] = "0123456789abcdef";
    QString text(static_cast<qsizetype>(digest.size() * 2), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : digest) {
        const auto byte = static_cast<uint8_t>(c);
        *out++ = QLatin1Char(kHex[byte >> 4]);
        *out++ = QLatin1Char(kHex[byte & 0x0F]);
    }
    return text;
}
