/*
 * Each case writes a bad file, runs one CSV listing with it through List and checks the exit
 * status, the message and that out.csv is absent. Cases that must load instead remove out.csv
 * afterwards, so the next case's absence check still holds. The fixture gives every run the same
 * one-file tree and a program folder, under which ProgramFile places the language files.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files named on the command line that are no language file or no configuration end the run with a
// message that names the file and why (status 3) instead of running on the defaults; a FIFO is never
// waited on.
class BadNamedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runner.UseOwnProgramFolder("Portable=0\r\n"));
        WriteFile(Path("tree/a.txt"), "a");
    }

    QString Path(const char* name) const { return m_runner.Home() + u'/' + QLatin1String(name); }
    QString ProgramFile(const char* name) const { return Path("program/") + QLatin1String(name); }

    // The given switches, such as -j or -o with their values, come before the listing's own
    // options. Run also gets 20000, and the loops read a run that waited on a FIFO from r.crashed.
    ProgramResult List(const QStringList& before) const {
        return m_runner.Run(before + QStringList{QStringLiteral("-l"), Path("tree"), Path("out.csv"),
                                                 QStringLiteral("-c"), QStringLiteral("1414=1")},
                            20000);
    }

    ProgramRunner m_runner;
};

TEST_F(BadNamedFiles, LanguagesThatCannotBeReadEndTheRun) {
    ASSERT_TRUE(QDir().mkpath(ProgramFile("Folder.lng")));
    // Opening a FIFO for reading blocks until a writer comes, so the program has to refuse it
    // before reading.
    ASSERT_EQ(mkfifo(ProgramFile("Pipe.lng").toLocal8Bit().constData(), 0600), 0);
    // A link to /dev/zero would give bytes without end; the expected reason shows it is refused as
    // not a regular file.
    ASSERT_EQ(symlink("/dev/zero", ProgramFile("Zero.lng").toLocal8Bit().constData()), 0);
    WriteFile(ProgramFile("Empty.lng"), QByteArray());
    WriteFile(ProgramFile("Random.lng"), RandomBytesWithoutEquals(3000));
    // A UTF-8 byte-order mark and one readable line: text, but still no language file.
    WriteFile(ProgramFile("Prose.lng"), "\xEF\xBB\xBFThese are notes, no translations.\r\n");
    // name is what follows -j, names the text the message must hold (the file's path, or the
    // quoted name), why the reason it must give.
    const struct {
        const char* name;
        QString names;
        const char* why;
    } cases[] = {
        {"Klingon", ProgramFile("Klingon.lng"), "There is no language file"},
        {"Empty", ProgramFile("Empty.lng"), "is no language file"},
        {"Random", ProgramFile("Random.lng"), "is no language file"},
        {"Prose", ProgramFile("Prose.lng"), "is no language file"},
        {"Folder", ProgramFile("Folder.lng"), "It is a folder."},
        {"Pipe", ProgramFile("Pipe.lng"), "It is not a regular file."},
        {"Zero", ProgramFile("Zero.lng"), "It is not a regular file."},
        {"/dev/zero", QStringLiteral("\"/dev/zero\" is no language"), "NAME.lng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -j takes the bare name; the message names the file under the program folder with ".lng"
        // added, except for "/dev/zero", which is quoted as given.
        const ProgramResult r = List({QStringLiteral("-j"), QString::fromUtf8(c.name)});
        EXPECT_FALSE(r.crashed) << "still waiting";
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.names.toUtf8())) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.why)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("out.csv")));
    }
    // The language of the program folder loads; English by its file too.
    for (const char* name : {"German", "English"}) {
        const ProgramResult r = List({QStringLiteral("-j"), QString::fromLatin1(name)});
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err.toStdString();
        // Removing the output proves it was written and clears it for the next name.
        EXPECT_TRUE(QFile::remove(Path("out.csv")));
    }
}

TEST_F(BadNamedFiles, ConfigurationsOfBinaryBytesEndTheRun) {
    // "1414=1\r\n" in UTF-16LE: 8 characters of 2 bytes each give 16. The size has to be given
    // because the bytes hold NULs, where a bare literal would end.
    const QByteArray utf16 = QByteArray("1\0"
                                        "4\0"
                                        "1\0"
                                        "4\0"
                                        "=\0"
                                        "1\0"
                                        "\r\0\n\0",
                                        16);
    const struct {
        const char* what;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"an executable", ReadFile(QStringLiteral("/bin/true")), false},
        {"NULs between settings", QByteArray("1414=1\r\n\0\0\0\0\r\n1420=x\r\n", 22), false},
        {"UTF-16LE with a NUL character", QByteArray("\xFF\xFE", 2) + utf16 + QByteArray(2, '\0'), false},
        {"a control character", "1414=1\r\n\x01\x02\x03\r\n", false},
        {"UTF-16LE without a byte-order mark", utf16, true},
        {"UTF-8 with tabs", "\xEF\xBB\xBF[Settings]\r\n1420=a\tb\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("conf.amc"), c.bytes);
        const ProgramResult r = List({QStringLiteral("-o"), Path("conf.amc")});
        // A file the program reads only has to let the listing finish.
        if (c.read) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(QFile::remove(Path("out.csv")));
            continue;
        }
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(Path("conf.amc").toUtf8())) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("It is no text file")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("out.csv")));
    }
}

} // namespace
