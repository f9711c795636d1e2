/*
 * Tests where the program keeps per-user files and how it reads its program ini. ProgramFolders
 * resolves the per-user folder under XDG_CONFIG_HOME, or the program folder in portable mode, and
 * builds language file paths only for plain names. CAmbrelonApp::ReadProgramIni sets the portable
 * and local-temp flags. CAmStagedFile writes through a descriptor; Commit puts that output in
 * place of the target and Discard leaves the target as it was. Tests that change XDG_CONFIG_HOME
 * restore it afterwards.
 */
#include "app/core/AmbrelonDoc.h"
#include "app/core/CmdLineInfo.h"
#include "app/core/ProgramFolders.h"
#include "app/window/AmbrelonApp.h"
#include "platform/StagedFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An ASSERT failure here returns only from this helper, not from the calling test.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ProgramFolders, PerUserFolderFollowsXdgAndPortableMode) {
    QTemporaryDir dir;
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/cfg")).toLocal8Bit());
    // GetAppDataFolder creates the folder, as the stat below shows, and returns it with a trailing
    // slash.
    const QString folder = ProgramFolders::GetAppDataFolder(false, QStringLiteral("/opt/prog"));
    EXPECT_EQ(folder, dir.path() + QStringLiteral("/cfg/ambrelon/"));
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + QStringLiteral("/cfg/ambrelon")).toLocal8Bit().constData(), &st), 0);
    // Only the permission bits are compared: owner-only access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ProgramFolders::GetDefaultSettingsFile(false, QString()),
              folder + QStringLiteral("ambrelon.ini"));
    // Portable: the program folder, and nothing is created for the user.
    QDir(dir.path() + QStringLiteral("/cfg")).removeRecursively();
    // In portable mode the program folder is returned with a trailing slash, and the removed cfg
    // folder is not made again.
    EXPECT_EQ(ProgramFolders::GetAppDataFolder(true, dir.path()), dir.path() + u'/');
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/cfg")));
    // A configuration home that cannot be created gives an empty folder.
    Write(dir.path() + QStringLiteral("/file"), "x");
    // cfg under a regular file cannot be created, so the call yields an empty folder.
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/file/cfg")).toLocal8Bit());
    EXPECT_TRUE(ProgramFolders::GetAppDataFolder(false, QString()).isEmpty());
    qputenv("XDG_CONFIG_HOME", oldXdg);
    // An empty old value is unset, since an empty variable and an absent one cannot be told apart
    // here.
    if (oldXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

// The per-user folder is named for reading and made only for a file written into it: the window's saved
// configuration makes it (mode 0700), a file saved elsewhere does not.
TEST(ProgramFolders, PerUserFolderIsMadeOnlyForAFileWrittenIntoIt) {
    QTemporaryDir dir;
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const QString base = dir.path() + QStringLiteral("/cfg");
    qputenv("XDG_CONFIG_HOME", base.toLocal8Bit());
    const QString folder = base + QStringLiteral("/ambrelon/");
    // AppDataFolderPath only names the folder, and the default settings and selection files sit in
    // it.
    EXPECT_EQ(ProgramFolders::AppDataFolderPath(false, QString()), folder);
    EXPECT_EQ(ProgramFolders::GetDefaultSettingsFile(false, QString()),
              folder + QStringLiteral("ambrelon.ini"));
    EXPECT_EQ(ProgramFolders::GetDefaultSelectionFile(false, QString()),
              folder + QStringLiteral("ambrelon.ams"));
    // Preparing for a file outside the per-user folder succeeds without making cfg.
    EXPECT_TRUE(ProgramFolders::MakeAppDataFolderFor(dir.path() + QStringLiteral("/elsewhere.ini"), false,
                                                     QString()));
    EXPECT_FALSE(QFileInfo::exists(base));

    bool suppress = false;
    CAmbrelonDoc doc(&suppress, CAmListingPhases());
    doc.m_config.m_strPathName = ProgramFolders::GetDefaultSettingsFile(false, QString());
    QString error;
    // Saving the configuration to the default settings path is what creates the folder with mode
    // 0700.
    EXPECT_TRUE(doc.DoFileSave(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("ambrelon.ini")));
    struct stat st {};
    ASSERT_EQ(stat(folder.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    qputenv("XDG_CONFIG_HOME", oldXdg);
    if (oldXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

TEST(ProgramFolders, LanguageNamesArePlainNames) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"English", true}, {"Deutsch (Schweiz)", true}, {".hidden", true}, {"", false},   {".", false},
        {"..", false},     {"../../etc/passwd", false}, {"/etc/x", false}, {"a/b", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramFolders::IsPlainName(QString::fromUtf8(c.name)), c.plain);
        const QString path =
            ProgramFolders::LanguageFilePath(QStringLiteral("/opt/ambrelon"), QString::fromUtf8(c.name));
        EXPECT_EQ(path.isEmpty(), !c.plain);
        if (c.plain) {
            // A plain name resolves to a file directly inside the program folder.
            EXPECT_EQ(QFileInfo(path).path(), QStringLiteral("/opt/ambrelon"));
        }
    }
}

// Portable=1 turns on local temp unless UseLocalTemp=0. Only the value 1 counts as portable, so
// Portable=2 sets neither flag. An empty file and a missing file leave both false.
TEST(ProgramIni, PortableAndLocalTemp) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ambrelon.ini"));
    const struct {
        const char* text;
        bool portable, localTemp;
    } cases[] = {
        {"[Settings]\r\nPortable=1\r\n", true, true},
        {"[Settings]\r\nPortable=1\r\nUseLocalTemp=0\r\n", true, false},
        {"[Settings]\r\nPortable=2\r\n", false, false},
        {"[Settings]\r\nUseLocalTemp=1\r\n", false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each ini starts with a UTF-8 byte order mark and uses CRLF line ends, which the reader
        // must accept.
        Write(ini, QByteArray("\xEF\xBB\xBF") + c.text);
        CAmbrelonApp app(std::make_shared<CAmCmdLineInfo>(), true);
        app.ReadProgramIni(ini);
        EXPECT_EQ(app.m_bPortable, c.portable);
        EXPECT_EQ(app.m_bUseLocalTemp, c.localTemp);
    }
    CAmbrelonApp app(std::make_shared<CAmCmdLineInfo>(), true);
    app.ReadProgramIni(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_FALSE(app.m_bPortable);
    EXPECT_FALSE(app.m_bUseLocalTemp);
}

// Discarded output leaves only the old file, with no hidden side file left behind. Committed
// output replaces it, and a single file remains.
TEST(StagedFile, CommitReplacesDiscardKeepsTheOldListing) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("listing.csv"));
    Write(target, "old");
    CAmStagedFile output;
    ASSERT_TRUE(output.Begin(target, CAmStagedFile::Mode::FollowLinks));
    EXPECT_EQ(output.Target(), target);
    // Output is written through the raw descriptor that Begin opened.
    ASSERT_EQ(write(output.Descriptor(), "half", 4), 4);
    output.Discard();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("listing.csv")});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    f.close();

    ASSERT_TRUE(output.Begin(target, CAmStagedFile::Mode::FollowLinks));
    ASSERT_EQ(write(output.Descriptor(), "new", 3), 3);
    ASSERT_TRUE(output.Commit());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Begin fails when the target is a folder or its parent folder does not exist.
    EXPECT_FALSE(output.Begin(dir.path(), CAmStagedFile::Mode::FollowLinks)); // a folder
    EXPECT_FALSE(output.Begin(dir.filePath(QStringLiteral("no/such.csv")), CAmStagedFile::Mode::FollowLinks));
}

} // namespace
