#pragma once

#include "tests/support/removed_tree.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the built program as a user would on a machine without a display: no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM, and a home, configuration folder and temporary folder of its own.
struct ProgramResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

class ProgramRunner {
public:
    ProgramRunner();
    const QString& Home() const { return m_home; }
    QString Program() const;
    // Runs another build of the program (an installed one) instead of the one in the build tree.
    void SetProgram(const QString& program) { m_program = program; }
    // Starts the program from now on through /bin/sh, its command line beginning with words: variables,
    // then "exec" and redirections (AMBRELON_WRITTEN_FD=5 exec 5>report).
    void StartThrough(const QString& words) { m_startedThrough = words; }
    // Runs the built program from a program folder of its own (the program and the build's data files)
    // whose ini holds iniText, so that a test can set the program ini's keys. False when it cannot be made.
    bool UseOwnProgramFolder(const QByteArray& iniText);
    // A folder searched before the PATH of the test (stand-in programs).
    void SetPathPrefix(const QString& folder) { m_pathPrefix = folder; }
    // The locale the program runs in (LC_ALL), C.UTF-8 unless set.
    void SetLocale(const QString& locale) { m_locale = locale; }
    QProcessEnvironment Environment() const;
    ProgramResult Run(const QStringList& args, int timeoutMs = 60000) const;
    // Starts the program without waiting.
    void Start(QProcess& process, const QStringList& args) const;

private:
    CTempFolder m_dir;
    QString m_home;
    QString m_program;
    QString m_pathPrefix;
    QString m_startedThrough;
    QString m_locale = QStringLiteral("C.UTF-8");
};

// The files below root (hidden ones too) whose names match the wildcard pattern, by path relative to root,
// sorted.
QStringList FilesNamedBelow(const QString& root, const QString& pattern);

// Writes bytes into a file, creating its folders.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Sends a signal to the started program while it runs; never to process id 0 (the test's own group) once
// the program's end has been seen.
void SignalProgram(const QProcess& process, int signalNumber);
// How many of the process's descriptors are open on files without a name in folder (made there with
// O_TMPFILE: the listing it stages), as /proc/PID/fd shows them; 0 before it made one.
int NamelessFilesOpen(qint64 pid, const QString& folder);
// True once the process catches the signal (its handler is installed), read from /proc.
bool CatchesSignal(qint64 pid, int signalNumber);
// Runs a tool and returns its standard output; empty on failure.
QByteArray RunTool(const QString& program, const QStringList& args, const QString& workingFolder = QString());
// Bytes of no text: random, with no "=" byte among them, so that no line of them can be
// "English=translation".
QByteArray RandomBytesWithoutEquals(int count);
