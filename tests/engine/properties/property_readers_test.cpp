/*
 * Checks the property readers against system tools: type names against the MIME description of
 * what `file` detects, owner names against `stat`, and volume details against `findmnt`, plus the
 * engine's fallback texts for types it does not know. RunTool returns a program's trimmed standard
 * output, or "<failed>" on a timeout or a non-zero exit, so a missing tool makes a comparison fail
 * rather than pass. Make writes content into the temporary folder and returns the path.
 */
#include "engine/properties/OwnerName.h"
#include "engine/properties/TypeName.h"
#include "engine/properties/VolumeInfoReader.h"
#include "engine/run/ListingEngine.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The path is returned even if the open failed; EXPECT_TRUE records that failure without stopping
// the test.
QString Make(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

} // namespace

// Files whose extension and content agree: the type name is the description of the MIME type that
// `file --mime-type` finds in the content.
TEST(TypeName, MatchesTheMimeTypeThatFileFinds) {
    QTemporaryDir dir;
    CAmListingEngine engine;
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"notes.txt", "plain words\n"},
        {"page.html", "<!DOCTYPE html>\n<html><head><title>t</title></head><body></body></html>\n"},
        {"image.png",
         QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489")},
        {"doc.pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n"},
        {"archive.zip", QByteArray::fromHex("504b0506000000000000000000000000000000000000")},
    };
    const QMimeDatabase mimes;
    for (const auto& c : cases) {
        const QString path = Make(dir, c.name, c.content);
        const QString mime = RunTool("file", {"--mime-type", "-b", path});
        const QString expected = mimes.mimeTypeForName(mime).comment();
        // Guards against an empty description, which could otherwise match an empty type name by
        // accident.
        ASSERT_FALSE(expected.isEmpty()) << c.name << " " << mime.toStdString();
        // The third argument is false for a file (true marks a folder, as in the folder.d case),
        // and the fourth, true, lets the reader look at the disk.
        EXPECT_EQ(GetTypeName(engine.m_settings, path, false, true), expected) << c.name;
    }
}

TEST(TypeName, FallsBackToTheEnginesTexts) {
    CAmListingEngine engine;
    engine.m_settings.m_strFileTypePattern = "%s File";
    engine.m_settings.m_strFileTypeName = "File";
    // The extension is upper-cased into the pattern's %s: "zzqq9" gives "ZZQQ9 File".
    EXPECT_EQ(GetTypeName(engine.m_settings, "/data/thing.zzqq9", false, true), "ZZQQ9 File");
    // With no extension, the plain file type name is used.
    EXPECT_EQ(GetTypeName(engine.m_settings, "/data/notes-without-extension", false, true), "File");
    engine.m_settings.m_strFileTypePattern.clear();
    // With the pattern cleared, even a file that has an extension gets only the plain name.
    EXPECT_EQ(GetTypeName(engine.m_settings, "/data/thing.zzqq9", false, true), "File");
    // Without disk access the whole text is the name.
    EXPECT_EQ(GetTypeName(engine.m_settings, "any.txt", false, false),
              QMimeDatabase().mimeTypeForName("text/plain").comment());
    // The folder flag gives the directory description, whatever the ".d" extension suggests.
    EXPECT_EQ(GetTypeName(engine.m_settings, "/data/folder.d", true, true),
              QMimeDatabase().mimeTypeForName("inode/directory").comment());
}

TEST(OwnerName, MatchesStat) {
    QTemporaryDir dir;
    const QString file = Make(dir, "mine", "x");
    const QString archive = Make(dir, "pack.ZIP", "PK");
    const QString link = dir.filePath("link");
    // `stat` without -L reports the link itself, so the owner expected is the link's owner, not
    // that of its target "/".
    ASSERT_EQ(symlink("/", QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(GetOwnerName(file), RunTool("stat", {"-c", "%U", file}));
    EXPECT_EQ(GetOwnerName(dir.path()), RunTool("stat", {"-c", "%U", dir.path()}));
    EXPECT_EQ(GetOwnerName(link), RunTool("stat", {"-c", "%U", link}));
    // An entry inside an archive has the archive's owner.
    EXPECT_EQ(GetOwnerName(archive + "/inner/entry.txt"), RunTool("stat", {"-c", "%U", archive}));
    // A path that does not exist gives an empty name.
    EXPECT_EQ(GetOwnerName(dir.filePath("missing/entry")), QString());
    // Only root may change a file's owner, so this part runs only as root.
    if (geteuid() == 0) {
        // An owner without an account shows as its number; the cache does not keep the old name.
        const QString stranger = Make(dir, "stranger", "y");
        ASSERT_EQ(lchown(QFile::encodeName(stranger).constData(), 54321, 54321), 0);
        EXPECT_EQ(GetOwnerName(stranger), RunTool("stat", {"-c", "%u", stranger}));
        EXPECT_EQ(GetOwnerName(file), RunTool("stat", {"-c", "%U", file}));
    }
}

TEST(VolumeInfo, MatchesFindmnt) {
    QTemporaryDir dir;
    // /proc/self covers a pseudo file system, and "/" covers the root mount.
    for (const QString& path : {dir.path(), QStringLiteral("/proc/self"), QStringLiteral("/")}) {
        VolumeDetails v;
        ASSERT_TRUE(QueryVolume(path, v)) << path.toStdString();
        // With -P, findmnt prints KEY="value" pairs separated by spaces; field(i) takes the text
        // between the first two quotes of pair i.
        const QStringList expected =
            RunTool("findmnt", {"-n", "-T", path, "-o", "TARGET,FSTYPE,LABEL,UUID", "-P"}).split(' ');
        ASSERT_GE(expected.size(), 4) << path.toStdString();
        auto field = [&](int i) { return expected[i].section('"', 1, 1); };
        EXPECT_EQ(v.root, field(0)) << path.toStdString();
        EXPECT_EQ(v.fileSystem, field(1)) << path.toStdString();
        EXPECT_EQ(v.label, field(2)) << path.toStdString();
        EXPECT_EQ(v.serial, field(3)) << path.toStdString();
    }
    VolumeDetails none;
    // A relative path is rejected rather than resolved.
    EXPECT_FALSE(QueryVolume("relative/path", none));
}
