// The dynamic-symbol reader on a library whose symbols all name one long string: its memory and CPU time
// stay those of the file, measured in a child process.
#include "platform/ElfDynamicSymbols.h"
#include "tests/support/child_bounds.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>

namespace {

template <typename T> void Append(QByteArray& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A shared object of symbols functions whose names lie in one string of length letters 'A': every second
// one names the whole string, the others its tails from the kth letter on (so no two share a start), and
// one more names "SQLDriverConnectW".
QByteArray LibraryOfOneLongName(int functions, int length) {
    QByteArray names(1, '\0');
    names += QByteArray(length, 'A') + '\0';
    const uint32_t wide = uint32_t(names.size());
    names += QByteArrayLiteral("SQLDriverConnectW") + '\0';

    QByteArray table(sizeof(Elf64_Sym), '\0'); // the undefined first entry
    const auto add = [&table](uint32_t name) {
        Elf64_Sym symbol{};
        symbol.st_name = name;
        symbol.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        symbol.st_shndx = 1;
        Append(table, symbol);
    };
    for (int k = 0; k < functions; ++k)
        add(k % 2 == 0 ? 1 : uint32_t(1 + k));
    add(wide);

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    const uint64_t tableAt = sizeof(Elf64_Ehdr);
    const uint64_t namesAt = tableAt + uint64_t(table.size());
    header.e_shoff = namesAt + uint64_t(names.size());

    QByteArray file;
    Append(file, header);
    file += table;
    file += names;
    Append(file, Elf64_Shdr{});
    Elf64_Shdr symbols{};
    symbols.sh_type = SHT_DYNSYM;
    symbols.sh_offset = tableAt;
    symbols.sh_size = uint64_t(table.size());
    symbols.sh_link = 2;
    symbols.sh_entsize = sizeof(Elf64_Sym);
    Append(file, symbols);
    Elf64_Shdr strings{};
    strings.sh_type = SHT_STRTAB;
    strings.sh_offset = namesAt;
    strings.sh_size = uint64_t(names.size());
    Append(file, strings);
    return file;
}

} // namespace

// 4,000 symbols naming one 100,000-byte string (a 196 KB file) were 400 MB of copies of it and seconds of
// searching for its end; the names now stay where they stand, and each costs the same small work.
TEST(ElfDynamicSymbolsBound, ManySymbolsNamingOneLongString) {
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    GTEST_SKIP() << "the library made is little-endian";
#endif
    constexpr int kFunctions = 4000;
    constexpr int kLength = 100000;
    CTestFolder folder;
    const QString path = folder.File(QStringLiteral("libdriver.so"));
    WriteAllBytes(path, LibraryOfOneLongName(kFunctions, kLength));

    const BoundedRun run = RunBoundedInChild(
        [&path] {
            CAmElfDynamicSymbols symbols;
            if (!symbols.Read(path))
                return symbols.Error().toUtf8();
            qint64 letters = 0;
            for (const auto& name : symbols.Defined())
                letters += name.size();
            const bool whole = symbols.DefinesFunction(QByteArray(kLength, 'A'));
            const bool tail = symbols.DefinesFunction(QByteArray(kLength - 1, 'A'));
            const bool longer = symbols.DefinesFunction(QByteArray(kLength + 1, 'A'));
            return QByteArray::number(symbols.Defined().size()) + ' ' + QByteArray::number(letters) + ' ' +
                   QByteArray::number(symbols.DefinesFunction("SQLDriverConnectW")) +
                   QByteArray::number(symbols.DefinesFunction("SQLDriverConnect")) +
                   QByteArray::number(whole) + QByteArray::number(tail) + QByteArray::number(longer);
        },
        10, 256);
    ASSERT_TRUE(run.finished) << "signal " << run.signal << ", exit code " << run.exitCode;
    RecordProperty("peakRiseKiB", int(run.peakRiseKiB));
    // Every second symbol names the whole string, the others its tail from letter k on.
    qint64 letters = qint64(kFunctions / 2) * kLength + 17;
    for (int k = 1; k < kFunctions; k += 2)
        letters += kLength - k;
    EXPECT_EQ(run.report, QByteArray::number(kFunctions + 1) + ' ' + QByteArray::number(letters) + " 10110");
    EXPECT_LT(run.peakRiseKiB, 16 * 1024);
}
