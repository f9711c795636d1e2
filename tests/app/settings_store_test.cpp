#include "app/core/CmdLineInfo.h"
#include "app/core/SettingsCache.h"
#include "app/core/SettingsStore.h"
#include "platform/UnicodeTextFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <limits>
#include <sys/stat.h>

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Utf16Le(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder(text);
}

TEST(SettingsStore, ReadsEveryEncodingTheSameWay) {
    QTemporaryDir dir;
    const QString text = QStringLiteral("[Settings]\r\n1420=T\u00e9st=x\r\n[Other]\r\n1420=later\r\n"
                                        "Language=Fran\u00e7ais\r\nnoequals\r\n\r\n 1410 = *.txt \r\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"utf8bom.ini", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16bom.ini", QByteArray("\xFF\xFE") + Utf16Le(text)},
        {"utf16plain.ini", Utf16Le(text)},
        {"utf8plain.ini", text.toUtf8()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        WriteBytes(path, f.bytes);
        CAmSettingsStore store;
        ASSERT_TRUE(store.LoadKeyValueFile(path));
        EXPECT_EQ(store.GetStringSetting(QStringLiteral("1420")), QStringLiteral("later")); // later line wins
        EXPECT_EQ(store.GetStringSetting(QStringLiteral("Language")), QStringLiteral("Fran\u00e7ais"));
        EXPECT_EQ(store.GetStringSetting(QStringLiteral(" 1410 ")), QStringLiteral(" *.txt ")); // untrimmed
        EXPECT_FALSE(store.HasSetting(QStringLiteral("noequals")));
        EXPECT_FALSE(store.HasSetting(QStringLiteral("[Settings]")));
        EXPECT_EQ(store.Values().size(), 3);
    }
}

TEST(SettingsStore, MissingFileLoadsEmpty) {
    CAmSettingsStore store;
    store.SetValue(QStringLiteral("1"), QStringLiteral("x"));
    EXPECT_FALSE(store.LoadKeyValueFile(QStringLiteral("/nonexistent/dir/file.ini")));
    EXPECT_TRUE(store.Values().isEmpty());
}

TEST(SettingsStore, IntegerConversion) {
    const struct {
        const char* text;
        qint64 value;
        bool found;
    } cases[] = {
        {"42", 42, true},
        {"  -17abc", -17, true},
        {"+5", 5, true},
        {"abc", 0, true},
        {"", 99, false},
        {"99999999999999999999", std::numeric_limits<qint64>::max(), true},
        {"-99999999999999999999", std::numeric_limits<qint64>::min(), true},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CAmSettingsStore store;
        store.SetValue(QStringLiteral("k"), QString::fromLatin1(c.text));
        qint64 value = 0;
        EXPECT_EQ(store.GetIntSetting(QStringLiteral("k"), value, 99), c.found);
        EXPECT_EQ(value, c.value);
    }
}

TEST(SettingsStore, OverridePairsWinAndSupplyMissingKeys) {
    CAmCmdLineInfo cmd;
    cmd.Parse({QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("Window=")});
    CAmSettingsStore store;
    store.SetValue(QStringLiteral("1414"), QStringLiteral("0"));
    store.SetValue(QStringLiteral("1420"), QStringLiteral("title"));
    store.SetOverrides(&cmd);
    EXPECT_EQ(store.GetStringSetting(QStringLiteral("1414")), QStringLiteral("1"));
    EXPECT_EQ(store.GetStringSetting(QStringLiteral("1420")), QStringLiteral("title"));
    EXPECT_TRUE(store.HasSetting(QStringLiteral("Window")));
    EXPECT_TRUE(store.GetStringSetting(QStringLiteral("Window"), QStringLiteral("def")).isEmpty());
}

TEST(SettingsCache, WritesSortedUtf8WithBomAndCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.ini"));
    CAmSettingsCache cache;
    cache.SetFlushPath(path);
    for (const char* key : {"Window", "1200", "105", "Version", "1000", "Language", "\xc3\xa9t\xc3\xa9"})
        cache.SetSettingValue(QStringLiteral("Settings"), QString::fromUtf8(key), QStringLiteral("v"));
    cache.SetSettingValue(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("w"));
    ASSERT_TRUE(cache.FlushSettings());
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_TRUE(cache.FlushPath().isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[A]\r\nk=w\r\n[Settings]\r\n1000=v\r\n105=v\r\n1200=v\r\n"));
    // Python orders the keys by code point, the same ordinal order for these texts.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "t = open(sys.argv[1], 'rb').read()\n"
                        "assert t.startswith(b'\\xef\\xbb\\xbf')\n"
                        "lines = t[3:].decode('utf-8').split('\\r\\n')\n"
                        "assert lines[-1] == '' and all(lines[:-1]) and '\\n' not in ''.join(lines)\n"
                        "keys = [l.split('=')[0] for l in lines[:-1] if not l.startswith('[')][1:]\n"
                        "assert keys == sorted(keys), keys\n"),
         path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST(SettingsCache, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    // The target is a folder: the rename over it fails, and nothing else is touched.
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    CAmSettingsCache cache;
    cache.SetFlushPath(path);
    cache.SetSettingValue(QStringLiteral("Settings"), QStringLiteral("1"), QStringLiteral("2"));
    QString error;
    EXPECT_FALSE(cache.FlushSettings(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("conf.ini")}); // no temporary file left behind
    // A folder that does not exist.
    cache.SetFlushPath(dir.filePath(QStringLiteral("missing/conf.ini")));
    EXPECT_FALSE(cache.FlushSettings(&error));
}

TEST(SaveFileAtomically, ReplacesAndKeepsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    WriteBytes(path, "old");
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0640), 0);
    ASSERT_TRUE(SaveFileAtomically(path, "new"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace
