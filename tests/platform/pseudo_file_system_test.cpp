#include "platform/PseudoFileSystem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// By the file system that holds the entry, its target or (for an entry gone meanwhile) its folder; not by
// the name of the path.
TEST(PseudoFileSystem, ByTheFileSystemNotByTheName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    QFile plain(folder + QStringLiteral("/proc"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_EQ(symlink("/proc/self/status", QFile::encodeName(folder + QStringLiteral("/status")).constData()),
              0);
    ASSERT_EQ(
        symlink("/proc/self/nothing-here", QFile::encodeName(folder + QStringLiteral("/gone")).constData()),
        0);
    const struct {
        QString path;
        bool pseudo;
    } cases[] = {
        {QStringLiteral("/proc/self/pagemap"), true},
        {QStringLiteral("/proc/self/task"), true},
        {QStringLiteral("/proc/self/task/0/status"), true}, // a thread that is not there: its folders are
        {QStringLiteral("/sys/kernel/notes"), true},
        {QStringLiteral("/proc"), true},
        {folder + QStringLiteral("/proc"), false},  // only the name
        {folder + QStringLiteral("/status"), true}, // a link into /proc
        {folder + QStringLiteral("/gone"), false},  // a dangling link in an ordinary folder
        {folder + QStringLiteral("/missing"), false},
        {QStringLiteral("/dev/null"), false},
        {QStringLiteral("/"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnPseudoFileSystem(c.path), c.pseudo) << c.path.toStdString();
}

} // namespace
