#pragma once

#include "engine/state/SelectionMap.h"
#include "platform/StagedFile.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <sys/stat.h>

class CAmCmdLineInfo;
class CAmConfiguration;
class CAmListingDoneEvent;
class CAmRunController;
class CAmRunDialogs;
struct CAmDocumentOptions;

// Exit statuses of a command-line run.
enum ExitStatus : int { EXIT_DONE = 0, EXIT_STOPPED = 1, EXIT_NEEDS_DIALOG = 2, EXIT_FAILED = 3 };
// A command line that cannot be acted on.
constexpr int EXIT_USAGE = 2;

// A command-line save (-l) or mail (-e): the selection loaded, the listing run into the output file (or
// into a mail file that is then sent), the program ended with the run's status. SIGINT and SIGTERM stop the
// run like the Cancel command.
class CAmCommandLineRun : public QObject {
public:
    // dialogs: the window's save dialog and opener when there is a display, else null.
    CAmCommandLineRun(const CAmCmdLineInfo& cmdLine, CAmConfiguration& config, CAmRunDialogs* dialogs,
                      QString tempFolder);
    ~CAmCommandLineRun() override;

    // Prepares and starts the run. False when it ends before a run started: ExitCode() says how.
    bool Start();
    // The Cancel command: stops the run under way.
    void Cancel();
    // With a display: the window that shows the run's progress (its phase and progress events).
    void SetProgressDisplay(QObject* display) { m_pDisplay = display; }

    int ExitCode() const { return m_nExitCode; }

protected:
    bool event(QEvent* event) override;

private:
    bool LoadSelection(SelectionMap& map);
    // The bytes of the selection file that st describes, open for reading at fd (-1 with readErrno saying
    // why it could not be opened; -1 for anything but a regular file, which is never opened), when it is a
    // text file named *.ams that can be read; else false, said why.
    bool ReadSelectionFile(int fd, const struct stat& st, int readErrno, const QString& given,
                           QByteArray& bytes);
    bool ChooseOutput(int outputType, QString& output);
    // -r, once the save has started: removes the selection file that was read.
    void DeleteSelectionFile();
    void RemoveTempListing();
    void Finish(int exitCode);
    void ReportUnread(const CAmListingDoneEvent& done);
    // Reports why the run cannot go on and sets the exit status; false.
    bool Refuse(const QString& message, int exitCode);
    // Before a mail run: the recipient and subject can stand in a message, and the means to send it exist.
    bool CheckMail();
    // After a mail run: the listing sent; the exit status.
    int SendMail();

    const CAmCmdLineInfo& m_cmdLine;
    CAmConfiguration& m_config;
    CAmRunDialogs* m_pDialogs;
    QString m_strTempFolder;
    std::unique_ptr<CAmRunController> m_pController;
    std::unique_ptr<CAmDocumentOptions> m_pDocOptions;
    CAmStagedFile m_output;
    SelectionMap m_selection;
    // The output file as the command line (or the save dialog) named it, with the extension the run added:
    // what the run tells it wrote (WrittenReport.h).
    QString m_strOutputName;
    int m_nOutputType = 0;
    int m_nExitCode = EXIT_DONE;
    bool m_bFinished = false;
    bool m_bMail = false;
    QString m_strMailFile;
    // The temporary file a run without an output file of its own writes (the log of a database run);
    // removed when the run ends, however it ends.
    QString m_strTempListing;
    int m_nTempListingFd = -1; // the open temporary file, written by the run through this descriptor
    QObject* m_pDisplay = nullptr;
    // The selection file as read (its device and inode): -r removes the selection's name only while it
    // still leads to this file.
    std::optional<struct stat> m_selectionRead;
};
