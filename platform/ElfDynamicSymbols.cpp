#include "platform/ElfDynamicSymbols.h"

#include "platform/ErrnoText.h"
#include "platform/PosixFile.h"

#include <elf.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Whether [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

bool ReadExactly(CAmReadOnlyFile& file, uint64_t offset, void* buffer, size_t count) {
    return file.ReadAt(offset, buffer, count) == static_cast<int64_t>(count);
}

} // namespace

bool CAmElfDynamicSymbols::Read(const QString& path) {
    m_defined.clear();
    m_functions.clear();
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
    QByteArray text(qsizetype(names.sh_size), Qt::Uninitialized);
    if (!ReadExactly(file, symbols->sh_offset, table.data(), table.size() * sizeof(Elf64_Sym)) ||
        !ReadExactly(file, names.sh_offset, text.data(), size_t(text.size())))
        return fail(QStringLiteral("dynamic symbol table cannot be read"));
    // The first entry is the undefined symbol that every table begins with.
    for (size_t k = 1; k < table.size(); ++k) {
        const Elf64_Sym& symbol = table[k];
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= uint64_t(text.size()))
            continue;
        const qsizetype end = text.indexOf('\0', qsizetype(symbol.st_name));
        if (end < 0)
            continue; // a name that runs past its table
        const QByteArray name = text.mid(qsizetype(symbol.st_name), end - qsizetype(symbol.st_name));
        m_defined.append(name);
        const unsigned type = ELF64_ST_TYPE(symbol.st_info);
        if ((type == STT_FUNC || type == STT_GNU_IFUNC) && ELF64_ST_BIND(symbol.st_info) != STB_LOCAL)
            m_functions.append(name);
    }
    return true;
}

bool CAmElfDynamicSymbols::DefinesFunction(const QByteArray& name) const {
    return m_functions.contains(name);
}
