/*
 * Assembles a small PE image in memory from a PeRecipe: a DOS header pointing at the PE header, a
 * file header, a zero-filled optional header with a few fields patched in, one .rsrc section
 * header, and the section's data at file offset 0x400. The section holds three resource
 * directories that lead to one data entry, and then the version block. Node builds that block from
 * the inside out and patches each node's length once its children are in place. The PeLayout
 * offsets are constants that hold only because every directory and the data entry have fixed
 * sizes.
 */
#include "tests/engine/properties/pe_builder_helpers.h"

namespace {

// Pads with zero bytes up to the next multiple of alignment and does nothing if the size is
// already a multiple; a size of 10 with alignment 4 becomes 12.
void Align(QByteArray& bytes, int alignment) {
    while (bytes.size() % alignment != 0)
        bytes.append('\0');
}

// Little-endian: the low byte goes first.
void AppendU16(QByteArray& bytes, uint16_t v) {
    bytes.append(char(v & 0xFF)).append(char(v >> 8));
}

void AppendU32(QByteArray& bytes, uint32_t v) {
    AppendU16(bytes, uint16_t(v));
    AppendU16(bytes, uint16_t(v >> 16));
}

// Writes UTF-16 code units, each low byte first, then a zero unit, so "ab" adds 6 bytes.
void AppendText(QByteArray& bytes, const QString& text) {
    for (QChar c : text)
        AppendU16(bytes, c.unicode());
    AppendU16(bytes, 0);
}

// One node of a version block: wLength, wValueLength, wType, key, padding, value, padding, children.
QByteArray Node(const QString& key, const QByteArray& value, uint16_t valueLength, uint16_t type,
                const std::vector<QByteArray>& children) {
    // These six zero bytes hold the place of the three header words, which are patched at the end
    // once the whole size is known.
    QByteArray node(6, '\0');
    AppendText(node, key);
    // The value starts on a 4-byte boundary; with the key "Translation", 6 + 24 = 30 bytes pads to
    // 32.
    Align(node, 4);
    node += value;
    // Each child starts on a 4-byte boundary, but nothing follows the last one, so a node's length
    // leaves out any trailing padding.
    for (const QByteArray& child : children) {
        Align(node, 4);
        node += child;
    }
    // Patched after the children are appended, so the length counts every nested child.
    PutU16(node, 0, uint16_t(node.size()));
    PutU16(node, 2, valueLength);
    PutU16(node, 4, type);
    return node;
}

QByteArray VersionBlock(const PeRecipe& recipe) {
    QByteArray fixed;
    // The fixed part is 13 dwords (52 bytes); each version dword packs two parts as high<<16|low,
    // so {3,1,4,1} gives 0x00030001 and 0x00040001.
    if (recipe.withFixed) {
        AppendU32(fixed, 0xFEEF04BD);
        AppendU32(fixed, 0x00010000);
        AppendU32(fixed, uint32_t(recipe.fileVersion[0]) << 16 | recipe.fileVersion[1]);
        AppendU32(fixed, uint32_t(recipe.fileVersion[2]) << 16 | recipe.fileVersion[3]);
        AppendU32(fixed, uint32_t(recipe.productVersion[0]) << 16 | recipe.productVersion[1]);
        AppendU32(fixed, uint32_t(recipe.productVersion[2]) << 16 | recipe.productVersion[3]);
        for (int i = 0; i < 7; ++i)
            AppendU32(fixed, i == 2 ? 0x40004 : 0); // file OS: NT Windows32
    }
    // StringFileInfo and VarFileInfo are added only when the recipe has tables or translations;
    // with neither, the root holds only the fixed part.
    std::vector<QByteArray> infos;
    if (!recipe.tables.empty()) {
        std::vector<QByteArray> tables;
        for (const auto& [name, entries] : recipe.tables) {
            std::vector<QByteArray> strings;
            for (const auto& [key, value] : entries) {
                QByteArray text;
                AppendText(text, value);
                // For text, the value length counts UTF-16 units including the terminator
                // ("Nobody" gives 7), and type 1 marks text.
                strings.push_back(Node(key, text, uint16_t(value.size() + 1), 1, {}));
            }
            tables.push_back(Node(name, {}, 0, 1, strings));
        }
        infos.push_back(Node("StringFileInfo", {}, 0, 1, tables));
    }
    if (!recipe.translations.empty()) {
        QByteArray pairs;
        // Here the value length is in bytes: one (language, code page) pair gives 4.
        for (const auto& [language, codePage] : recipe.translations) {
            AppendU16(pairs, language);
            AppendU16(pairs, codePage);
        }
        infos.push_back(
            Node("VarFileInfo", {}, 0, 1, {Node("Translation", pairs, uint16_t(pairs.size()), 0, {})}));
    }
    return Node("VS_VERSION_INFO", fixed, uint16_t(fixed.size()), 0, infos);
}

} // namespace

void PutU16(QByteArray& bytes, size_t offset, uint16_t value) {
    bytes[qsizetype(offset)] = char(value & 0xFF);
    bytes[qsizetype(offset + 1)] = char(value >> 8);
}

void PutU32(QByteArray& bytes, size_t offset, uint32_t value) {
    PutU16(bytes, offset, uint16_t(value));
    PutU16(bytes, offset + 2, uint16_t(value >> 16));
}

QByteArray BuildPe(const PeRecipe& recipe, PeLayout* layout) {
    constexpr uint32_t kSectionRva = 0x1000;
    constexpr uint32_t kRawPointer = 0x400;
    const uint16_t optionalSize = recipe.pe32plus ? 240 : 224;

    // The resource tree: type 16 -> name 1 -> language 0x409 -> data entry -> version block.
    QByteArray rsrc;
    // Each directory is 24 bytes: a 12-byte zeroed header, no named entries, one id entry, then
    // the id and its target. A target with the high bit set is a subdirectory, and offsets count
    // from the start of the section, so the three directories sit at 0x00, 0x18 and 0x30.
    auto directory = [&](uint32_t id, uint32_t target) {
        rsrc += QByteArray(12, '\0');
        AppendU16(rsrc, 0); // named entries
        AppendU16(rsrc, 1); // id entries
        AppendU32(rsrc, id);
        AppendU32(rsrc, target);
    };
    directory(16, 0x80000000u | 0x18);
    directory(1, 0x80000000u | 0x30);
    directory(0x409, 0x48);
    const QByteArray block = VersionBlock(recipe);
    // The data entry at 0x48 gives the block's RVA (section RVA + 0x58, just past these 16 bytes),
    // its size and two zero dwords.
    AppendU32(rsrc, kSectionRva + 0x58);
    AppendU32(rsrc, uint32_t(block.size()));
    AppendU32(rsrc, 0);
    AppendU32(rsrc, 0);
    rsrc += block;
    // Rounds the raw size up to a multiple of the 0x200 file alignment set below.
    Align(rsrc, 0x200);

    // The dword at 0x3C holds 0x80, so the "PE" signature follows the 0x80-byte DOS area directly.
    QByteArray pe(0x80, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    PutU32(pe, 0x3C, 0x80);
    pe += QByteArray("PE\0\0", 4);
    AppendU16(pe, recipe.pe32plus ? 0x8664 : 0x14C);
    AppendU16(pe, 1); // sections
    // Three zero dwords between the section count and the optional header size.
    AppendU32(pe, 0);
    AppendU32(pe, 0);
    AppendU32(pe, 0);
    AppendU16(pe, optionalSize);
    AppendU16(pe, recipe.pe32plus ? 0x0022 : 0x0102);
    const qsizetype optional = pe.size();
    pe += QByteArray(optionalSize, '\0');
    PutU16(pe, size_t(optional), recipe.pe32plus ? 0x20B : 0x10B);
    // The data directories start 96 bytes into a PE32 optional header or 112 bytes into a PE32+
    // one, with their count in the dword just before; entry 2, at dirs + 16, is the resource
    // table.
    const size_t dirs = size_t(optional) + (recipe.pe32plus ? 112 : 96);
    PutU32(pe, size_t(optional) + 16, kSectionRva); // entry point
    if (recipe.pe32plus)
        PutU32(pe, size_t(optional) + 28, 0x1); // image base 0x140000000
    else
        PutU32(pe, size_t(optional) + 28, 0x400000);
    PutU32(pe, size_t(optional) + 32, 0x1000);                              // section alignment
    PutU32(pe, size_t(optional) + 36, 0x200);                               // file alignment
    PutU16(pe, size_t(optional) + 40, 6);                                   // OS version 6.0
    PutU16(pe, size_t(optional) + 48, 6);                                   // subsystem version
    PutU32(pe, size_t(optional) + 56, kSectionRva + uint32_t(rsrc.size())); // image size
    PutU32(pe, size_t(optional) + 60, kRawPointer);                         // headers size
    PutU16(pe, size_t(optional) + 68, 2);                                   // GUI subsystem
    PutU32(pe, dirs - 4, 16);                                               // data directories
    PutU32(pe, dirs + 2 * 8, kSectionRva);
    PutU32(pe, dirs + 2 * 8 + 4, uint32_t(rsrc.size()));
    // The section header follows the optional header directly: 0x80 + 24 + 224 = 0x178 for PE32,
    // or 0x188 for PE32+.
    const qsizetype section = pe.size();
    pe += QByteArray(".rsrc\0\0\0", 8);
    AppendU32(pe, uint32_t(rsrc.size())); // virtual size
    AppendU32(pe, kSectionRva);
    AppendU32(pe, uint32_t(rsrc.size())); // raw size
    AppendU32(pe, kRawPointer);
    // Twelve zero bytes for the relocation and line-number pointers and counts.
    pe += QByteArray(12, '\0');
    AppendU32(pe, 0x40000040); // initialised data, readable
    // Zero fill up to 0x400, so the resource data sits at the raw pointer written above; the
    // headers end well before that, at 0x1A0 for PE32.
    pe += QByteArray(kRawPointer - pe.size(), '\0');
    pe += rsrc;
    if (layout) {
        layout->peHeader = 0x80;
        layout->sectionTable = size_t(section);
        layout->resourceStart = kRawPointer;
        layout->dataEntry = kRawPointer + 0x48;
        layout->versionBlock = kRawPointer + 0x58;
    }
    return pe;
}
