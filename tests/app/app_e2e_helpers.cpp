/*
 * Runs the built program in an environment of its own and inspects it while it runs. ProgramRunner
 * keeps a temporary home folder. Environment derives the variables from the test's own, Start
 * launches the program directly or through /bin/sh, and Run waits for it and collects exit code
 * and output. The free functions write and read files, signal a running process, and read /proc
 * for its nameless open files and caught signals.
 */
#include "tests/app/app_e2e_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <random>
#include <signal.h>
#include <unistd.h>

ProgramRunner::ProgramRunner() {
    m_home = m_dir.path();
    // TMPDIR points at this folder, so it must exist before the program starts.
    QDir().mkpath(m_home + QStringLiteral("/tmp"));
}

QString ProgramRunner::Program() const {
    if (!m_program.isEmpty())
        return m_program;
    return QStringLiteral(AM_BIN_DIR) + QStringLiteral("/ambrelon");
}

bool ProgramRunner::UseOwnProgramFolder(const QByteArray& iniText) {
    const QString built = QStringLiteral(AM_BIN_DIR);
    const QString folder = m_home + QStringLiteral("/program");
    if (!QDir().mkpath(folder))
        return false;
    const QString program = folder + QStringLiteral("/ambrelon");
    // The program finds its folder through its own path: a hard link (else a copy), not a symbolic link.
    if (::link(QFile::encodeName(built + QStringLiteral("/ambrelon")).constData(),
               QFile::encodeName(program).constData()) != 0 &&
        !QFile::copy(built + QStringLiteral("/ambrelon"), program))
        return false;
    for (const QFileInfo& entry :
         QDir(built).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The data files and the program's modules; not the test and benchmark programs.
        const bool module = entry.fileName().startsWith(QLatin1String("libambrelon-"));
        // Skips the program itself and every executable file except the libambrelon- modules.
        // Everything else, folders included, becomes a symbolic link in the program folder.
        if (entry.fileName() == QLatin1String("ambrelon") ||
            (entry.isFile() && entry.isExecutable() && !module))
            continue;
        if (!QFile::link(entry.absoluteFilePath(), folder + u'/' + entry.fileName()))
            return false;
    }
    WriteFile(folder + QStringLiteral("/ambrelon.ini"), iniText);
    m_program = program;
    return true;
}

QProcessEnvironment ProgramRunner::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With XDG_CONFIG_HOME removed, the per-user folder resolves to .config below the test's own
    // HOME.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("TMPDIR"), m_home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("LC_ALL"), m_locale);
    if (!m_pathPrefix.isEmpty())
        env.insert(QStringLiteral("PATH"), m_pathPrefix + u':' + env.value(QStringLiteral("PATH")));
    return env;
}

void ProgramRunner::Start(QProcess& process, const QStringList& args) const {
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(m_home);
    if (m_startedThrough.isEmpty()) {
        process.start(Program(), args);
        return;
    }
    // sh -c takes the word after the command as $0 and the rest as $1 onward. The command becomes
    // the words followed by "$0" "$@", for example X=5 exec 5>report "$0" "$@". The quotes keep
    // paths with spaces whole.
    process.start(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"), m_startedThrough + QStringLiteral(" \"$0\" \"$@\""), Program()} +
            args);
}

ProgramResult ProgramRunner::Run(const QStringList& args, int timeoutMs) const {
    QProcess process;
    Start(process, args);
    ProgramResult result;
    // On timeout the process is killed and waited for again, so its status and output can still be
    // read; it is then reported as crashed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
    }
    // A process that ended by a signal also counts as crashed.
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
    // Returns empty bytes both for a missing file and for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SignalProgram(const QProcess& process, int signalNumber) {
    const qint64 pid = process.processId();
    // QProcess reports id 0 once the process has ended, and kill with id 0 would signal the test's
    // whole process group.
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), signalNumber);
}

int NamelessFilesOpen(qint64 pid, const QString& folder) {
    // The /proc/PID/fd links show canonical paths. A file made with O_TMPFILE reads as the folder,
    // then "/#" and a number, then " (deleted)".
    const QByteArray nameless = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + "/#";
    int count = 0;
    QDirIterator it(QStringLiteral("/proc/%1/fd").arg(pid), QDir::AllEntries | QDir::System);
    while (it.hasNext()) {
        char buffer[4096];
        const ssize_t n = readlink(QFile::encodeName(it.next()).constData(), buffer, sizeof buffer);
        // readlink adds no terminating null byte, so the returned length is used; a failure gives
        // empty text.
        const QByteArray text(buffer, n > 0 ? static_cast<qsizetype>(n) : 0);
        if (text.startsWith(nameless) && text.endsWith(" (deleted)"))
            ++count;
    }
    return count;
}

bool CatchesSignal(qint64 pid, int signalNumber) {
    for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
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

QByteArray RandomBytesWithoutEquals(int count) {
    // A fixed seed gives the same bytes in every run.
    std::mt19937 random(58);
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const char byte = static_cast<char>(random() & 0xFF);
        bytes += byte == '=' ? '<' : byte;
    }
    return bytes;
}

QStringList FilesNamedBelow(const QString& root, const QString& pattern) {
    QStringList found;
    QDirIterator it(root, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}
