// Listings in each folder of a command-line run: written as before when the run is left alone, and at any
// moment of a stopped run each one is the earlier listing or the complete new one, with nothing beside it.
#include "platform/ListingMark.h"
#include "platform/OwnNames.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QString kListing = QStringLiteral("_thisdir.txt");

// Text, auto column widths, a listing in each folder; nothing in it that changes from run to run (no
// dates, no program line) and the folder rows show their own names only.
QStringList Arguments(const QString& tree, const QString& output) {
    QStringList args = {QStringLiteral("-l"), tree, output};
    for (const char* option : {"1411=1", "1426=1", "1520=1", "1215=0", "1238=4", "1519=0"})
        args << QStringLiteral("-c") << QString::fromLatin1(option);
    return args;
}

// The listing files of every folder below root, by path.
std::map<QString, QByteArray> Listings(const QString& root) {
    std::map<QString, QByteArray> listings;
    QDirIterator it(root, {kListing}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        listings[path] = ReadFile(path);
    }
    return listings;
}

// Hidden files that a listing in a folder was written to.
QStringList HiddenLeftovers(const QString& root) {
    QStringList found;
    QDirIterator it(root, {QStringLiteral("._thisdir.txt-*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// The listings of a run left alone are those the program wrote before they were staged (reviewed file):
// the widths measured over the whole run reach each folder's listing.
TEST(PerFolderListings, ARunLeftAloneWritesTheReviewedListings) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    const std::vector<std::pair<QString, std::vector<std::pair<QString, int>>>> folders = {
        {QString(), {{QStringLiteral("top.txt"), 5}}},
        {QStringLiteral("short"), {{QStringLiteral("x.dat"), 0}, {QStringLiteral("y.dat"), 12345}}},
        {QStringLiteral("a much longer folder name"),
         {{QStringLiteral("one.txt"), 1}, {QStringLiteral("a file with a long name.data"), 987654}}},
        {QStringLiteral("a much longer folder name/deeper"), {{QStringLiteral("z"), 42}}},
        {QStringLiteral("Übersicht"), {{QStringLiteral("日本語.txt"), 300}, {QStringLiteral("ä.csv"), 7}}},
        {QStringLiteral("empty"), {}},
    };
    for (const auto& [folder, files] : folders) {
        QDir().mkpath(tree + u'/' + folder);
        for (const auto& [name, size] : files)
            WriteFile(tree + u'/' + folder + u'/' + name, QByteArray(size, 'x'));
    }
    const ProgramResult r = runner.Run(Arguments(tree, runner.Home() + QStringLiteral("/main.txt")));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QByteArray all;
    for (const auto& folder : folders) {
        all += "== " + folder.first.toUtf8() + " ==\n";
        all += ReadFile(tree + u'/' + folder.first + u'/' + kListing);
    }
    EXPECT_EQ(all, ReadFile(QStringLiteral(AM_TEST_DATA "/app/per_folder_listings.txt")));
    EXPECT_EQ(HiddenLeftovers(tree), QStringList());
}

class PerFolderStopMoments : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        m_output = m_runner.Home() + QStringLiteral("/main.txt");
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 15; ++b)
                for (int f = 0; f < 8; ++f)
                    WriteFile(m_tree + QStringLiteral("/a%1/b%2/file%3.dat").arg(a).arg(b).arg(f),
                              QByteArray(f * 10 + b, 'x'));
        // The listings of an earlier run, then the listings a run left alone writes over them.
        ASSERT_EQ(m_runner.Run(Arguments(m_tree, m_output)).exitCode, 0);
        ResetToOldListings();
        QElapsedTimer timer;
        timer.start();
        const ProgramResult r = m_runner.Run(Arguments(m_tree, m_output));
        m_runMs = timer.elapsed();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        m_newListings = Listings(m_tree);
        ASSERT_EQ(m_newListings.size(), 20u * 15u + 20u + 1u);
        for (const auto& [path, bytes] : m_newListings)
            ASSERT_TRUE(bytes.contains("# Ambrelon listing")) << path.toStdString();
    }

    // Every folder's listing as an earlier run left it: other bytes of the same length, with its mark.
    void ResetToOldListings() {
        for (const auto& [path, bytes] : Listings(m_tree)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)); // in place: the mark stays
            file.write(kOldListing);
            file.close();
            char value[8];
            ASSERT_GE(getxattr(path.toUtf8().constData(), ListingMarkAttribute(), value, sizeof value), 0);
        }
    }

    static constexpr char kOldListing[] = "old listing\r\n";
    ProgramRunner m_runner;
    QString m_tree;
    QString m_output;
    std::map<QString, QByteArray> m_newListings;
    qint64 m_runMs = 0;
};

// SIGINT at moments spread over a whole run (scan, measuring pass, writing pass): the run ends stopped or
// done, every folder's listing is the earlier one or the complete new one, and none is left half-way.
TEST_F(PerFolderStopMoments, ASignalAtAnyMomentLeavesEachListingOldOrNew) {
    constexpr int kMoments = 14;
    for (int i = 0; i < kMoments; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(ResetToOldListings());
        QProcess process;
        m_runner.Start(process, Arguments(m_tree, m_output));
        ASSERT_TRUE(process.waitForStarted());
        while (process.state() != QProcess::NotRunning && !CatchesSignal(process.processId(), SIGINT))
            process.waitForFinished(0);
        QThread::usleep(static_cast<unsigned long>(m_runMs * 1000 * i / kMoments));
        SignalProgram(process, SIGINT);
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        ASSERT_TRUE(process.exitCode() == 0 || process.exitCode() == 1) << err.toStdString();
        const std::map<QString, QByteArray> listings = Listings(m_tree);
        ASSERT_EQ(listings.size(), m_newListings.size());
        int old = 0;
        QStringList broken; // neither the earlier listing nor the new one
        for (const auto& [path, bytes] : listings) {
            if (bytes == kOldListing)
                ++old;
            else if (bytes != m_newListings.at(path))
                broken << path;
        }
        EXPECT_EQ(broken.size(), 0) << broken.value(0).toStdString() << ": " << err.toStdString();
        if (process.exitCode() == 0) {
            EXPECT_EQ(old, 0);
        }
        EXPECT_EQ(HiddenLeftovers(m_tree), QStringList());
    }
}

// A folder that refuses its listing (a user who may not write it) is a problem of the run: every other
// folder's listing and the main listing are written, and the run ends as a run with problems does.
TEST(PerFolderListings, AFolderThatRefusesItsListingIsAProblemOfTheRun) {
    ProgramRunner runner;
    const QString home = runner.Home();
    const QString tree = home + QStringLiteral("/tree");
    const QString output = home + QStringLiteral("/main.txt");
    WriteFile(tree + QStringLiteral("/top.txt"), "1");
    WriteFile(tree + QStringLiteral("/open/a.txt"), "22");
    WriteFile(tree + QStringLiteral("/locked/b.txt"), "333");
    WriteFile(tree + QStringLiteral("/locked/under/c.txt"), "4444");

    // Root writes every folder: the program runs as an unprivileged user then, who owns all but the
    // locked folder's write permission.
    QStringList args = Arguments(tree, output);
    QString program = runner.Program();
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "setpriv is needed to run the program as another user";
        ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                                    {QStringLiteral("-R"), QStringLiteral("65534:65534"), home}),
                  0);
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), program} +
               args;
        program = setpriv;
    }
    const QByteArray locked = (tree + QStringLiteral("/locked")).toLocal8Bit();
    ASSERT_EQ(chmod(locked.constData(), 0555), 0);
    QProcess process;
    process.setProcessEnvironment(runner.Environment());
    process.setWorkingDirectory(home);
    process.start(program, args);
    ASSERT_TRUE(process.waitForFinished(60000));
    chmod(locked.constData(), 0755);
    const QByteArray err = process.readAllStandardError();

    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    const QByteArray problem =
        "Cannot write \"" + tree.toUtf8() + "/locked/_thisdir.txt\": Permission denied";
    EXPECT_TRUE(err.contains("ambrelon: the listing was written, with these problems:\n  " + problem + "\n"))
        << err.toStdString();
    EXPECT_EQ(FilesNamedBelow(tree, kListing),
              QStringList({kListing, QStringLiteral("locked/under/") + kListing,
                           QStringLiteral("open/") + kListing}));
    const QByteArray main = ReadFile(output);
    for (const char* name : {"top.txt", "a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(main.contains(name)) << name << "\n" << main.toStdString();
    EXPECT_EQ(HiddenLeftovers(tree), QStringList());
}

// An archive listed like a folder, and the folders within it, get no listing and cause no problem; the
// real folders get theirs.
TEST(PerFolderListings, ArchivesListedAsFoldersAreNoPlaceToWrite) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    const QString output = runner.Home() + QStringLiteral("/main.txt");
    WriteFile(tree + QStringLiteral("/sub/f.txt"), "x");
    QDir().mkpath(tree + QStringLiteral("/deeper/still"));
    const QString archive = tree + QStringLiteral("/deeper/arc.zip");
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import sys, zipfile\n"
                                                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                "    z.writestr('top.txt', '1')\n"
                                                "    z.writestr('inner/deep.txt', '22')\n"
                                                "    z.writestr('inner/more/deepest.txt', '333')\n"),
                                 archive}),
              0);
    const QByteArray archiveBytes = ReadFile(archive);
    const ProgramResult r = runner.Run(
        {QStringLiteral("-l"), tree, output, QStringLiteral("-c"), QStringLiteral("1411=1"),
         QStringLiteral("-c"), QStringLiteral("1426=1"), QStringLiteral("-c"), QStringLiteral("1518=1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QByteArray());
    const QByteArray main = ReadFile(output);
    EXPECT_TRUE(main.contains("deepest.txt")) << "the archive is listed like a folder\n"
                                              << main.toStdString();
    EXPECT_EQ(FilesNamedBelow(tree, kListing),
              QStringList({kListing, QStringLiteral("deeper/") + kListing,
                           QStringLiteral("deeper/still/") + kListing, QStringLiteral("sub/") + kListing}));
    EXPECT_EQ(ReadFile(archive), archiveBytes);
}

// On a file system without user extended attributes (ramfs) the listings carry their mark in
// themselves: a second run replaces every listing the first wrote, of every type, while a user's file
// of the listing's name is still refused. Readers of each type take the marked file as before.
TEST(PerFolderListings, ListingsOnAFileSystemWithoutAttributesAreRecognised) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a ramfs needs root";
    ProgramRunner runner;
    const QString mountPoint = runner.Home() + QStringLiteral("/ramfs");
    QDir().mkpath(mountPoint);
    const QByteArray mountPath = mountPoint.toLocal8Bit();
    if (mount("none", mountPath.constData(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "ramfs cannot be mounted here: " << strerror(errno);
    struct Unmount {
        QByteArray path;
        ~Unmount() { umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPath};
    WriteFile(mountPoint + QStringLiteral("/probe"), "x");
    if (setxattr((mountPoint + QStringLiteral("/probe")).toLocal8Bit().constData(), "user.probe", "1", 1,
                 0) == 0)
        GTEST_SKIP() << "this ramfs keeps user extended attributes";

    struct Type {
        const char* name;
        QStringList options;
        QString extension;
    };
    const Type types[] = {
        {"text", {QStringLiteral("1411=1")}, QStringLiteral(".txt")},
        {"text UTF-16", {QStringLiteral("1411=1"), QStringLiteral("1490=2")}, QStringLiteral(".txt")},
        {"CSV", {QStringLiteral("1414=1")}, QStringLiteral(".csv")},
        {"HTML", {QStringLiteral("1413=1")}, QStringLiteral(".html")},
        {"Explorer mode", {QStringLiteral("1413=1"), QStringLiteral("1685=1")}, QStringLiteral(".html")},
        {"XLSX", {QStringLiteral("1713=1")}, QStringLiteral(".xlsx")},
    };
    for (const Type& type : types) {
        SCOPED_TRACE(type.name);
        const QString tree = mountPoint + QStringLiteral("/") + QString::fromLatin1(type.name);
        const QString name = QStringLiteral("_thisdir") + type.extension;
        WriteFile(tree + QStringLiteral("/a/one.dat"), "1");
        WriteFile(tree + QStringLiteral("/b/two.dat"), "22");
        WriteFile(tree + QStringLiteral("/user/") + name, "KEEP-ME\r\n");
        QStringList args = {QStringLiteral("-l"), tree,
                            runner.Home() + QStringLiteral("/main") + type.extension, QStringLiteral("-c"),
                            QStringLiteral("1426=1")};
        for (const QString& option : type.options)
            args << QStringLiteral("-c") << option;
        const QStringList ours = {name, QStringLiteral("a/") + name, QStringLiteral("b/") + name};
        const QString refused = "Not overwritten: \"" + tree + QStringLiteral("/user/") + name + u'"';

        std::map<QString, ino_t> first;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            if (run == 2)
                WriteFile(tree + QStringLiteral("/a/fresh-file.dat"), "333");
            const ProgramResult r = runner.Run(args);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QString err = QString::fromUtf8(r.err);
            EXPECT_TRUE(err.contains(refused)) << r.err.toStdString();
            EXPECT_FALSE(
                err.contains(QStringLiteral("Not overwritten: \"") + tree + QStringLiteral("/_thisdir")))
                << r.err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("/a/_thisdir"))) << r.err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("/b/_thisdir"))) << r.err.toStdString();
            EXPECT_EQ(ReadFile(tree + QStringLiteral("/user/") + name), QByteArray("KEEP-ME\r\n"));
            EXPECT_EQ(FilesNamedBelow(tree, name), ours + QStringList{QStringLiteral("user/") + name});
            for (const QString& listing : ours) {
                struct stat st {};
                ASSERT_EQ(stat((tree + u'/' + listing).toLocal8Bit().constData(), &st), 0);
                if (run == 1)
                    first[listing] = st.st_ino;
                else
                    EXPECT_NE(st.st_ino, first[listing]) << listing.toStdString() << " is replaced";
            }
        }
        // The second run's listing of a holds the file added between the runs.
        const QString folderA = tree + QStringLiteral("/a/") + name;
        if (type.extension == QLatin1String(".xlsx")) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), folderA}), 0);
            const QByteArray listed = RunTool(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "import sys, openpyxl\n"
                     "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                     "    print(row)\n"),
                 folderA});
            // Read by a spreadsheet library where one is installed.
            if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0) {
                EXPECT_TRUE(listed.contains("fresh-file")) << listed.toStdString();
            }
        } else {
            const QByteArray bytes = ReadFile(folderA);
            const QByteArray expected = type.options.contains(QStringLiteral("1490=2"))
                                            ? QByteArray("f\0r\0e\0s\0h\0-\0f\0i\0l\0e\0", 20)
                                            : QByteArray("fresh-file");
            EXPECT_TRUE(bytes.contains(expected));
        }
    }
}

// On a file system that keeps the attribute, a listing holds no mark in itself.
TEST(PerFolderListings, ListingsWhereTheAttributeIsKeptHoldNoMark) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/one.dat"), "1");
    if (setxattr((tree + QStringLiteral("/one.dat")).toLocal8Bit().constData(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "the test folder keeps no user extended attributes";
    const std::pair<const char*, const char*> types[] = {
        {"1411=1", ".txt"}, {"1414=1", ".csv"}, {"1413=1", ".html"}, {"1713=1", ".xlsx"}};
    for (const auto& [option, extension] : types) {
        SCOPED_TRACE(option);
        const ProgramResult r = runner.Run(
            {QStringLiteral("-l"), tree,
             runner.Home() + QStringLiteral("/main") + QString::fromLatin1(extension), QStringLiteral("-c"),
             QStringLiteral("1426=1"), QStringLiteral("-c"), QString::fromLatin1(option)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray bytes =
            ReadFile(tree + QStringLiteral("/_thisdir") + QString::fromLatin1(extension));
        ASSERT_FALSE(bytes.isEmpty());
        for (const ListingMarkForm form : {ListingMarkForm::Comment, ListingMarkForm::ArchiveComment})
            EXPECT_FALSE(bytes.contains(ListingMarkText(form).trimmed().toLatin1()));
        EXPECT_FALSE(bytes.endsWith(
            ListingMarkText(ListingMarkForm::Blanks).replace(u'\n', QStringLiteral("\r\n")).toLatin1()));
    }
}

// Only the hidden files that the run removes are no rows of its listings: those of the listing in each
// folder that a killed run of this user left (nobody holds their lock). Every other file is listed: one of
// the same shape that a running writer holds, another user's (the check code is no secret), a leftover of
// another target, a user's look-alike.
TEST(PerFolderListings, OnlyTheLeftoversTheRunRemovesAreNotListed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "files of another user are made by root";
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    const CAmStagingName thisDir("_thisdir.csv");
    enum class Holder { Me, Nobody, RunningWriter };
    const struct {
        QString name;
        Holder holder;
        bool listed;
    } files[] = {
        {QStringLiteral("plain.txt"), Holder::Me, true},
        {QStringLiteral(".x.txt-backup.txt"), Holder::Me, true},
        {QStringLiteral("._thisdir.csv-KK2WAl.csv"), Holder::Me, true},
        {QString::fromStdString(thisDir.Make()), Holder::Me, false},
        {QString::fromStdString(thisDir.Make()), Holder::Nobody, true},
        {QString::fromStdString(thisDir.Make()), Holder::RunningWriter, true},
        {QString::fromStdString(CAmStagingName("report.txt").Make()), Holder::Me, true},
        {QString::fromStdString(CAmStagingName("payroll.xlsx").Make()), Holder::Nobody, true},
    };
    std::vector<int> locks;
    for (const auto& file : files) {
        const QString path = tree + QStringLiteral("/sub/") + file.name;
        WriteFile(path, "leftover or not");
        const QByteArray bytes = path.toLocal8Bit();
        if (file.holder == Holder::Nobody) {
            ASSERT_EQ(chown(bytes.constData(), 65534, 65534), 0);
        }
        if (file.holder == Holder::RunningWriter) {
            locks.push_back(open(bytes.constData(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(locks.back(), LOCK_EX | LOCK_NB), 0);
        }
    }
    const QString output = runner.Home() + QStringLiteral("/main.csv");
    const ProgramResult r =
        runner.Run({QStringLiteral("-l"), tree, output, QStringLiteral("-c"), QStringLiteral("1414=1"),
                    QStringLiteral("-c"), QStringLiteral("1426=1")});
    for (const int fd : locks)
        close(fd);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& listing : {output, tree + QStringLiteral("/sub/_thisdir.csv")}) {
        const QByteArray bytes = ReadFile(listing);
        for (const auto& file : files)
            EXPECT_EQ(bytes.contains(file.name.left(file.name.lastIndexOf(u'.')).toUtf8()), file.listed)
                << file.name.toStdString() << " in " << listing.toStdString() << "\n"
                << bytes.toStdString();
    }
    // What is listed stays; what is not was removed.
    for (const auto& file : files)
        EXPECT_EQ(QFile::exists(tree + QStringLiteral("/sub/") + file.name), file.listed)
            << file.name.toStdString();
}

// A killed run's leftover that the listings leave out is removed even where its folder gets no listing
// (a file of the user's stands at the listing's name): what no listing shows is not on disk either.
TEST(PerFolderListings, ALeftoverGoesWhereItsFolderGetsNoListing) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/sub/_thisdir.csv"), "the user's own notes");
    const QString name = QString::fromStdString(CAmStagingName("_thisdir.csv").Make());
    WriteFile(tree + QStringLiteral("/sub/") + name, "leftover");
    const QString output = runner.Home() + QStringLiteral("/main.csv");
    const ProgramResult r =
        runner.Run({QStringLiteral("-l"), tree, output, QStringLiteral("-c"), QStringLiteral("1414=1"),
                    QStringLiteral("-c"), QStringLiteral("1426=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Not overwritten")) << r.err.toStdString();
    EXPECT_EQ(ReadFile(tree + QStringLiteral("/sub/_thisdir.csv")), "the user's own notes");
    EXPECT_FALSE(ReadFile(output).contains(name.toUtf8()));
    EXPECT_FALSE(QFile::exists(tree + QStringLiteral("/sub/") + name));
}

// Killed runs' leftovers in more folders than the scan reads ahead with their folders open: none is a row of
// any listing, none is left.
TEST(PerFolderListings, LeftoversInManyFoldersAreNeitherListedNorLeft) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    const CAmStagingName staging("_thisdir.csv");
    constexpr int kFolders = 200;
    QStringList leftovers;
    for (int i = 0; i < kFolders; ++i) {
        const QString folder = tree + QStringLiteral("/f%1/").arg(i);
        WriteFile(folder + QStringLiteral("kept.txt"), "x");
        leftovers << folder + QString::fromStdString(staging.Make());
        WriteFile(leftovers.back(), "leftover");
    }
    const QString output = runner.Home() + QStringLiteral("/main.csv");
    const ProgramResult r =
        runner.Run({QStringLiteral("-l"), tree, output, QStringLiteral("-c"), QStringLiteral("1414=1"),
                    QStringLiteral("-c"), QStringLiteral("1426=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray main = ReadFile(output);
    int listed = 0;
    int left = 0;
    for (const QString& leftover : leftovers) {
        const QByteArray name = leftover.mid(leftover.lastIndexOf(u'/') + 1).toUtf8();
        listed += main.contains(name);
        listed += ReadFile(leftover.left(leftover.lastIndexOf(u'/') + 1) + QStringLiteral("_thisdir.csv"))
                      .contains(name);
        left += QFile::exists(leftover);
    }
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(FilesNamedBelow(tree, QStringLiteral("_thisdir.csv")).size(), kFolders + 1);
}
