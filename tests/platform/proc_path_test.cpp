// Names of /proc, links followed: what a process has open is named there, and such a name is taken as it
// stands (no extension is added to it), whatever it leads to.
#include "platform/PathKind.h"

#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

TEST(ProcPath, NamesOfOpenFilesAreOfProcWhereverTheyLead) {
    CTempFolder base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path();
    QFile regular(folder + QStringLiteral("/file.csv"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    ASSERT_EQ(symlink("/dev/stdout", QFile::encodeName(folder + QStringLiteral("/out")).constData()), 0);
    ASSERT_EQ(symlink("file.csv", QFile::encodeName(folder + QStringLiteral("/to-file")).constData()), 0);
    const QString openFile = QStringLiteral("/proc/self/fd/%1").arg(regular.handle());
    const struct {
        QString path;
        bool proc;
    } cases[] = {
        {QStringLiteral("/dev/stdout"), true},
        {QStringLiteral("/dev/fd/1"), true},
        {QStringLiteral("/proc/self/fd/1"), true},
        {openFile, true}, // a regular file open here
        {folder + QStringLiteral("/out"), true},
        {QStringLiteral("/dev/null"), false},
        {folder + QStringLiteral("/file.csv"), false},
        {folder + QStringLiteral("/to-file"), false},
        {folder + QStringLiteral("/none.csv"), false},
        {QStringLiteral("/proc/self/cwd/none.csv"), false}, // a real folder, reached through /proc
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(IsProcPath(c.path), c.proc);
    }
}
