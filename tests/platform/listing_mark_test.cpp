#include "platform/ListingMark.h"
#include "tests/support/test_mount.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The mark as the output file writes it: line feeds as CR LF, in one byte a character or UTF-16LE.
QByteArray Written(ListingMarkForm form, bool utf16) {
    QString text = ListingMarkText(form);
    text.replace(u'\n', QStringLiteral("\r\n"));
    if (!utf16)
        return text.toLatin1();
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Whether a file holding bytes (and the attribute, when asked) is taken for a marked listing.
bool Marked(const QString& folder, const QByteArray& bytes, bool attribute = false) {
    const QByteArray path = (folder + QStringLiteral("/listing")).toLocal8Bit();
    unlink(path.constData());
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        return false;
    if (attribute && !MarkAsListing(fd)) {
        close(fd);
        return false;
    }
    const bool marked = IsMarkedListing(fd);
    close(fd);
    return marked;
}

const ListingMarkForm kForms[] = {ListingMarkForm::Comment, ListingMarkForm::ArchiveComment,
                                  ListingMarkForm::Blanks, ListingMarkForm::QuotedBlanks};

} // namespace

// Where the file system keeps no user extended attributes, only the end of the file counts: a mark at the
// end in any form and either encoding, never a mark elsewhere, a part of one or a file of the user's.
TEST(ListingMark, WithoutAttributesAMarkAtTheEndIsRecognisedAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CTestMount ramfs(dir.path() + QStringLiteral("/ramfs"), "ramfs");
    if (!ramfs.mounted)
        GTEST_SKIP() << "ramfs cannot be mounted here";
    const QString folder = QString::fromLocal8Bit(ramfs.path);
    const QByteArray body = QByteArray("# Ambrelon listing\r\n").repeated(50);
    for (const ListingMarkForm form : kForms) {
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(static_cast<int>(form) * 2 + utf16);
            const QByteArray mark = Written(form, utf16);
            EXPECT_TRUE(Marked(folder, body + mark));
            EXPECT_TRUE(Marked(folder, mark)) << "a file no longer than its mark";
            EXPECT_FALSE(Marked(folder, body + mark + "x")) << "the mark must end the file";
            EXPECT_FALSE(Marked(folder, mark + body)) << "a mark at the start is none";
            EXPECT_FALSE(Marked(folder, body + mark.mid(2))) << "nor is a part of one";
        }
    }
    EXPECT_FALSE(Marked(folder, QByteArray()));
    EXPECT_FALSE(Marked(folder, "KEEP-ME\r\n"));
    EXPECT_FALSE(Marked(folder, body + "\r\n \t \r\n"));
}

// Whether files in folder can carry a user extended attribute (a probe file is set one).
bool KeepsUserAttributes(const QString& folder) {
    const QByteArray probe = (folder + QStringLiteral("/probe")).toLocal8Bit();
    close(open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    return setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
}

// Where the file system keeps user extended attributes, a file without the attribute is no listing of ours
// however it ends (a copy of a listing, an edited one).
TEST(ListingMark, WhereAttributesAreKeptAMarkAtTheEndIsNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!KeepsUserAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
    const QByteArray body = QByteArray("# Ambrelon listing\r\n").repeated(50);
    for (const ListingMarkForm form : kForms) {
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(static_cast<int>(form) * 2 + utf16);
            EXPECT_FALSE(Marked(dir.path(), body + Written(form, utf16)));
        }
    }
}

// Where the file system keeps the attribute, it marks the file by itself.
TEST(ListingMark, TheAttributeMarksTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!KeepsUserAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
    EXPECT_TRUE(Marked(dir.path(), "KEEP-ME\r\n", true));
}
