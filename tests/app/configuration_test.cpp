/*
 * Checks how CAmConfiguration writes its option state to a settings file and reads it back. A
 * save, load and second save must give the same state and byte-identical files. Hand-written files
 * with old keys are migrated, command-line override pairs win over the file, and a failed save
 * leaves the path, the modified flag and the old file alone. Customised builds one configuration
 * with non-default values that most tests save, and the two helpers write files with a UTF-8 byte
 * order mark and read whole files back. Further cases cover style files, portable keys, keys kept
 * from an existing file, UTF-16 input with lone surrogates, and the file mode chosen when the
 * connection string holds a password.
 */
#include "app/core/CmdLineInfo.h"
#include "app/core/Configuration.h"
#include "options/model/ColumnList.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Returns an empty array when the file cannot be opened, so comparing two unreadable files would
// pass; callers assert that the save succeeded before reading.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Prefixes the UTF-8 byte order mark so hand-written files begin the way saved ones do (see the
// startsWith check in the round trip). ASSERT_TRUE in a void helper returns only from the helper,
// not from the calling test.
void WriteText(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

// Sets options of several kinds (a radio, texts with '=' and non-ASCII characters, integers, a
// column list, a font description) plus the window and the language, so a round trip passes
// through each way a value is stored.
CAmConfiguration Customised() {
    CAmConfiguration config;
    CAmOptionState& s = config.m_state;
    s.CheckRadio(IDC_TYPE_CSV);
    // The title holds '=' and characters outside ASCII, so the reader must split each line at its
    // first '=' only and decode UTF-8.
    s.SetValue(IDC_TITLE, QStringLiteral("Disk = \u00e9t\u00e9 \u2013 listing"));
    s.SetValue(IDC_CSS_PATH, QStringLiteral("/tmp/a=b.css"));
    s.SetInt(IDC_FILE_AFTER_DATE, 946684800);
    s.SetInt(IDC_FILE_SORT1, 3);
    // Passing the list through Apply and then Format gives it the form the state itself would
    // hold, so the loaded state can compare equal.
    s.SetValue(IDC_COLUMN_LIST, ColumnList::Format(ColumnList::Apply(QStringLiteral("5,2|2,1"))));
    s.SetValue(IDC_HTML_HEADER, QStringLiteral("1|2|-16|0|0|0|400|1|0|0|0|0|0|0|0|DejaVu Sans"));
    s.SetInt(1506, 0); // "System" attribute must be clear
    config.m_strWindow = QStringLiteral("1|-1|-1|-1|-1|10|20|800|600");
    config.m_strLanguage = QStringLiteral("English");
    return config;
}

// The second save is made from the loaded object, so equal bytes show that the output depends only
// on the state read back, not on how it was set.
TEST(Configuration, SavedAndReadBackUnchanged) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.amc"));
    const QString second = dir.filePath(QStringLiteral("second.amc"));
    CAmConfiguration config = Customised();
    // With true as the second argument the saved path is adopted as m_strPathName; the style test
    // shows that false leaves it empty.
    ASSERT_TRUE(config.SaveSettings(first, true));
    EXPECT_EQ(config.m_strPathName, first);

    CAmConfiguration loaded;
    loaded.LoadSettings(first, nullptr);
    EXPECT_TRUE(loaded.m_state == config.m_state);
    EXPECT_EQ(loaded.m_strWindow, config.m_strWindow);
    EXPECT_EQ(loaded.m_strLanguage, config.m_strLanguage);
    ASSERT_TRUE(loaded.SaveSettings(second, true));
    EXPECT_EQ(ReadAll(first), ReadAll(second)); // byte-identical
    const QByteArray bytes = ReadAll(first);
    // The file opens with the byte order mark and the [Settings] section, uses CRLF line ends, and
    // key 105 comes before 1200, so the key order is fixed.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Settings]\r\n105=0\r\n1200="));
    // Both members of the radio group are written, the unchecked one as 0 and the checked one as
    // 1.
    EXPECT_TRUE(bytes.contains("\r\n1413=0\r\n1414=1\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\r\n1246=3\r\n"));
    // Version carries AM_VERSION and is followed directly by Window.
    EXPECT_TRUE(bytes.contains("\r\nVersion=" AM_VERSION "\r\nWindow="));
}

// This file has no Version key, which selects the migrations listed in the comment below.
TEST(Configuration, HandWrittenFileWithOldKeys) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.amc"));
    // No "Version": the column list is migrated; 1610/1647 with CSV give the old path layout; 1620 merges
    // into 1273; a radio value of 0 does nothing; an unknown key is ignored.
    WriteText(path,
              QStringLiteral("[Settings]\r\n1414=1\r\n1413=0\r\n1610=1\r\n1647=0\r\n1620=1\r\n1273=0\r\n"
                             "1420=\r\n1442=2,0|5,1\r\n1238=9\r\n9999=x\r\nWindow=\r\n"));
    CAmConfiguration config;
    // The window string is set beforehand so the empty "Window=" line can be shown to leave it
    // unchanged.
    config.m_strWindow = QStringLiteral("keep");
    config.LoadSettings(path, nullptr);
    const CAmOptionState& s = config.m_state;
    // 1414=1 together with 1413=0 gives output type 2.
    EXPECT_EQ(s.OutputType(), 2);
    EXPECT_EQ(s.Int(IDC_EXTENSION_SEPARATE), 0);
    EXPECT_EQ(s.Int(IDC_PATH_SEPARATE), 0);
    EXPECT_EQ(s.Int(IDC_SPLIT_PATH), 0);
    EXPECT_EQ(s.Int(IDC_END_PATH_WITH_SEPARATOR), 1);
    EXPECT_EQ(s.Int(IDC_NUMBER_SEPARATE), 1);
    EXPECT_EQ(s.Int(IDC_COL_DOC_CREATED), 1);
    EXPECT_TRUE(s.Value(IDC_TITLE).isEmpty()); // an empty text is a value too
    EXPECT_EQ(s.Int(IDC_PATH_MODE), 0);        // an index the list does not have leaves the default
    // The old list "2,0|5,1" comes out as a longer list that begins with these columns.
    EXPECT_TRUE(s.Value(IDC_COLUMN_LIST).startsWith(QStringLiteral("0,0|1,0|2,0|3,0|4,0|56,0|5,1|")));
    EXPECT_EQ(config.m_strWindow, QStringLiteral("keep")); // an empty "Window" leaves the window
    EXPECT_EQ(config.m_strPathName, path);
}

// Every drop-down list read from a file: an index it lacks (-1 too) leaves the list as it was, its last item
// is taken; a value it lacks in the state is saved as the list's default, never as -1.
TEST(Configuration, DropDownListsReadAndSaveOnlyTheirItems) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lists.amc"));
    // A default-constructed state supplies each list's starting value, which every out-of-range
    // read must leave in place.
    const CAmOptionState defaults;
    for (const OptionDef& def : OptionTable()) {
        if (def.kind != OptionKind::DropList)
            continue;
        SCOPED_TRACE(def.id);
        const int before = defaults.Int(def.id);
        // -1 and maximum + 1 lie outside the list, while maximum is its last valid index. For
        // example, with maximum 3, reading 3 gives 3, and reading -1 or 4 gives the default.
        for (const int value : {-1, def.maximum + 1, def.maximum}) {
            WriteText(path, QStringLiteral("[Settings]\r\n%1=%2\r\n").arg(def.id).arg(value));
            CAmConfiguration config;
            config.LoadSettings(path, nullptr);
            EXPECT_EQ(config.m_state.Int(def.id), value == def.maximum ? value : before) << value;
        }
        CAmConfiguration config;
        // The state is forced to -1, and the saved line must hold the default instead, so -1 never
        // reaches a file.
        config.m_state.SetInt(def.id, -1);
        ASSERT_TRUE(config.SaveSettings(path, true));
        const QByteArray line = QStringLiteral("\r\n%1=%2\r\n").arg(def.id).arg(before).toUtf8();
        EXPECT_TRUE(ReadAll(path).contains(line)) << ReadAll(path).toStdString();
    }
}

// Each row gives 1647 and 1610 with 1414=1, and the three values expected after ApplyStore. For
// example, the row {1, 1, 0, 1, 1} reads 1647=1 and 1610=1 and gives IDC_EXTENSION_SEPARATE 0,
// IDC_PATH_SEPARATE 1 and IDC_SPLIT_PATH 1.
TEST(Configuration, CsvCompatibilityLayouts) {
    const struct {
        int splitPath, old1610, ext, path, split;
    } cases[] = {{0, 0, 1, 1, 0}, {1, 0, 1, 1, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 1}};
    for (const auto& c : cases) {
        CAmSettingsStore store;
        store.SetValue(QStringLiteral("1414"), QStringLiteral("1"));
        store.SetValue(QStringLiteral("1647"), QString::number(c.splitPath));
        store.SetValue(QStringLiteral("1610"), QString::number(c.old1610));
        CAmConfiguration config;
        // ApplyStore takes the key/value store directly, so the migration is tested without
        // writing a file.
        config.ApplyStore(store);
        EXPECT_EQ(config.m_state.Int(IDC_EXTENSION_SEPARATE), c.ext);
        EXPECT_EQ(config.m_state.Int(IDC_PATH_SEPARATE), c.path);
        EXPECT_EQ(config.m_state.Int(IDC_SPLIT_PATH), c.split);
    }
}

TEST(Configuration, OverridePairsBeatTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.amc"));
    WriteText(path, QStringLiteral("[Settings]\r\n1413=1\r\n1420=From file\r\n"));
    CAmCmdLineInfo cmd;
    // The file sets 1413=1, but the override 1411=1 leaves output type 0; 1410 is absent from the
    // file and still arrives through the override.
    cmd.Parse({QStringLiteral("-c"), QStringLiteral("1411=1"), QStringLiteral("1410=*.txt")});
    CAmConfiguration config;
    config.LoadSettings(path, &cmd);
    EXPECT_EQ(config.m_state.OutputType(), 0);
    // A key that the overrides do not name keeps the file's value.
    EXPECT_EQ(config.m_state.Value(IDC_TITLE), QStringLiteral("From file"));
    EXPECT_EQ(config.m_state.Value(IDC_FILE_INCLUDE), QStringLiteral("*.txt")); // a key the file lacks
    // A missing file keeps every option and still adopts the path.
    CAmConfiguration fresh;
    fresh.LoadSettings(dir.filePath(QStringLiteral("none.amc")), nullptr);
    EXPECT_TRUE(fresh.m_state == CAmConfiguration().m_state);
    EXPECT_EQ(fresh.m_strPathName, dir.filePath(QStringLiteral("none.amc")));
}

TEST(Configuration, FailedSaveChangesNothing) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.amc"));
    CAmConfiguration config = Customised();
    ASSERT_TRUE(config.SaveSettings(good, true));
    const QByteArray before = ReadAll(good);
    // Set beforehand so the failed save can be shown to leave the flag set.
    config.m_bModified = true;
    QString error;
    // The parent folder does not exist, so the write fails and must fill the error text.
    EXPECT_FALSE(config.SaveSettings(dir.filePath(QStringLiteral("missing/x.amc")), true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(config.m_strPathName, good);
    EXPECT_TRUE(config.m_bModified);
    // A target that cannot be replaced keeps what it was.
    const QString folder = dir.filePath(QStringLiteral("folder.amc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The target is a directory, which the save must not replace.
    EXPECT_FALSE(config.SaveSettings(folder, true, &error));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Neither failure touched the file saved earlier.
    EXPECT_EQ(ReadAll(good), before);
}

TEST(Configuration, HtmlStyleAndPortableKeys) {
    QTemporaryDir dir;
    CAmConfiguration config = Customised();
    const QString style = dir.filePath(QStringLiteral("s.AMH"));
    // Saved with false, the style file keeps the HTML header and the CSS path, omits 1414 and
    // Version, and does not become the document's path.
    ASSERT_TRUE(config.SaveSettings(style, false));
    const QByteArray bytes = ReadAll(style);
    EXPECT_TRUE(bytes.contains("\r\n1200=1|2|-16|"));
    EXPECT_TRUE(bytes.contains("\r\n1422=/tmp/a=b.css\r\n"));
    EXPECT_FALSE(bytes.contains("1414="));
    EXPECT_FALSE(bytes.contains("Version="));
    EXPECT_EQ(config.m_strPathName, QString()); // a style never becomes the document's path
    // Loading a style also leaves m_strPathName empty.
    config.LoadSettings(style, nullptr);
    EXPECT_EQ(config.m_strPathName, QString());

    // In portable mode, the ini file in the program folder gets Portable=1 and UseLocalTemp=0.
    config.m_bPortable = true;
    config.m_strProgramFolder = dir.path();
    const QString ini = dir.filePath(QStringLiteral("ambrelon.ini"));
    ASSERT_TRUE(config.SaveSettings(ini, true));
    EXPECT_TRUE(ReadAll(ini).contains("\r\nPortable=1\r\n"));
    EXPECT_TRUE(ReadAll(ini).contains("\r\nUseLocalTemp=0\r\n"));
    config.m_bUseLocalTemp = true;
    ASSERT_TRUE(config.SaveSettings(ini, true));
    // With m_bUseLocalTemp set, the UseLocalTemp key is left out entirely.
    EXPECT_FALSE(ReadAll(ini).contains("UseLocalTemp"));
    ASSERT_TRUE(config.SaveSettings(dir.filePath(QStringLiteral("other.amc")), true));
    // A configuration saved elsewhere never carries Portable, even in portable mode.
    EXPECT_FALSE(ReadAll(dir.filePath(QStringLiteral("other.amc"))).contains("Portable"));
}

// Saving over a configuration keeps the keys the program does not own (the program folder's addresses);
// its own keys, old control ids included, are written anew.
TEST(Configuration, SavingKeepsKeysTheProgramDoesNotOwn) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ambrelon.ini"));
    // The address keys must survive, while 1999, the old Version and German belong to the program
    // and are rewritten or dropped.
    WriteText(ini,
              QStringLiteral("[Settings]\r\nPortable=1\r\nUpdateCheckAddress=https://updates.example.org/\r\n"
                             "DownloadPage=https://example.org/download/\r\nHomePage=https://example.org/\r\n"
                             "1999=55\r\nVersion=0.1\r\nLanguage=German\r\n"));
    for (const bool portable : {true, false}) {
        SCOPED_TRACE(portable);
        CAmConfiguration config = Customised();
        config.m_bPortable = portable;
        config.m_strProgramFolder = dir.path();
        ASSERT_TRUE(config.SaveSettings(ini, true));
        ASSERT_TRUE(config.SaveSettings(ini, true)); // and once more: nothing doubles
        const QByteArray bytes = ReadAll(ini);
        EXPECT_EQ(bytes.count("UpdateCheckAddress=https://updates.example.org/\r\n"), 1)
            << bytes.toStdString();
        EXPECT_EQ(bytes.count("DownloadPage=https://example.org/download/\r\n"), 1);
        EXPECT_EQ(bytes.count("HomePage=https://example.org/\r\n"), 1);
        EXPECT_FALSE(bytes.contains("1999=55"));
        EXPECT_FALSE(bytes.contains("Version=0.1"));
        EXPECT_TRUE(bytes.contains("\r\nLanguage=English\r\n"));
        // Portable stays in the file only when the configuration is portable.
        EXPECT_EQ(bytes.contains("\r\nPortable=1\r\n"), portable);
    }
}

// A UTF-16 file whose keys differ only in lone surrogates: saved as UTF-8 they would be one key written
// twice. They read as U+FFFD, as a UTF-8 file's invalid bytes do, so the file saves with the key once and
// reads back as saved.
TEST(Configuration, Utf16KeysWithLoneSurrogatesSaveOnceAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("surrogates.amc"));
    // The two keys differ only in their lone high surrogates, and the title ends in a lone low
    // surrogate.
    const char16_t text[] = u"[Settings]\r\n\xD800Key=first\r\n\xD801Key=second\r\n1420=T\xDC80\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // FF FE marks the text as UTF-16 little-endian; subtracting one char16_t drops the array's
        // terminating null.
        f.write(QByteArray("\xFF\xFE") +
                QByteArray(reinterpret_cast<const char*>(text), qsizetype(sizeof(text) - sizeof(char16_t))));
    }
    CAmConfiguration config;
    ASSERT_TRUE(config.LoadSettings(path, nullptr));
    EXPECT_EQ(config.m_state.Value(IDC_TITLE), QStringLiteral("T\uFFFD"));
    ASSERT_TRUE(config.SaveSettings(path, true));
    const QByteArray saved = ReadAll(path);
    EXPECT_EQ(saved.count("\xEF\xBF\xBDKey="), 1) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\r\n\xEF\xBF\xBDKey=second\r\n"));

    CAmConfiguration again;
    ASSERT_TRUE(again.LoadSettings(path, nullptr));
    // SettingsText must produce exactly the bytes that SaveSettings wrote for the same path.
    EXPECT_EQ(again.SettingsText(path, true), saved);
}

} // namespace

TEST(Configuration, AConnectionStringWithAPasswordIsReadableByItsOwnerOnly) {
    QTemporaryDir dir;
    // With umask 022 a new file gets 0644, so any 0600 result comes from the program; the old mask
    // is restored at the end.
    const mode_t mask = umask(022);
    const struct {
        const char* connection;
        bool existed; // an existing 0644 file is replaced
        int mode;
    } cases[] = {
        {"DSN=files", false, 0644},
        {"DSN=files;UID=me;PWD=secret", false, 0600},
        {"ODBC;DSN=files;pwd = secret", true, 0600},
        {"DRIVER=SQLite3;Database=/tmp/x.db;Password=s", true, 0600},
        {"DSN=PWDLESS;UID=pwd", true, 0644},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        const QString path = dir.filePath(QStringLiteral("c%1.amc").arg(++n));
        // The existing file is first set to 0644 so that the saved file's mode can be seen to
        // change.
        if (c.existed) {
            WriteText(path, QStringLiteral("[Ambrelon]\r\n"));
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        CAmConfiguration config = Customised();
        config.m_state.SetValue(IDC_CONNECTION_STRING, QString::fromLatin1(c.connection));
        ASSERT_TRUE(config.SaveSettings(path, true));
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode_t(c.mode));
    }
    umask(mask);
}
