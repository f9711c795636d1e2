#include "tests/app/app_e2e_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProgramRunner::ProgramRunner() {
    m_home = m_dir.path();
    QDir().mkpath(m_home + QStringLiteral("/tmp"));
}

QString ProgramRunner::Program() const {
    if (!m_program.isEmpty())
        return m_program;
    return QStringLiteral(AM_BIN_DIR) + QStringLiteral("/ambrelon");
}

QProcessEnvironment ProgramRunner::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (!m_pathPrefix.isEmpty())
        env.insert(QStringLiteral("PATH"), m_pathPrefix + u':' + env.value(QStringLiteral("PATH")));
    return env;
}

void ProgramRunner::Start(QProcess& process, const QStringList& args) const {
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(m_home);
    process.start(Program(), args);
}

ProgramResult ProgramRunner::Run(const QStringList& args, int timeoutMs) const {
    QProcess process;
    Start(process, args);
    ProgramResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
    }
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray RunTool(const QString& program, const QStringList& args, const QString& workingFolder) {
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}
