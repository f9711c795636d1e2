#include "platform/ElfDynamicSymbols.h"

#include "platform/ErrnoText.h"
#include "platform/PosixFile.h"

#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Whether [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

bool ReadExactly(CAmReadOnlyFile& file, uint64_t offset, void* buffer, size_t count) {
    return file.ReadAt(offset, buffer, count) == static_cast<int64_t>(count);
}

// Where the string that begins at each of starts ends in table: the offset of the first NUL at or after
// it, -1 when none follows. Strings are walked from the last start back, each byte of the table once at
// most, so names that share a string (or the tail of one) cost no more than the table's size together.
std::vector<qsizetype> StringEnds(QByteArrayView table, const std::vector<qsizetype>& starts) {
    std::vector<size_t> order(starts.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&starts](size_t a, size_t b) { return starts[a] < starts[b]; });
    std::vector<qsizetype> ends(starts.size(), -1);
    qsizetype walkedFrom = table.size(); // the bytes from here on have been walked
    qsizetype end = -1;                  // the first NUL at or after walkedFrom
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const qsizetype start = starts[*it];
        if (start < walkedFrom) {
            const void* nul = std::memchr(table.data() + start, 0, size_t(walkedFrom - start));
            if (nul != nullptr)
                end = static_cast<const char*>(nul) - table.data();
            walkedFrom = start;
        }
        ends[*it] = end;
    }
    return ends;
}

} // namespace

bool CAmElfDynamicSymbols::Read(const QString& path) {
    m_defined.clear();
    m_functions.clear();
    m_names.clear();
    m_error.clear();
    const auto fail = [this, &path](const QString& why) {
        m_error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    CAmReadOnlyFile file;
    if (!file.Open(path))
        return fail(ErrnoText(errno));
    const uint64_t fileSize = file.Size();
    Elf64_Ehdr header{};
    if (!ReadExactly(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return fail(QStringLiteral("not an ELF file"));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned char kOwnByteOrder = ELFDATA2LSB;
#else
    constexpr unsigned char kOwnByteOrder = ELFDATA2MSB;
#endif
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kOwnByteOrder)
        return fail(QStringLiteral("not a 64-bit ELF object of this machine's byte order"));
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
        return fail(QStringLiteral("no section headers"));
    // More than 0xFF00 sections: the count is the first section header's size.
    uint64_t sectionCount = header.e_shnum;
    if (sectionCount == 0) {
        Elf64_Shdr first{};
        if (!ReadExactly(file, header.e_shoff, &first, sizeof first))
            return fail(QStringLiteral("section headers beyond the end of the file"));
        sectionCount = first.sh_size;
    }
    if (sectionCount > fileSize / sizeof(Elf64_Shdr) ||
        !Inside(header.e_shoff, sectionCount * sizeof(Elf64_Shdr), fileSize))
        return fail(QStringLiteral("section headers beyond the end of the file"));
    std::vector<Elf64_Shdr> sections(sectionCount);
    if (!ReadExactly(file, header.e_shoff, sections.data(), sectionCount * sizeof(Elf64_Shdr)))
        return fail(QStringLiteral("section headers cannot be read"));

    const Elf64_Shdr* symbols = nullptr;
    for (const Elf64_Shdr& section : sections)
        if (section.sh_type == SHT_DYNSYM) {
            symbols = &section;
            break;
        }
    if (symbols == nullptr)
        return fail(QStringLiteral("no dynamic symbol table"));
    if (symbols->sh_entsize != sizeof(Elf64_Sym) || symbols->sh_link >= sectionCount ||
        sections[symbols->sh_link].sh_type != SHT_STRTAB)
        return fail(QStringLiteral("damaged dynamic symbol table"));
    const Elf64_Shdr& names = sections[symbols->sh_link];
    if (!Inside(symbols->sh_offset, symbols->sh_size, fileSize) ||
        !Inside(names.sh_offset, names.sh_size, fileSize))
        return fail(QStringLiteral("dynamic symbol table beyond the end of the file"));

    std::vector<Elf64_Sym> table(symbols->sh_size / sizeof(Elf64_Sym));
    m_names = QByteArray(qsizetype(names.sh_size), Qt::Uninitialized);
    if (!ReadExactly(file, symbols->sh_offset, table.data(), table.size() * sizeof(Elf64_Sym)) ||
        !ReadExactly(file, names.sh_offset, m_names.data(), size_t(m_names.size()))) {
        m_names.clear();
        return fail(QStringLiteral("dynamic symbol table cannot be read"));
    }
    // The first entry is the undefined symbol that every table begins with.
    std::vector<const Elf64_Sym*> named;
    std::vector<qsizetype> starts;
    for (size_t k = 1; k < table.size(); ++k) {
        const Elf64_Sym& symbol = table[k];
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= uint64_t(m_names.size()))
            continue;
        named.push_back(&symbol);
        starts.push_back(qsizetype(symbol.st_name));
    }
    const std::vector<qsizetype> ends = StringEnds(m_names, starts);
    for (size_t k = 0; k < named.size(); ++k) {
        if (ends[k] < 0)
            continue; // a name that runs past its table
        const QByteArrayView name(m_names.constData() + starts[k], ends[k] - starts[k]);
        m_defined.append(name);
        const unsigned type = ELF64_ST_TYPE(named[k]->st_info);
        if ((type == STT_FUNC || type == STT_GNU_IFUNC) && ELF64_ST_BIND(named[k]->st_info) != STB_LOCAL)
            m_functions.append(name);
    }
    return true;
}

bool CAmElfDynamicSymbols::DefinesFunction(QByteArrayView name) const {
    // A view compares its size first: a long name that differs in length costs nothing.
    return m_functions.contains(name);
}
