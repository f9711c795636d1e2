/*
 * Test helpers for running programs and handling files. RunTool starts a program directly (no
 * shell), feeds it optional input and an extended environment, and returns its standard output. It
 * reports start failures and non-zero exits to the running gtest test as non-fatal failures.
 * CTestFolder keeps a temporary directory for its own lifetime, and the byte helpers read or write
 * whole files.
 */
#include "tool_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input,
                   const QStringList& extraEnvironment) {
    QProcess process;
    // Without extra variables the child inherits the environment unchanged; each pair splits at
    // its first '=', so a value may itself hold '='.
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : extraEnvironment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    process.start(program, args);
    // A program that does not start within 10 s adds a failure and yields an empty result.
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return QByteArray();
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing stdin gives the child end of input, so a program that reads to the end does not wait
    // forever.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    // Standard error is read only to explain a non-zero exit.
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return out;
}

QByteArray RunPython(const QString& script, const QStringList& args) {
    return RunTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
}

CTestFolder::CTestFolder() {
    // QTemporaryDir fills the X's with a unique name; auto-removal is off so the folder outlives
    // this local object, and the destructor removes it instead.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/am-writers-XXXXXX"));
    dir.setAutoRemove(false);
    m_path = dir.path();
}

CTestFolder::~CTestFolder() {
    // An empty path means the folder could not be created, so there is nothing to remove.
    if (!m_path.isEmpty()) {
        // Restores owner permissions first, so files or folders a test made unreadable or
        // unwritable do not block the removal.
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwx"), m_path});
        QDir(m_path).removeRecursively();
    }
}

QByteArray ReadAllBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteAllBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal assertion here returns only from this helper; the calling test carries on after the
    // failure is recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
