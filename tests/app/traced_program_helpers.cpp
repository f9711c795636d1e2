/*
 * Builds strace command lines and runs the built program under strace, either as this process's
 * user or through setpriv as another user, and picks out write lines from strace logs.
 * CTracedProgram's constructor first makes the program's home the user's, then starts strace over
 * the program with the runner's environment, in the given folder. WaitForHeld polls for the
 * program sitting in one of the chosen calls, stopping when the program ends or time runs out.
 * Finish collects the status and output, killing the process past its timeout. The Why functions
 * give the reason a test must be skipped, or empty where it can run.
 */
#include "tests/app/traced_program_helpers.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString Tool(const char* name) {
    // Empty where the tool is not on PATH; the Why functions take that emptiness to mean "not
    // installed".
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The command line that runs program and args as user: through setpriv for another user.
QStringList AsUser(const CUser& user, const QStringList& command) {
    // For the effective user itself no setpriv is put in front, so such runs need neither root nor
    // setpriv.
    if (user.uid == geteuid())
        return command;
    return QStringList{Tool("setpriv")} + SetprivAsUser(user.uid, user.uid, user.group) + command;
}

} // namespace

QStringList SteadyTextListing(const QString& tree, const QString& output) {
    QStringList args = {QStringLiteral("-l"), tree, output};
    // Each option becomes its own "-c" argument: "-l tree output -c 1411=1 -c 1520=1 ...".
    for (const char* option : {"1411=1", "1520=1", "1215=0", "1238=4", "1519=0"})
        args << QStringLiteral("-c") << QString::fromLatin1(option);
    return args;
}

QString WhyNoStrace() {
    return Tool("strace").isEmpty() ? QStringLiteral("strace is not installed") : QString();
}

QString WhyNoOtherUsers() {
    if (geteuid() != 0)
        return QStringLiteral("needs root to act as other users");
    if (Tool("setpriv").isEmpty())
        return QStringLiteral("setpriv is not installed");
    return WhyNoStrace();
}

QStringList HoldOptions(const QString& calls, int holdMs, int when, bool atExit) {
    // strace's delay is in microseconds, so holdMs is multiplied by 1000, in 64 bits through
    // 1000LL. For example, ("renameat", 250, 0, false) gives "inject=renameat:delay_enter=250000".
    QString inject = QStringLiteral("inject=%1:%2=%3")
                         .arg(calls, atExit ? QStringLiteral("delay_exit") : QStringLiteral("delay_enter"))
                         .arg(holdMs * 1000LL);
    // A when of 0 or below adds no when= part, so every matching call is held.
    if (when > 0)
        inject += QStringLiteral(":when=%1").arg(when);
    return {QStringLiteral("-e"), inject};
}

std::string WritesBelow(const QByteArray& log, const QString& path) {
    // A descriptor of something at or below path, as -y shows it: "5</path/dev>".
    const QString fd = QStringLiteral(R"(\d+<%1[/>])").arg(QRegularExpression::escape(path));
    const QStringList calls = {
        // "openat(AT_FDCWD, "/proc/self/fd/4", O_WRONLY|O_CLOEXEC) = 5</path/dev>"
        QStringLiteral(R"(\bopen(at)?\(.*\bO_(WRONLY|RDWR)\b.*\) = %1)").arg(fd),
        QStringLiteral(R"(\b(p?write(v|64)?|pwritev2?|sendfile)\(%1)").arg(fd),
        QStringLiteral(R"(\bcopy_file_range\([^,]*, [^,]*, %1)").arg(fd),
    };
    // The alternatives are joined into one expression so that each line is matched only once.
    const QRegularExpression call(calls.join(u'|'));
    std::string found;
    // Each matching line is kept with its newline, so the result reads as an excerpt of the log.
    for (const QString& line : QString::fromUtf8(log).split(u'\n'))
        if (call.match(line).hasMatch())
            found += line.toStdString() + '\n';
    return found;
}

CTracedProgram::CTracedProgram(const CUser& user, const QStringList& straceOptions, const QStringList& args,
                               const QString& folder) {
    // A chown is needed only for another user. If it fails, the constructor returns before
    // starting anything, so m_started stays false: Started() is false and Finish returns a default
    // result.
    if (user.uid != geteuid() &&
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(user.uid), m_runner.Home()}) !=
            0)
        return;
    QStringList strace = {Tool("strace"), QStringLiteral("-f"), QStringLiteral("-qq")};
    // Without a caller's -o, strace's own trace goes to /dev/null rather than mixing into the
    // program's error output.
    if (!straceOptions.contains(QStringLiteral("-o")))
        strace << QStringLiteral("-o") << QStringLiteral("/dev/null");
    const QStringList command = AsUser(user, strace + straceOptions + QStringList{m_runner.Program()} + args);
    m_process.setProcessEnvironment(m_runner.Environment());
    m_process.setWorkingDirectory(folder);
    m_process.start(command.first(), command.mid(1));
    // Standard input is closed so the program never waits on it.
    m_process.closeWriteChannel();
    m_started = m_process.waitForStarted();
}

CTracedProgram::~CTracedProgram() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

std::optional<CHeldCall> CTracedProgram::WaitForHeld(const std::set<long>& calls, int timeoutMs,
                                                     const std::optional<CHeldCall>& skipped) {
    // In short waits, so that a program that has ended is not waited for.
    QElapsedTimer timer;
    timer.start();
    // waitForFinished(0) lets QProcess notice an exit that has already happened. Each round waits
    // at most 100 ms, so an ended program stops the loop within one round rather than after
    // timeoutMs. The pid passed is strace's, the same one Tracer returns.
    while (m_started && m_process.state() == QProcess::Running && !m_process.waitForFinished(0) &&
           timer.elapsed() < timeoutMs)
        if (auto held = WaitForHeldCall(static_cast<pid_t>(m_process.processId()), calls, 100, skipped))
            return held;
    return std::nullopt;
}

ProgramResult CTracedProgram::Finish(int timeoutMs) {
    ProgramResult r;
    if (!m_started)
        return r;
    // Past the timeout the process is killed and waited for, so the status and output read below
    // are final; a kill counts as a crash.
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
    r.crashed = m_process.exitStatus() != QProcess::NormalExit;
    // The exit code is -1 where the process was ended by a signal.
    r.exitCode = r.crashed ? -1 : m_process.exitCode();
    r.out = m_process.readAllStandardOutput();
    r.err = m_process.readAllStandardError();
    return r;
}

int RunShellAs(const CUser& user, const QString& folder, const QString& command, QByteArray* err) {
    // Because of -e, bash stops at the first command that fails, and that command's status becomes
    // the result.
    const QStringList line = AsUser(user, {QStringLiteral("bash"), QStringLiteral("-ec"), command});
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(line.first(), line.mid(1));
    shell.closeWriteChannel();
    // There is a 30 s limit. On timeout it returns -1 and leaves *err untouched; a crash also
    // gives -1.
    if (!shell.waitForFinished(30000)) {
        shell.kill();
        shell.waitForFinished();
        return -1;
    }
    if (err)
        *err = shell.readAllStandardError();
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}
