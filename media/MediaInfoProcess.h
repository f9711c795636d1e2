#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <string>
#include <sys/types.h>

class CAmReadContext;

// The MediaInfoLib helper process, started on first use and kept from file to file. A crash, a garbled
// answer or an overrun of the time limit costs the file under way: the helper is killed and reaped, and
// the next file starts a new one. A stop request kills a running helper at once.
class CAmMediaInfoProcess {
public:
    enum Outcome { Read, Failed, Stopped };

    static CAmMediaInfoProcess& Shared();

    // The program started as the helper with its private switch (default: this program).
    void SetProgram(const QString& path);
    // Wall-clock limit for one file.
    void SetTimeLimit(int milliseconds);

    // The values MediaInfoLib reads of the open regular file fd, by "Stream.Parameter". MediaInfoLib
    // opens it by a name that ends in the extension of fileName (it tries the format of the extension
    // first): a link in the program's private temporary folder to the descriptor.
    Outcome Describe(int fd, const QString& fileName, const CAmReadContext& context,
                     QHash<QString, QString>& values);

    // The helper's process id, or -1 when none runs.
    pid_t Pid();
    // Ends the helper (closing its socket, then killing it) and reaps it.
    void Shutdown();

private:
    // The path of that link for a file name: "mediainfo" with the name's extension when it is one of
    // one to sixteen ASCII letters, digits, "-" or "_"; empty without a private temporary folder.
    static std::string LinkPath(const QString& fileName);

    CAmMediaInfoProcess() = default;
    ~CAmMediaInfoProcess();
    bool StartLocked();
    void KillLocked();
    Outcome ReadAnswerLocked(const CAmReadContext& context, QHash<QString, QString>& values);

    std::mutex m_mutex;
    QString m_program;
    int m_timeLimitMs = 30000;
    pid_t m_pid = -1;
    int m_socket = -1;
};
