/*
 * Runs external programs for tests and builds on-disk fixtures. RunTool starts a program without a
 * shell, optionally with extra environment. It feeds stdin, waits, returns stdout, and records
 * non-fatal gtest failures for a failed start, a timeout, an abnormal exit or a non-zero code.
 * RunPython and MakeFixtureTree call RunTool. CTestFolder keeps a QTemporaryDir's folder and
 * removes it with RemoveTree.
 */
#include "tests/support/tool_helpers.h"

#include "model/ColumnCatalog.h"
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input,
                   const QStringList& extraEnvironment) {
    QProcess process;
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : extraEnvironment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return QByteArray();
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel gives the child end-of-file on stdin, even when there was no
    // input.
    process.closeWriteChannel();
    // Reference tools (exiftool over many files) can take minutes on a machine loaded by a parallel test run.
    if (!process.waitForFinished(300000))
        ADD_FAILURE() << program.toStdString() << " did not finish within five minutes";
    // Output is read even after a timeout; the failures are non-fatal, so the caller continues
    // with whatever was printed.
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return out;
}

QByteArray RunPython(const QString& script, const QStringList& args) {
    return RunTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
}

CTestFolder::CTestFolder() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/am-writers-XXXXXX"));
    // QTemporaryDir's path is empty when creation failed, and the destructor then skips removal.
    dir.setAutoRemove(false);
    m_path = dir.path();
}

CTestFolder::~CTestFolder() {
    std::string error;
    if (!m_path.isEmpty() && !RemoveTree(QFile::encodeName(m_path).toStdString(), &error))
        ADD_FAILURE() << "cannot remove the test's folder: " << error;
}

QByteArray ReadAllBytes(const QString& path) {
    QFile f(path);
    // A missing file and an empty file both give an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteAllBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE returns from this void helper on failure, so nothing is written and the test is
    // marked failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void MakeFixtureTree(const QString& root) {
    struct Entry {
        const char* path;
        int size;
    } entries[] = {
        {"a.txt", 10},
        {"comma, name.csv", 1234},
        {"say \"hi\".doc", 0},
        {"new\nline.txt", 7},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt", 3},
        {"sub/b.bin", 2000},
        {"sub/deeper/c.tar.gz", 123456},
        {"sub/deeper/.profile", 5},
    };
    QDir().mkpath(root + QStringLiteral("/sub/deeper"));
    QDir().mkpath(root + QStringLiteral("/empty"));
    QStringList touched;
    int minute = 0;
    // The minute advances per entry, so the files get distinct times 10:00:05, 10:01:05 and so on
    // up to 10:07:05.
    for (const Entry& e : entries) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(e.path);
        WriteAllBytes(path, QByteArray(e.size, 'x'));
        RunTool(QStringLiteral("touch"),
                {QStringLiteral("-d"),
                 QStringLiteral("2024-03-01 10:%1:05 UTC").arg(minute++, 2, 10, QLatin1Char('0')), path});
    }
    // Folders are stamped after all files, since creating a file changes its parent's time; ""
    // stamps root itself.
    for (const char* folder : {"sub/deeper", "sub", "empty", ""})
        RunTool(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2023-12-31 23:59:59 UTC"),
                                          root + QLatin1Char('/') + QString::fromLatin1(folder)});
}

void UseFindCsvColumns(ListingOptions& o) {
    o.m_nOutputType = OUTPUT_CSV;
    o.m_bDirectoryRows = 0;
    o.m_columnOn[COL_PATH] = 1;
    o.m_columnOn[COL_EXTENSION] = 1;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bShowTimeInDates = 1;
    // A null QChar means no thousands separator.
    o.m_chThousandSep = QChar();
}
