#include "documents/DigestFormat.h"

QString FormatDigest(const Digest& digest, int nominalLength) {
    if (digest.empty())
        return QString(2 * std::max(nominalLength, 0), QLatin1Char(' '));
    static constexpr char kHex[] = "0123456789abcdef";
    QString text(static_cast<qsizetype>(digest.size() * 2), Qt::Uninitialized);
    QChar* out = text.data();
    for (uint8_t byte : digest) {
        *out++ = QLatin1Char(kHex[byte >> 4]);
        *out++ = QLatin1Char(kHex[byte & 0x0F]);
    }
    return text;
}
