/*
 * Finds and parses the version resource of a PE executable. Load and LoadFromBytes clear the
 * reader and wrap the file or buffer in a Source. FindVersionBlock walks the DOS header, PE
 * header, optional header, section table and three-level resource tree, and returns the raw
 * version block. ParseVersionBlock reads that block as a tree of Nodes: fixed info from the root
 * value, string tables from StringFileInfo and translation pairs from VarFileInfo, all kept for
 * the query methods. Every read goes through Bytes or Source, which return an empty result rather
 * than read outside the data.
 */
#include "documents/PeVersionReader.h"

#include "platform/ByteOrder.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <optional>

namespace {

// kRtVersion is the resource type id searched at the first tree level and kFixedInfoSize the byte
// size of VS_FIXEDFILEINFO; the other two cap the section count and the resource tree read into
// memory.
constexpr uint32_t kRtVersion = 16;
constexpr size_t kFixedInfoSize = 52;
constexpr int kMaxSections = 96;
constexpr uint32_t kMaxTreeSize = 16 * 1024 * 1024;

// Bounds-checked little-endian access to a byte range.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t Size() const { return m_size; }
    // Written as count <= size - offset so that offset + count is never computed and cannot
    // overflow; with size 10 and offset 8, count 2 passes and count 3 fails.
    bool Has(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }
    std::optional<uint16_t> U16(size_t offset) const {
        if (!Has(offset, 2))
            return std::nullopt;
        return Le16(m_data + offset);
    }
    std::optional<uint32_t> U32(size_t offset) const {
        if (!Has(offset, 4))
            return std::nullopt;
        return Le32(m_data + offset);
    }
    const uint8_t* At(size_t offset) const { return m_data + offset; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// A source of file bytes at offsets: the whole file in memory, or the open file.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t Size() const = 0;
    // Exactly count bytes at offset, or an empty result.
    virtual QByteArray Read(uint64_t offset, uint32_t count) = 0;
};

class MemorySource : public Source {
public:
    // Holds a reference, so the array must outlive the source; LoadFromBytes keeps it alive for
    // the whole parse.
    explicit MemorySource(const QByteArray& bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return uint64_t(m_bytes.size()); }
    QByteArray Read(uint64_t offset, uint32_t count) override {
        if (offset > Size() || count > Size() - offset)
            return {};
        return m_bytes.mid(qsizetype(offset), qsizetype(count));
    }

private:
    const QByteArray& m_bytes;
};

class FileSource : public Source {
public:
    explicit FileSource(CAmReadOnlyFile& file) : m_file(file) {}
    uint64_t Size() const override { return m_file.Size(); }
    // A short read counts as failure, so callers get exactly count bytes or nothing.
    QByteArray Read(uint64_t offset, uint32_t count) override {
        if (offset > Size() || count > Size() - offset)
            return {};
        QByteArray bytes(qsizetype(count), Qt::Uninitialized);
        if (m_file.ReadAt(offset, bytes.data(), count) != int64_t(count))
            return {};
        return bytes;
    }

private:
    CAmReadOnlyFile& m_file;
};

struct Section {
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawPointer;
};

// The file offset of count bytes at rva, when they lie inside one section's raw data.
std::optional<uint64_t> RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t count) {
    // Only the raw size counts, so virtual bytes the file does not hold never map. Example: a
    // section at virtual 0x1000 with 0x200 raw bytes at file 0x400 maps rva 0x1010, count 16, to
    // 0x410, while rva 0x11F8, count 16, fails because it runs past the raw data.
    for (const Section& s : sections) {
        const uint32_t span = s.rawSize; // only bytes that the file holds
        if (rva >= s.virtualAddress && uint64_t(rva) - s.virtualAddress < span &&
            uint64_t(rva) - s.virtualAddress + count <= span)
            return uint64_t(s.rawPointer) + (rva - s.virtualAddress);
    }
    return std::nullopt;
}

// The bytes of the version block: PE headers, section table, resource tree down to the RT_VERSION data.
QByteArray FindVersionBlock(Source& source) {
    // The MZ header is 64 bytes, so the PE offset field at 0x3C always lies inside what was read.
    const QByteArray dos = source.Read(0, 64);
    if (dos.size() != 64 || dos[0] != 'M' || dos[1] != 'Z')
        return {};
    const Bytes dosBytes(reinterpret_cast<const uint8_t*>(dos.constData()), 64);
    const uint32_t peOffset = *dosBytes.U32(0x3C);
    // 24 bytes: the 4-byte signature and the 20-byte COFF header, whose section count sits at 6
    // and optional header size at 20.
    const QByteArray pe = source.Read(peOffset, 24);
    if (pe.size() != 24 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return {};
    const Bytes peBytes(reinterpret_cast<const uint8_t*>(pe.constData()), 24);
    const uint16_t sectionCount = *peBytes.U16(6);
    const uint16_t optionalSize = *peBytes.U16(20);
    if (sectionCount == 0 || sectionCount > kMaxSections)
        return {};
    const QByteArray optional = source.Read(uint64_t(peOffset) + 24, optionalSize);
    if (optional.size() != optionalSize)
        return {};
    const Bytes opt(reinterpret_cast<const uint8_t*>(optional.constData()), optional.size());
    const std::optional<uint16_t> magic = opt.U16(0);
    size_t countOffset = 0;
    // Magic 0x10B is PE32 and 0x20B is PE32+; the data directory count sits at 92 or 108 because
    // PE32+ has wider fields before it.
    if (magic == 0x10B)
        countOffset = 92;
    else if (magic == 0x20B)
        countOffset = 108;
    else
        return {};
    const std::optional<uint32_t> dirCount = opt.U32(countOffset);
    // Data directories follow the count, 8 bytes each (RVA then size); the resource one is index
    // 2, hence the + 2 * 8 and the demand for at least 3 directories.
    const std::optional<uint32_t> resourceRva = opt.U32(countOffset + 4 + 2 * 8);
    const std::optional<uint32_t> resourceSize = opt.U32(countOffset + 4 + 2 * 8 + 4);
    if (!dirCount || *dirCount < 3 || !resourceRva || !resourceSize || *resourceRva == 0 ||
        *resourceSize == 0)
        return {};

    // Section headers are 40 bytes each, with VirtualAddress at 12, SizeOfRawData at 16 and
    // PointerToRawData at 20; at most 96 of them keeps this read at 3840 bytes.
    const QByteArray table = source.Read(uint64_t(peOffset) + 24 + optionalSize, uint32_t(sectionCount) * 40);
    if (table.size() != sectionCount * 40)
        return {};
    const Bytes tableBytes(reinterpret_cast<const uint8_t*>(table.constData()), table.size());
    std::vector<Section> sections;
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t base = i * 40;
        sections.push_back(
            {*tableBytes.U32(base + 12), *tableBytes.U32(base + 16), *tableBytes.U32(base + 20)});
    }

    // The resource tree: offsets inside it are relative to its start. Read it whole, within its section.
    uint32_t treeSize = std::min(*resourceSize, kMaxTreeSize);
    // Only the first byte of the tree must lie in section data here; the size is trimmed below.
    std::optional<uint64_t> treeOffset = RvaToOffset(sections, *resourceRva, 1);
    if (!treeOffset)
        return {};
    // Trimmed to the raw bytes left in the section holding the tree start: a resourceSize of
    // 0x5000 whose section holds 0x3000 bytes from that point becomes 0x3000.
    for (const Section& s : sections)
        if (*resourceRva >= s.virtualAddress && *resourceRva - s.virtualAddress < s.rawSize)
            treeSize = std::min<uint32_t>(treeSize, s.rawSize - (*resourceRva - s.virtualAddress));
    // Also trimmed to the bytes left in the file, so the Read below asks for no more than exists;
    // a tree starting past the end gets size 0 and an empty read.
    treeSize = uint32_t(std::min<uint64_t>(treeSize, source.Size() - std::min(source.Size(), *treeOffset)));
    const QByteArray tree = source.Read(*treeOffset, treeSize);
    if (tree.isEmpty())
        return {};
    const Bytes res(reinterpret_cast<const uint8_t*>(tree.constData()), tree.size());

    // Level 1: the RT_VERSION entry; level 2: name id 1 when present, else the first; level 3: the first
    // language. Each step goes into a subdirectory, the last one to a data entry.
    auto findEntry = [&](uint32_t dirOffset, std::optional<uint32_t> wantedId) -> std::optional<uint32_t> {
        // A directory has a 16-byte header with the named count at 12 and the id count at 14, then
        // 8-byte entries of name or id and target; a target with the high bit set is a
        // subdirectory offset.
        const auto named = res.U16(size_t(dirOffset) + 12);
        const auto ids = res.U16(size_t(dirOffset) + 14);
        if (!named || !ids)
            return std::nullopt;
        const size_t count = size_t(*named) + *ids;
        std::optional<uint32_t> first;
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = size_t(dirOffset) + 16 + 8 * i;
            const auto name = res.U32(entry);
            const auto target = res.U32(entry + 4);
            if (!name || !target)
                return std::nullopt;
            if (!first)
                first = *target;
            // Named entries have the high bit set in their name word, so they never match an id.
            if (wantedId && (*name & 0x80000000u) == 0 && *name == *wantedId)
                return *target;
        }
        // At the type level a missing RT_VERSION means no version resource; at the other levels
        // the first entry stands in.
        return wantedId && *wantedId == kRtVersion ? std::nullopt : first;
    };
    const auto typeDir = findEntry(0, kRtVersion);
    // The type and name levels must lead to subdirectories and the language level to a data entry,
    // whose first two words are the data RVA and size.
    if (!typeDir || (*typeDir & 0x80000000u) == 0)
        return {};
    const auto nameDir = findEntry(*typeDir & 0x7FFFFFFFu, 1u);
    if (!nameDir || (*nameDir & 0x80000000u) == 0)
        return {};
    const auto dataEntry = findEntry(*nameDir & 0x7FFFFFFFu, std::nullopt);
    if (!dataEntry || (*dataEntry & 0x80000000u) != 0)
        return {};
    const auto dataRva = res.U32(*dataEntry);
    const auto dataSize = res.U32(size_t(*dataEntry) + 4);
    if (!dataRva || !dataSize || *dataSize == 0)
        return {};
    // The data RVA is relative to the image, not the tree, so it is mapped through the sections
    // again; the cap comes first so an oversized entry still maps when the first 64 KiB lie in one
    // section.
    const uint32_t size = std::min(*dataSize, CAmPeVersionReader::kMaxBlockSize);
    const std::optional<uint64_t> dataOffset = RvaToOffset(sections, *dataRva, size);
    if (!dataOffset)
        return {};
    return source.Read(*dataOffset, size);
}

// One node of a version block: header, key, value and the range of its children.
struct Node {
    size_t start = 0;
    size_t end = 0; // start + wLength, within the block
    uint16_t valueLength = 0;
    uint16_t type = 0;
    QString key;
    size_t valueOffset = 0;
    size_t childrenOffset = 0;
};

// Rounds up to a multiple of 4: 30 gives 32, 32 stays 32.
size_t Align4(size_t offset) {
    return (offset + 3) & ~size_t(3);
}

// A node starts with wLength, wValueLength and wType; it must be at least the 6 header bytes long
// and end within limit, the parent's end.
std::optional<Node> ReadNode(const Bytes& b, size_t start, size_t limit) {
    const auto length = b.U16(start);
    const auto valueLength = b.U16(start + 2);
    const auto type = b.U16(start + 4);
    if (!length || !valueLength || !type || *length < 6 || start + *length > limit)
        return std::nullopt;
    Node node;
    node.start = start;
    node.end = start + *length;
    node.valueLength = *valueLength;
    node.type = *type;
    size_t pos = start + 6;
    // The key is UTF-16 up to a NUL; a key whose NUL does not lie inside the node rejects the
    // node.
    for (;;) {
        const auto ch = b.U16(pos);
        if (!ch || pos + 2 > node.end)
            return std::nullopt;
        pos += 2;
        if (*ch == 0)
            break;
        node.key += QChar(*ch);
    }
    node.valueOffset = Align4(pos);
    // Type 1 marks text, whose wValueLength counts UTF-16 characters, so it is doubled; other
    // types count bytes. A text value of length 6 covers 12 bytes.
    const size_t valueBytes = node.type == 1 ? size_t(node.valueLength) * 2 : node.valueLength;
    // Both offsets are clamped to the node's end so that later reads starting from them stay
    // within the node.
    node.childrenOffset = std::min(Align4(node.valueOffset + valueBytes), node.end);
    if (node.valueOffset > node.end)
        node.valueOffset = node.end;
    return node;
}

// The children of a node, each checked to lie inside it.
std::vector<Node> Children(const Bytes& b, const Node& parent) {
    std::vector<Node> children;
    size_t pos = parent.childrenOffset;
    // Stops at the first malformed child and keeps the ones read before it.
    while (pos + 6 <= parent.end) {
        const std::optional<Node> child = ReadNode(b, pos, parent.end);
        if (!child)
            break;
        children.push_back(*child);
        pos = Align4(child->end); // every node is at least 6 bytes long, so this always moves on
    }
    return children;
}

// A text value: wValueLength characters at most, up to the first NUL, all inside the node.
QString TextValue(const Bytes& b, const Node& node) {
    QString text;
    for (size_t i = 0; i < node.valueLength; ++i) {
        const size_t at = node.valueOffset + 2 * i;
        if (at + 2 > node.end)
            break;
        // at + 2 <= end, and end lies within the block, so U16 always has a value here.
        const uint16_t ch = *b.U16(at);
        if (ch == 0)
            break;
        text += QChar(ch);
    }
    return text;
}

} // namespace

// Each load starts here, so a failed load leaves nothing from an earlier one.
void CAmPeVersionReader::Clear() {
    m_hasFixed = false;
    m_fixed = {};
    m_translations.clear();
    m_tables.clear();
}

bool CAmPeVersionReader::Load(const QString& path) {
    Clear();
    CAmReadOnlyFile file;
    if (!file.Open(path))
        return false;
    FileSource source(file);
    return ParseVersionBlock(FindVersionBlock(source));
}

bool CAmPeVersionReader::LoadFromBytes(const QByteArray& file) {
    Clear();
    MemorySource source(file);
    return ParseVersionBlock(FindVersionBlock(source));
}

bool CAmPeVersionReader::ParseVersionBlock(const QByteArray& block) {
    if (block.isEmpty())
        return false;
    const Bytes b(reinterpret_cast<const uint8_t*>(block.constData()), block.size());
    const std::optional<Node> root = ReadNode(b, 0, b.Size());
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return false;
    // Fixed info is taken only when the root value is exactly 52 bytes inside the root; the
    // versions at 8 to 20 follow the signature and structure version words.
    if (root->valueLength == kFixedInfoSize && b.Has(root->valueOffset, kFixedInfoSize) &&
        root->valueOffset + kFixedInfoSize <= root->end) {
        m_hasFixed = true;
        m_fixed.fileVersionMS = *b.U32(root->valueOffset + 8);
        m_fixed.fileVersionLS = *b.U32(root->valueOffset + 12);
        m_fixed.productVersionMS = *b.U32(root->valueOffset + 16);
        m_fixed.productVersionLS = *b.U32(root->valueOffset + 20);
    }
    // The block has three levels below its root: StringFileInfo and VarFileInfo, their tables, their values.
    for (const Node& info : Children(b, *root)) {
        if (info.key.compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) == 0) {
            for (const Node& tableNode : Children(b, info)) {
                StringTable table;
                table.name = tableNode.key;
                for (const Node& entry : Children(b, tableNode))
                    table.entries.push_back({entry.key, TextValue(b, entry), entry.valueLength});
                m_tables.push_back(std::move(table));
            }
        } else if (info.key.compare(QLatin1String("VarFileInfo"), Qt::CaseInsensitive) == 0) {
            for (const Node& var : Children(b, info)) {
                if (var.key.compare(QLatin1String("Translation"), Qt::CaseInsensitive) != 0 ||
                    var.valueLength < 4)
                    continue;
                // Each 4-byte pair is a language and a code page; 0x0409 with 0x04B0 becomes
                // "040904b0".
                for (size_t i = 0; i + 4 <= var.valueLength; i += 4) {
                    const auto language = b.U16(var.valueOffset + i);
                    const auto codePage = b.U16(var.valueOffset + i + 2);
                    if (!language || !codePage || var.valueOffset + i + 4 > var.end)
                        break;
                    m_translations.push_back(QString::asprintf("%04x%04x", *language, *codePage));
                }
                // Only the first Translation value is read; any later ones are not searched.
                break;
            }
        }
    }
    // True once the root is valid, even when no table or translation was found.
    return true;
}

bool CAmPeVersionReader::HasStringTable(const QString& table) const {
    return std::any_of(m_tables.begin(), m_tables.end(),
                       [&](const StringTable& t) { return t.name.compare(table, Qt::CaseInsensitive) == 0; });
}

// Only the first table whose name matches is searched; entries with zero length are skipped, so a
// later entry with the same key can still answer.
bool CAmPeVersionReader::QueryString(const QString& table, const QString& key, QString& value) const {
    for (const StringTable& t : m_tables) {
        if (t.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (const StringEntry& e : t.entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0 && e.valueLength > 0) {
                value = e.value;
                return true;
            }
        }
        return false;
    }
    return false;
}
