// A workbook written in place by the built program: a user who may write the file but not its folder gets a
// whole workbook where the earlier listing was, as a shell's ">" would write there.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool ChangeMode(const QString& path, mode_t mode) {
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool GiveTo(const QString& path, uid_t uid) {
    return chown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

// The rows of the workbook's sheet as openpyxl reads them, one line each; empty when it cannot.
QByteArray SpreadsheetRows(const QString& workbook) {
    return RunTool(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, openpyxl\n"
                                   "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows("
                                   "values_only=True):\n"
                                   "    print(row)\n"),
                    workbook});
}

} // namespace

TEST(CommandLineInPlaceWorkbook, AWritableWorkbookInAFolderTheUserMayNotWriteIsReplacedWhole) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as a second user";
    ProgramRunner runner;
    const QString home = runner.Home();
    const QStringList xlsx = {QStringLiteral("-c"), QStringLiteral("1713=1")};
    WriteFile(home + QStringLiteral("/earlier/old-listed.txt"), "old");
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    WriteFile(home + QStringLiteral("/tree/sub/b.txt"), "bb");
    const QString folder = home + QStringLiteral("/shared");
    const QString out = folder + QStringLiteral("/out.xlsx");
    QDir().mkpath(folder);
    const ProgramResult first =
        runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/earlier"), out} + xlsx);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(ChangeMode(out, 0666));
    ASSERT_TRUE(ChangeMode(folder, 0555));
    // Everything else is the second user's: the home, its temporary folder and configuration, the tree.
    ASSERT_TRUE(ChangeMode(home, 0755));
    for (const QString& path : {home, home + QStringLiteral("/tmp"), home + QStringLiteral("/tree"),
                                home + QStringLiteral("/tree/a.txt"), home + QStringLiteral("/tree/sub"),
                                home + QStringLiteral("/tree/sub/b.txt")})
        ASSERT_TRUE(GiveTo(path, kNobody)) << path.toStdString();

    QProcess process;
    process.setChildProcessModifier([] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(100);
    });
    runner.Start(process, QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), out} + xlsx);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // Written in place: the same file, the folder as it was.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("out.xlsx")});
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), out}), 0);
    const QByteArray sheet = RunTool(QStringLiteral("unzip"),
                                     {QStringLiteral("-p"), out, QStringLiteral("xl/worksheets/sheet1.xml")});
    EXPECT_TRUE(sheet.contains("a.txt") && sheet.contains("b.txt")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("old-listed")) << sheet.toStdString();
    // Read by a spreadsheet library where one is installed.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0) {
        const QByteArray rows = SpreadsheetRows(out);
        EXPECT_TRUE(rows.contains("a.txt") && rows.contains("b.txt")) << rows.toStdString();
        EXPECT_FALSE(rows.contains("old-listed")) << rows.toStdString();
    }
}
