/*
 * Builds codec display names from the global FourCC and TwoCC tables.
 */
#include "media/CodecNames.h"

#include "media/AnsiText.h"
#include "model/Globals.h"

QString GetFourCCName(uint32_t code) {
    uint32_t upper = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t byte = (code >> (8 * i)) & 0xFF;
        // ASCII lower-case letters move up by 0x20, so "divx" and "DIVX" find the same table
        // entry.
        if (byte >= 'a' && byte <= 'z')
            byte -= 0x20;
        upper |= byte << (8 * i);
    }
    const QString name = Globals().m_fourCCNames.value(upper);
    // A code outside this range is handled as unprintable and gives the table name alone, which is
    // empty when the table has none.
    if (upper - 0x20202020u > 0x5E5E5E5Eu)
        return name;
    const char bytes[4] = {static_cast<char>(upper & 0xFF), static_cast<char>((upper >> 8) & 0xFF),
                           static_cast<char>((upper >> 16) & 0xFF), static_cast<char>(upper >> 24)};
    const QString text = DecodeAnsiText(bytes, 4).trimmed();
    if (name.isEmpty())
        return text;
    return name + QStringLiteral(" (") + text + u')';
}

QString GetTwoCCName(uint16_t tag) {
    return Globals().m_twoCCNames.value(tag);
}
