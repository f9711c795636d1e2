/*
 * Builds a folder chain deeper than PATH_MAX one level at a time through directory descriptors,
 * fills the deepest folder with two files and a subfolder holding a third, and runs the program on
 * the long path with CSV output. It then checks that the name and size pairs parsed from the
 * written CSV form the same set as the pairs find reports for those files.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder selected by a path longer than PATH_MAX (made with mkdirat, as no path call can) is listed: its
// files are the rows, with the names and sizes find gives for them.
TEST(LongSelectionPath, AFolderBeyondPathMaxIsListed) {
    ProgramRunner runner;
    const QString base = runner.Home() + QStringLiteral("/deep");
    ASSERT_EQ(mkdir(base.toLocal8Bit().constData(), 0700), 0);
    int dir = open(base.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    QString path = base;
    // Each level name is "level", the level number, "_" and 120 x's, so with its slash a level
    // adds 128 or 129 bytes; forty of them add over 5000 bytes, enough for the 4096 check below.
    constexpr int kLevels = 40;
    for (int level = 0; level < kLevels; ++level) {
        const std::string name = "level" + std::to_string(level) + '_' + std::string(120, 'x');
        ASSERT_EQ(mkdirat(dir, name.c_str(), 0700), 0);
        const int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The parent descriptor is closed as soon as the child is open, so at most two are ever
        // held, and dir ends on the deepest folder.
        close(dir);
        ASSERT_GE(next, 0);
        dir = next;
        path += u'/' + QString::fromStdString(name);
    }
    ASSERT_GT(path.toUtf8().size(), 4096);
    const auto writeAt = [](int folder, const char* name, const QByteArray& bytes) {
        const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        close(fd);
    };
    // The sizes expected back are 5, 1234 and 77 bytes; the name with a space checks that it
    // survives into the listing unchanged.
    writeAt(dir, "a.txt", "hello");
    writeAt(dir, "b c.bin", QByteArray(1234, 'b'));
    ASSERT_EQ(mkdirat(dir, "sub", 0700), 0);
    const int sub = openat(dir, "sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    writeAt(sub, "inner.dat", QByteArray(77, 'i'));
    close(sub);
    close(dir);

    const QString out = runner.Home() + QStringLiteral("/out.csv");
    const ProgramResult r =
        runner.Run({QStringLiteral("-l"), path, out, QStringLiteral("-c"), QStringLiteral("1414=1"),
                    QStringLiteral("1420="), QStringLiteral("1519=0"), QStringLiteral("1514=0")});
    ASSERT_EQ(r.exitCode, 0) << r.err.left(400).toStdString();
    QSet<QString> listed;
    QStringList header;
    // Lines end in CRLF and fields are split on ";"; a byte order mark may precede the first line,
    // so it is removed before the header test, and any line before the "Name" header is skipped.
    for (QString line : QString::fromUtf8(ReadFile(out)).split(QStringLiteral("\r\n"))) {
        line.remove(QChar(0xFEFF));
        const QStringList fields = line.split(u';');
        if (header.isEmpty()) {
            if (fields.value(0) == QLatin1String("Name"))
                header = fields;
            continue;
        }
        // A line with a different field count than the header, such as the empty one after the
        // last CRLF, is skipped as well.
        if (fields.size() != header.size() || fields.at(0).startsWith(u'/'))
            continue; // a folder's row
        // The size as a number, without its thousands separators.
        QString size = fields.at(header.indexOf(QStringLiteral("Size")));
        // A size shown as "1,234" becomes "1234", the plain byte count find's %s prints.
        size.removeIf([](QChar c) { return !c.isDigit(); });
        // Entries take the form name, tab, size, the shape the find -printf format below produces.
        listed << fields.at(0) + u'\t' + size;
    }
    // find walks there from the short base path; it cannot start from the long one.
    QSet<QString> found;
    // A -mindepth of kLevels + 1 keeps only what lies inside the deepest folder: its two files at
    // depth 41 and the file in sub at depth 42.
    const QString findOut = QString::fromUtf8(
        RunTool(QStringLiteral("find"),
                {base, QStringLiteral("-mindepth"), QString::number(kLevels + 1), QStringLiteral("-type"),
                 QStringLiteral("f"), QStringLiteral("-printf"), QStringLiteral("%f\\t%s\\n")}));
    for (const QString& line : findOut.split(u'\n', Qt::SkipEmptyParts))
        found << line;
    ASSERT_EQ(found.size(), 3) << findOut.toStdString();
    EXPECT_EQ(listed, found);
}

} // namespace
