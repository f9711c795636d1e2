// Listings in each folder of a command-line run, when something goes wrong in one folder: a folder whose
// listing fails after it was begun is a problem of the run, the end-of-file mark counts only where no
// attribute is kept (and a CSV reader sees it as one blank row), and each problem is printed once.
#include "platform/ListingMark.h"
#include "tests/app/app_e2e_helpers.h"
#include "tests/support/test_mount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Text, a listing in each folder named _thisdir, nothing in it that changes from run to run.
QStringList TextArguments(const QString& tree, const QString& output) {
    QStringList args = {QStringLiteral("-l"), tree, output};
    for (const char* option : {"1411=1", "1426=1", "1215=0", "1519=0"})
        args << QStringLiteral("-c") << QString::fromLatin1(option);
    return args;
}

// Gives the runner's home and everything in it to nobody, who then runs the program; false when the
// machine cannot.
bool GiveToNobody(const ProgramRunner& runner) {
    return geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() &&
           QProcess::execute(QStringLiteral("chown"),
                             {QStringLiteral("-R"), QStringLiteral("65534:65534"), runner.Home()}) == 0;
}

ProgramResult RunAsNobody(const ProgramRunner& runner, const QStringList& args) {
    ProgramResult result;
    QProcess process;
    process.setProcessEnvironment(runner.Environment());
    process.setWorkingDirectory(runner.Home());
    process.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                  QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), runner.Program()} +
                      args);
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

int Occurrences(const QByteArray& text, const QByteArray& part) {
    return static_cast<int>(text.count(part));
}

} // namespace

// A folder whose listing is refused or fails (another user's marked listing in a sticky folder, which is
// not overwritten; a full file system) is a problem of the run: the run ends with status 0, the other
// listings and the main listing are written, the folder is named under the problems, and nothing is left
// beside its listing.
TEST(PerFolderProblems, AFolderWhoseListingFailsIsAProblemOfTheRun) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the folders are made by root and listed by another user";
    struct Case {
        const char* name;
        // Makes the folder at path; false when the machine cannot.
        std::function<bool(const QString& path, std::unique_ptr<CTestMount>& mount)> make;
        const char* reason; // null: refused, as another user's file
    };
    const Case cases[] = {
        {"sticky folder holding root's listing",
         [](const QString& path, std::unique_ptr<CTestMount>&) {
             const QByteArray folder = path.toLocal8Bit();
             const QByteArray file = (path + QStringLiteral("/_thisdir.txt")).toLocal8Bit();
             WriteFile(path + QStringLiteral("/_thisdir.txt"), "root's listing\r\n");
             return chown(folder.constData(), 0, 0) == 0 && chmod(folder.constData(), 01777) == 0 &&
                    chown(file.constData(), 0, 0) == 0 && chmod(file.constData(), 0644) == 0 &&
                    setxattr(file.constData(), ListingMarkAttribute(), "1", 1, 0) == 0;
         },
         nullptr},
        {"full file system",
         [](const QString& path, std::unique_ptr<CTestMount>& mount) {
             mount = std::make_unique<CTestMount>(path, "tmpfs", "size=64k,mode=0755,uid=65534,gid=65534");
             if (!mount->mounted)
                 return false;
             const QByteArray filler = (path + QStringLiteral("/filler.dat")).toLocal8Bit();
             const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             const QByteArray block(4096, 'x');
             while (fd >= 0 && write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
             }
             const bool full = errno == ENOSPC;
             if (fd >= 0)
                 close(fd);
             return full;
         },
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRunner runner;
        const QString tree = runner.Home() + QStringLiteral("/tree");
        const QString output = runner.Home() + QStringLiteral("/main.txt");
        WriteFile(tree + QStringLiteral("/top.txt"), "1");
        WriteFile(tree + QStringLiteral("/open/a.txt"), "22");
        const QString folder = tree + QStringLiteral("/trouble");
        QDir().mkpath(folder);
        if (!GiveToNobody(runner))
            GTEST_SKIP() << "root, setpriv and chown are needed to run the program as another user";
        std::unique_ptr<CTestMount> mount;
        if (!c.make(folder, mount)) {
            std::cout << "[  SKIPPED ] " << c.name << " cannot be made here: " << strerror(errno) << "\n";
            continue;
        }
        WriteFile(folder + QStringLiteral("/b.txt"), QByteArray());
        const QByteArray before = ReadFile(folder + QStringLiteral("/_thisdir.txt"));
        const ProgramResult r = RunAsNobody(runner, TextArguments(tree, output));

        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray listing = "\"" + folder.toUtf8() + "/_thisdir.txt\"";
        const QByteArray problem = c.reason ? listing + ": " + QByteArray(c.reason) + "\n"
                                            : "Not overwritten: " + listing + " belongs to another user\n";
        const qsizetype heading = r.err.indexOf("ambrelon: the listing was written, with these problems:\n");
        EXPECT_GE(heading, 0) << r.err.toStdString();
        EXPECT_GT(r.err.indexOf(problem, heading), heading) << r.err.toStdString();
        EXPECT_EQ(Occurrences(r.err, problem), 1) << r.err.toStdString();
        EXPECT_EQ(ReadFile(folder + QStringLiteral("/_thisdir.txt")), before);
        EXPECT_EQ(
            FilesNamedBelow(tree, QStringLiteral("_thisdir.txt")),
            QStringList({QStringLiteral("_thisdir.txt"), QStringLiteral("open/_thisdir.txt")}) +
                (before.isEmpty() ? QStringList() : QStringList{QStringLiteral("trouble/_thisdir.txt")}));
        EXPECT_EQ(FilesNamedBelow(tree, QStringLiteral("._thisdir*")), QStringList());
        const QByteArray main = ReadFile(output);
        for (const char* name : {"top.txt", "a.txt", "b.txt"})
            EXPECT_TRUE(main.contains(name)) << name << "\n" << main.toStdString();
    }
}

// Where the file system keeps user extended attributes, a listing of ours carries the attribute: a user's
// file that merely ends like a mark (a copy of a listing, an edited one) is not overwritten.
TEST(PerFolderProblems, AUsersFileEndingLikeTheMarkIsKeptWhereAttributesAreKept) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/one.dat"), "1");
    if (setxattr((tree + QStringLiteral("/one.dat")).toLocal8Bit().constData(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "the test folder keeps no user extended attributes";
    const struct {
        const char* option;
        const char* extension;
        ListingMarkForm form;
    } types[] = {
        {"1411=1", ".txt", ListingMarkForm::Blanks},
        {"1414=1", ".csv", ListingMarkForm::Blanks},
        {"1414=1", ".csv", ListingMarkForm::QuotedBlanks},
        {"1413=1", ".html", ListingMarkForm::Comment},
    };
    for (const auto& type : types) {
        SCOPED_TRACE(type.option);
        const QString listing = tree + QStringLiteral("/_thisdir") + QString::fromLatin1(type.extension);
        const QByteArray users =
            "KEEP-ME\r\n" + ListingMarkText(type.form).replace(u'\n', QStringLiteral("\r\n")).toLatin1();
        WriteFile(listing, users);
        const ProgramResult r =
            runner.Run({QStringLiteral("-l"), tree,
                        runner.Home() + QStringLiteral("/main") + QString::fromLatin1(type.extension),
                        QStringLiteral("-c"), QStringLiteral("1426=1"), QStringLiteral("-c"),
                        QString::fromLatin1(type.option)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Not overwritten: \"" + listing.toUtf8() + "\"")) << r.err.toStdString();
        EXPECT_EQ(ReadFile(listing), users);
        QFile::remove(listing);
    }
}

// Where the listing carries its mark in itself, a CSV reader of the listing's separator sees the mark as
// one row of one blank field; the next run takes the file for a listing of ours and replaces it.
TEST(PerFolderProblems, TheCsvMarkIsOneBlankRowWhateverTheSeparator) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a ramfs needs root";
    ProgramRunner runner;
    const CTestMount ramfs(runner.Home() + QStringLiteral("/ramfs"), "ramfs", nullptr);
    if (!ramfs.mounted)
        GTEST_SKIP() << "ramfs cannot be mounted here: " << strerror(errno);
    const QString root = QString::fromLocal8Bit(ramfs.path);
    WriteFile(root + QStringLiteral("/probe"), "x");
    if (setxattr((root + QStringLiteral("/probe")).toLocal8Bit().constData(), "user.probe", "1", 1, 0) == 0)
        GTEST_SKIP() << "this ramfs keeps user extended attributes";
    const struct {
        const char* name;
        QStringList options;
        const char* separator;
    } cases[] = {
        {"comma", {QStringLiteral("1424=,")}, ","},
        {"semicolon", {QStringLiteral("1424=;")}, ";"},
        {"tab", {QStringLiteral("1459=1")}, "\t"},
        {"space", {QStringLiteral("1424= ")}, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tree = root + u'/' + QString::fromLatin1(c.name);
        WriteFile(tree + QStringLiteral("/a file.dat"), "1");
        WriteFile(tree + QStringLiteral("/b.dat"), "22");
        QStringList args = {QStringLiteral("-l"),
                            tree,
                            runner.Home() + QStringLiteral("/main.csv"),
                            QStringLiteral("-c"),
                            QStringLiteral("1414=1"),
                            QStringLiteral("-c"),
                            QStringLiteral("1426=1")};
        for (const QString& option : c.options)
            args << QStringLiteral("-c") << option;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const ProgramResult r = runner.Run(args);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("Not overwritten")) << r.err.toStdString();
        }
        const QByteArray lastRow =
            RunTool(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import csv, json, sys\n"
                                    "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                    "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
                                    "print(json.dumps([field.strip() for field in rows[-1]]))\n"
                                    "print(any('b.dat' in field for row in rows for field in row))\n"),
                     tree + QStringLiteral("/_thisdir.csv"), QString::fromLatin1(c.separator)});
        EXPECT_EQ(lastRow, "[\"\"]\nTrue\n");
    }
}

// A problem is printed once on standard error: a folder's listing not overwritten is named only under the
// problems of the run; a refused connection string only with the run's failure.
TEST(PerFolderProblems, EachProblemIsPrintedOnce) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/a.txt"), "1");
    WriteFile(tree + QStringLiteral("/user/_thisdir.txt"), "KEEP-ME\r\n");
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray problem;
    } cases[] = {
        {"a listing not overwritten", TextArguments(tree, runner.Home() + QStringLiteral("/main.txt")), 0,
         "Not overwritten: \"" + tree.toUtf8() +
             "/user/_thisdir.txt\" exists and is not a listing written by this program\n"},
        {"a refused connection string",
         {QStringLiteral("-c"), QStringLiteral("1585=1"), QStringLiteral("-c"),
          QStringLiteral("1587=DRIVER=") + runner.Home() + QStringLiteral("/evil.so"), QStringLiteral("-l"),
          tree, QStringLiteral("t")},
         3,
         "Refused connection string: the driver is given as a library path.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = runner.Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(Occurrences(r.err, c.problem), 1) << r.err.toStdString();
    }
}
