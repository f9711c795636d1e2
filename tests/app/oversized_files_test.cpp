#include "app/core/CmdLineInfo.h"
#include "app/core/CommandLineRun.h"
#include "app/core/Language.h"
#include "app/core/LanguageFile.h"
#include "app/core/ProgramFolders.h"
#include "app/core/SettingsStore.h"
#include "app/window/AmbrelonApp.h"
#include "model/Globals.h"
#include "options/model/SelectionFile.h"
#include "platform/UnicodeTextFile.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

// Configuration, selection and language files hold a few kilobytes; one of more than 4 MiB is refused
// before it is read, with a message that names it and the limit; one of exactly 4 MiB is read.

namespace {

// A file of exactly size bytes: its text, then a line of filler that no reader takes for an entry.
void WriteSized(const QString& path, const QByteArray& text, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.write(QByteArray(size - text.size(), '#'));
}

struct Kind {
    const char* name;
    const char* file;
    QByteArray text;
    // Reads the file as the program does; true when its entry was found, else false with why set.
    std::function<bool(const QString& path, QString* why)> read;
};

TEST(OversizedFiles, EachKindIsReadUpToTheLimitAndRefusedAboveIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Kind kinds[] = {
        {"configuration", "big.amc", "[Settings]\r\n1420=Title\r\n",
         [](const QString& path, QString* why) {
             CAmSettingsStore store;
             return store.LoadKeyValueFile(path, why) &&
                    store.GetStringSetting(QStringLiteral("1420")) == QStringLiteral("Title");
         }},
        // Its lines end at the first empty one: the filler is never taken for a path.
        {"selection", "big.ams", "3|" + dir.path().toUtf8() + "\n\n",
         [&dir](const QString& path, QString* why) {
             SelectionMap map;
             QStringList problems;
             const bool loaded = SelectionFile::Load(path, map, nullptr, nullptr, &problems) ==
                                 SelectionFile::LoadResult::Loaded;
             *why = problems.join(u' ');
             return loaded && map.contains(dir.path());
         }},
        {"language", "Big.lng",
         "\xEF\xBB\xBFSize=Gr\xC3\xB6\xC3\x9F"
         "e\r\n",
         [](const QString& path, QString* why) {
             LanguageFile::Map map;
             return LanguageFile::Load(path, map, why) &&
                    map.value(QStringLiteral("Size")) == QStringLiteral("Größe");
         }},
    };
    for (const Kind& kind : kinds) {
        for (const qint64 size : {kMaxProgramFileSize, kMaxProgramFileSize + 1}) {
            SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(size) + " bytes");
            const QString path = dir.filePath(QLatin1String(kind.file));
            WriteSized(path, kind.text, size);
            QString why;
            const bool read = kind.read(path, &why);
            EXPECT_EQ(read, size <= kMaxProgramFileSize) << why.toStdString();
            if (!read) {
                EXPECT_EQ(why, QStringLiteral("It is larger than 4 MiB, the limit for this kind of file."));
            }
        }
    }
}

// From the command line: the run ends with status 3 and a message naming the file and the limit, and
// writes no listing.
TEST(OversizedFiles, ACommandLineRunEndsWithStatusThree) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    const QString out = home + QStringLiteral("/out.csv");
    const QString userConfig = home + QStringLiteral("/.config/ambrelon/ambrelon.ini");
    const struct {
        const char* what;
        QString file;
        QByteArray text;
        QStringList args;
    } cases[] = {
        {"a configuration named with -o",
         home + QStringLiteral("/big.amc"),
         "1414=1\r\n",
         {QStringLiteral("-o"), home + QStringLiteral("/big.amc"), QStringLiteral("-l"),
          home + QStringLiteral("/tree"), out}},
        {"the user's configuration",
         userConfig,
         "1414=1\r\n",
         {QStringLiteral("-l"), home + QStringLiteral("/tree"), out}},
        {"a selection file",
         home + QStringLiteral("/big.ams"),
         "3|" + home.toUtf8() + "/tree\n\n",
         {QStringLiteral("-l"), home + QStringLiteral("/big.ams"), out, QStringLiteral("-c"),
          QStringLiteral("1414=1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.file, QByteArray());
        WriteSized(c.file, c.text, kMaxProgramFileSize + 1);
        const ProgramResult r = runner.Run(c.args);
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.file.toUtf8())) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("larger than 4 MiB")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        // The same file at the limit is read and the listing written.
        WriteSized(c.file, c.text, kMaxProgramFileSize);
        const ProgramResult fits = runner.Run(c.args);
        EXPECT_EQ(fits.exitCode, 0) << fits.err.toStdString();
        EXPECT_TRUE(ReadFile(out).contains("a.txt"));
        QFile::remove(out);
        QFile::remove(c.file);
    }
}

// The files of the program folder, its ini and a language named with -j, end a command-line run too (in
// this process, with a program folder of its own).
TEST(OversizedFiles, ProgramFolderFilesEndACommandLineRun) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const QString saved = Globals().m_strProgramFolder;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const struct {
        const char* what;
        const char* file;
        QByteArray text;
        QStringList language;
    } cases[] = {
        {"the program's ini", "ambrelon.ini", "Portable=0\r\n", {}},
        {"a language named with -j",
         "Big.lng",
         "\xEF\xBB\xBFSize=Gr\r\n",
         {QStringLiteral("-j"), QStringLiteral("Big")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
        const QString folder = dir.path() + QStringLiteral("/program");
        WriteFile(folder + u'/' + ProgramFolders::MarkerFileName(), QByteArray());
        const QString file = folder + u'/' + QLatin1String(c.file);
        WriteSized(file, c.text, kMaxProgramFileSize + 1);
        WriteFile(dir.path() + QStringLiteral("/tree/a.txt"), "a");
        auto cmdLine = std::make_shared<CAmCmdLineInfo>();
        cmdLine->Parse(c.language + QStringList{QStringLiteral("-l"), dir.path() + QStringLiteral("/tree"),
                                                dir.path() + QStringLiteral("/out.csv")});
        CAmbrelonApp program(cmdLine, /*headless=*/true);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(program.InitInstance(folder));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(program.ExitCode(), EXIT_FAILED);
        EXPECT_NE(message.find(file.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("larger than 4 MiB"), std::string::npos) << message;
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/out.csv")));
    }
    Globals().m_strProgramFolder = saved;
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

} // namespace
