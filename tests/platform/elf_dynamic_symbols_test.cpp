#include "platform/ElfDynamicSymbols.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <elf.h>

#include <cstring>

namespace {

// The shared objects read: ODBC drivers with and without wide functions, the driver manager, SQLite and the C
// library; those that are not installed are left out.
const char* const kLibraries[] = {
    "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so",      "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so",
    "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/x86_64-linux-gnu/libodbc.so.2",
    "/usr/lib/x86_64-linux-gnu/libsqlite3.so.0",        "/usr/lib/x86_64-linux-gnu/libc.so.6",
};

// "nm -D --defined-only": its names, and those of the functions ("T", "W", "i": text, weak, indirect).
struct NmSymbols {
    QSet<QByteArray> defined;
    QSet<QByteArray> functions;
};

NmSymbols ReadWithNm(const QString& path) {
    NmSymbols symbols;
    const QByteArray out =
        RunTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                       QStringLiteral("--without-symbol-versions"), path});
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const QByteArray& type = fields[fields.size() - 2];
        symbols.defined.insert(fields.last());
        if (type == "T" || type == "W" || type == "i")
            symbols.functions.insert(fields.last());
    }
    return symbols;
}

} // namespace

// The table read agrees with binutils' nm on real libraries, and tells the wide PostgreSQL driver (which
// defines SQLDriverConnectW) from its ANSI sibling and from the SQLite driver (which only call it).
TEST(ElfDynamicSymbols, AgreesWithNm) {
    int read = 0;
    for (const char* library : kLibraries) {
        const QString path = QString::fromUtf8(library);
        if (!QFile::exists(path))
            continue;
        SCOPED_TRACE(library);
        CAmElfDynamicSymbols symbols;
        ASSERT_TRUE(symbols.Read(path)) << symbols.Error().toStdString();
        const NmSymbols nm = ReadWithNm(path);
        QSet<QByteArray> ours;
        for (const QByteArrayView name : symbols.Defined())
            ours.insert(name.toByteArray());
        EXPECT_EQ(ours, nm.defined);
        for (const QByteArray& name : {QByteArray("SQLDriverConnectW"), QByteArray("SQLDriverConnect"),
                                       QByteArray("SQLAllocHandle"), QByteArray("malloc")})
            EXPECT_EQ(symbols.DefinesFunction(name), nm.functions.contains(name)) << name.constData();
        ++read;
    }
    if (read == 0)
        GTEST_SKIP() << "none of the libraries is installed";
    const QString wide = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
    const QString narrow = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so");
    if (QFile::exists(wide) && QFile::exists(narrow)) {
        CAmElfDynamicSymbols w;
        CAmElfDynamicSymbols a;
        ASSERT_TRUE(w.Read(wide) && a.Read(narrow));
        EXPECT_TRUE(w.DefinesFunction("SQLDriverConnectW"));
        EXPECT_FALSE(a.DefinesFunction("SQLDriverConnectW"));
    }
}

// Damaged and foreign files are refused with a reason, never read out of bounds.
TEST(ElfDynamicSymbols, RefusesWhatIsNoReadableObject) {
    const QString source = QStringLiteral("/usr/lib/x86_64-linux-gnu/libodbc.so.2");
    if (!QFile::exists(source))
        GTEST_SKIP() << "libodbc is not installed";
    const QByteArray whole = ReadAllBytes(source);
    ASSERT_GT(whole.size(), qsizetype(sizeof(Elf64_Ehdr)));
    Elf64_Ehdr header{};
    std::memcpy(&header, whole.constData(), sizeof header);
    const auto withHeader = [&whole](const Elf64_Ehdr& changed) {
        QByteArray bytes = whole;
        std::memcpy(bytes.data(), &changed, sizeof changed);
        return bytes;
    };
    Elf64_Ehdr beyond = header;
    beyond.e_shoff = uint64_t(whole.size()) - 10;
    Elf64_Ehdr huge = header;
    huge.e_shnum = 0; // the count then comes from the first section header, which says 0 here
    Elf64_Ehdr thirtyTwo = header;
    thirtyTwo.e_ident[EI_CLASS] = ELFCLASS32;
    Elf64_Ehdr noSections = header;
    noSections.e_shoff = 0;
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"an empty file", QByteArray()},
        {"text", QByteArray("not a library\n")},
        {"only the header", whole.left(sizeof(Elf64_Ehdr))},
        {"cut in the middle", whole.left(whole.size() / 2)},
        {"section headers beyond the end", withHeader(beyond)},
        {"no section count", withHeader(huge)},
        {"a 32-bit class", withHeader(thirtyTwo)},
        {"no section headers", withHeader(noSections)},
    };
    CTestFolder folder;
    for (const auto& c : cases) {
        const QString path = folder.File(QStringLiteral("lib.so"));
        WriteAllBytes(path, c.bytes);
        CAmElfDynamicSymbols symbols;
        EXPECT_FALSE(symbols.Read(path)) << c.what;
        EXPECT_TRUE(symbols.Error().startsWith(path + QStringLiteral(": "))) << c.what;
        EXPECT_TRUE(symbols.Defined().isEmpty()) << c.what;
    }
    CAmElfDynamicSymbols missing;
    EXPECT_FALSE(missing.Read(folder.File(QStringLiteral("missing.so"))));
    EXPECT_TRUE(missing.Error().contains(QStringLiteral("No such file"))) << missing.Error().toStdString();
}
