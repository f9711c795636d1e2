#include "app/core/CommandLineRun.h"
#include "listing/StandardPhases.h"

#include "app/core/CmdLineInfo.h"
#include "app/core/Configuration.h"
#include "app/core/MailMessage.h"
#include "app/core/MailSystem.h"
#include "app/core/MessageBox.h"
#include "app/core/RunDialogs.h"
#include "app/core/Sendmail.h"
#include "app/core/WrittenReport.h"
#include "engine/run/RunController.h"
#include "engine/state/ListingMessages.h"
#include "model/Globals.h"
#include "model/RunMode.h"
#include "model/StagingFailureText.h"
#include "options/model/DocumentOptions.h"
#include "options/model/OptionCollect.h"
#include "options/model/SelectionFile.h"
#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/PathKind.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/StartFolder.h"
#include "platform/StopRequest.h"
#include "platform/TempFiles.h"
#include "platform/UnicodeTextFile.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A relative path is taken from the folder the run began in, held by its descriptor (StartFolder.h).
QString AbsolutePath(const QString& path) {
    return StartFolder::Absolute(path);
}

// A failure message followed by the first lines of the run's problem log.
QString WithProblems(const QString& text, const CAmListingDoneEvent& done) {
    return done.Problems().isEmpty() ? text : text + u'\n' + done.Problems().join(u'\n');
}

// True when the start of a file reads as text: a byte-order mark, or no NUL and no control character
// other than tab and line breaks, or UTF-16LE without a mark (NULs only at odd offsets).
bool LooksLikeText(const QByteArray& head) {
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE"))
        return true;
    bool nulAtOdd = false;
    bool nulAtEven = false;
    bool control = false;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const auto c = static_cast<unsigned char>(head.at(i));
        if (c == 0)
            (i % 2 ? nulAtOdd : nulAtEven) = true;
        else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            control = true;
    }
    if (nulAtOdd && !nulAtEven)
        return !control;
    return !nulAtOdd && !nulAtEven && !control;
}

} // namespace

CAmCommandLineRun::CAmCommandLineRun(const CAmCmdLineInfo& cmdLine, CAmConfiguration& config,
                                     CAmRunDialogs* dialogs, QString tempFolder)
    : m_cmdLine(cmdLine), m_config(config), m_pDialogs(dialogs), m_strTempFolder(std::move(tempFolder)),
      m_pDocOptions(std::make_unique<CAmDocumentOptions>()), m_bMail(cmdLine.m_bMail && !cmdLine.m_bList) {}

CAmCommandLineRun::~CAmCommandLineRun() {
    if (m_pController)
        m_pController->StopListingThread();
    RemoveTempListing();
}

void CAmCommandLineRun::RemoveTempListing() {
    if (m_nTempListingFd >= 0)
        close(m_nTempListingFd);
    m_nTempListingFd = -1;
    if (!m_strTempListing.isEmpty())
        unlink(EncodeFileName(m_strTempListing).c_str());
    m_strTempListing.clear();
}

bool CAmCommandLineRun::Refuse(const QString& message, int exitCode) {
    AmMessageBox(message, MessageIcon::Error);
    m_nExitCode = exitCode;
    return false;
}

bool CAmCommandLineRun::CheckMail() {
    const QString& recipient = m_cmdLine.m_strSecond;
    if (!CAmMailMessage::IsHeaderSafe(recipient) || !CAmMailMessage::IsHeaderSafe(m_cmdLine.m_strThird)) {
        return Refuse(Globals().Text(IDS_MAIL_HEADER_BREAK), EXIT_FAILED);
    }
    if (recipient.isEmpty()) {
        // The mail program's dialog asks for the recipient.
        if (!m_pDialogs) {
            return Refuse(Globals().Text(IDS_MAIL_NO_RECIPIENT_NO_DISPLAY), EXIT_NEEDS_DIALOG);
        }
        if (CAmMailSystem::FindProgram().isEmpty()) {
            return Refuse(Globals().Text(IDS_MAIL_NO_XDG_EMAIL), EXIT_FAILED);
        }
        return true;
    }
    QByteArray probe;
    QString error;
    if (!CAmMailMessage::Build(recipient, m_cmdLine.m_strThird, QStringLiteral("x"), QByteArray(), probe,
                               &error)) {
        return Refuse(Globals().Text(IDS_MAIL_NOT_SENT).arg(error), EXIT_FAILED);
    }
    if (CAmSendmail::FindProgram().isEmpty()) {
        return Refuse(Globals().Text(IDS_SENDMAIL_MISSING), EXIT_FAILED);
    }
    return true;
}

int CAmCommandLineRun::SendMail() {
    const QString name = Globals().Text(32814) + GetOutputExtension(m_nOutputType);
    const QString subject = m_cmdLine.m_strThird.isEmpty() ? Globals().Text(32815) : m_cmdLine.m_strThird;
    if (m_cmdLine.m_strSecond.isEmpty()) {
        // The file is removed once the mail program has returned, whatever it answered.
        QProcess program;
        program.setProgram(CAmMailSystem::FindProgram());
        program.setArguments(CAmMailSystem::ListingArguments(m_strMailFile, subject));
        program.setStandardInputFile(QProcess::nullDevice());
        program.start();
        if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit ||
            program.exitCode() != 0) {
            AmMessageBox(Globals().Text(IDS_MAIL_FAILED), MessageIcon::Error);
            CAmMailSystem::RemoveMailFile(m_strMailFile);
            return EXIT_FAILED;
        }
        CAmMailSystem::RemoveMailFile(m_strMailFile);
        return EXIT_DONE;
    }
    QByteArray attachment;
    QString error;
    QByteArray message;
    bool sent = ReadRegularFile(m_strMailFile, attachment, &error) &&
                CAmMailMessage::Build(m_cmdLine.m_strSecond, subject, name, attachment, message, &error) &&
                CAmSendmail::Send(message, &error);
    CAmMailSystem::RemoveMailFile(m_strMailFile);
    if (!sent) {
        AmMessageBox(Globals().Text(IDS_MAIL_SEND_FAILED_BECAUSE).arg(error), MessageIcon::Error);
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

bool CAmCommandLineRun::LoadSelection(SelectionMap& map) {
    const QString path = AbsolutePath(m_cmdLine.m_strSelection);
    const QString& given =
        m_cmdLine.m_strSelectionGiven.isEmpty() ? m_cmdLine.m_strSelection : m_cmdLine.m_strSelectionGiven;
    // Looked at once without being opened (O_PATH), its links followed as the shell follows them: what it
    // is, is asked of what was found. Only a regular file is then opened, for reading, through that very
    // look; a FIFO or a device is never opened. A folder is listed without the right to read it (its scan
    // says what it cannot read).
    int fd = OpenLongPath(EncodeFileName(path), O_PATH | O_CLOEXEC);
    int lookErrno = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) != 0) {
        lookErrno = errno;
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (lookErrno != ENOENT && lookErrno != ENOTDIR)
            AmMessageBox(Globals().Text(IDS_SELECTION_FILE_UNREADABLE).arg(given, ErrnoText(lookErrno)),
                         MessageIcon::Error);
        else if (given != m_cmdLine.m_strSelection)
            AmMessageBox(Globals().Text(IDS_NO_FOLDER_NO_SELECTION).arg(given, m_cmdLine.m_strSelection),
                         MessageIcon::Error);
        else
            AmMessageBox(Globals().Text(IDS_NO_FOLDER_OR_SELECTION).arg(given), MessageIcon::Error);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        SelectionFile::TakeFolder(path, map);
        return true;
    }
    int readFd = -1;
    int readErrno = 0;
    if (S_ISREG(st.st_mode)) {
        readFd = open(DescriptorLink(fd).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        readErrno = readFd < 0 ? errno : 0;
    }
    close(fd);
    QByteArray bytes;
    const bool read = ReadSelectionFile(readFd, st, readErrno, given, bytes);
    if (readFd >= 0)
        close(readFd);
    if (!read)
        return false;
    m_selectionRead = st; // the one file -r removes
    QStringList skipped;
    QStringList reasons;
    QStringList problems;
    SelectionFile::LoadText(bytes, map, &skipped, &reasons, &problems);
    if (ProcessStopRequested()) {
        m_nExitCode = EXIT_STOPPED;
        return false;
    }
    for (const QString& problem : problems)
        AmMessageBox(problem, MessageIcon::Warning);
    for (qsizetype i = 0; i < skipped.size(); ++i)
        AmMessageBox(Globals().Text(IDS_SELECTION_SKIPPED).arg(skipped.at(i), reasons.value(i)),
                     MessageIcon::Warning);
    if (map.isEmpty()) {
        AmMessageBox(Globals().Text(IDS_SELECTION_EMPTY).arg(m_cmdLine.m_strSelection), MessageIcon::Error);
        return false;
    }
    return true;
}

bool CAmCommandLineRun::ReadSelectionFile(int fd, const struct stat& st, int readErrno, const QString& given,
                                          QByteArray& bytes) {
    if (!S_ISREG(st.st_mode)) {
        // A FIFO or a device would block or never end: it is never opened.
        AmMessageBox(
            QStringLiteral("\"%1\" is not a regular file: only a folder or a selection file (a text file "
                           "named *.ams) can be listed.")
                .arg(given),
            MessageIcon::Error);
        return false;
    }
    QByteArray head(4096, '\0');
    const ssize_t n = readErrno == 0 ? pread(fd, head.data(), size_t(head.size()), 0) : -1;
    head.resize(n > 0 ? n : 0);
    if (!m_cmdLine.m_strSelection.endsWith(QLatin1String(".ams"), Qt::CaseInsensitive) ||
        (n >= 0 && !LooksLikeText(head))) {
        AmMessageBox(Globals().Text(IDS_NOT_FOLDER_OR_SELECTION).arg(given), MessageIcon::Error);
        return false;
    }
    QString error = readErrno != 0 ? ErrnoText(readErrno) : QString();
    if (readErrno != 0 || !ReadRegularDescriptor(fd, bytes, &error, kMaxProgramFileSize)) {
        AmMessageBox(Globals().Text(IDS_SELECTION_FILE_UNREADABLE).arg(given, error), MessageIcon::Error);
        return false;
    }
    return true;
}

bool CAmCommandLineRun::ChooseOutput(int outputType, QString& output) {
    output = m_cmdLine.m_strSecond;
    if (outputType == OUTPUT_DATABASE)
        return true; // the value is the table name; the log goes to a temporary file
    if (!output.isEmpty() && (output.endsWith(u'/') || IsFolderPath(AbsolutePath(output)))) {
        return Refuse(Globals().Text(IDS_OUTPUT_IS_FOLDER).arg(output), EXIT_FAILED);
    }
    if (output.isEmpty()) {
        if (!m_pDialogs) {
            return Refuse(Globals().Text(IDS_NO_OUTPUT_NO_DISPLAY), EXIT_NEEDS_DIALOG);
        }
        output = m_pDialogs->AskListingFile(
            outputType, SelectionFile::DefaultListingName(m_selection) + GetOutputExtension(outputType),
            m_config.m_bOpenAfterCreation);
        if (output.isEmpty()) {
            m_nExitCode = EXIT_STOPPED;
            return false;
        }
        m_strOutputName = output;
        return true; // the dialog added the extension to a name without one
    }
    // The extension goes only to a name that stands for nothing or for a regular file: a FIFO, a device or
    // a socket is taken as named, and so is a name of /proc (/dev/stdout, /dev/fd/N), whatever it leads to.
    m_strOutputName = output;
    output = AbsolutePath(output);
    if (!HasOutputExtension(output, outputType) && !IsSpecialFilePath(output) && !IsProcPath(output)) {
        output += GetOutputExtension(outputType);
        m_strOutputName += GetOutputExtension(outputType);
    }
    return true;
}

bool CAmCommandLineRun::Start() {
    m_nExitCode = EXIT_FAILED;
    // A switch without values: the run names what it lacks. The first value is always the selection.
    if (m_cmdLine.m_strSelection.isEmpty())
        return Refuse(Globals().Text(m_bMail ? IDS_MAIL_NO_SELECTION : IDS_LIST_NOTHING_GIVEN), EXIT_USAGE);
    // Where the current folder cannot be held, relative paths stay relative: the kernel walks them from
    // the current folder itself.
    StartFolder::Hold();
    if (m_bMail && !CheckMail())
        return false;
    // The selection file is removed (-r) only once the save has started: a run refused before that keeps
    // it, so that a mistyped output never costs the user the file.
    if (!LoadSelection(m_selection))
        return false;
    m_nOutputType = m_config.m_state.OutputType();
    QString output;
    QString error;
    if (m_bMail) {
        if (m_nOutputType == OUTPUT_DATABASE) {
            AmMessageBox(Globals().Text(IDS_DATABASE_NOT_MAILED), MessageIcon::Error);
            return false;
        }
        m_strMailFile = CAmMailSystem::CreateMailFile(GetOutputExtension(m_nOutputType), &error);
        if (m_strMailFile.isEmpty()) {
            AmMessageBox(Globals().Text(IDS_TEMP_FILE_FAILED) + u' ' + error, MessageIcon::Error);
            return false;
        }
    } else if (!ChooseOutput(m_nOutputType, output)) {
        return false;
    }
    // What the run says it wrote would go over the listing's first bytes: refused before anything is
    // written, as a wrong value on the command line is.
    if (!m_bMail && m_nOutputType != OUTPUT_DATABASE && WrittenReport::IsAt(output))
        return Refuse(Globals().Text(IDS_WRITTEN_FD_IS_OUTPUT).arg(m_strOutputName), EXIT_USAGE);
    if (!m_bMail && m_nOutputType != OUTPUT_DATABASE &&
        !m_output.Begin(output, CAmStagedFile::Mode::FollowLinks, {}, m_nOutputType == OUTPUT_XLSX)) {
        // Asked to stop while a FIFO waited for its reader: a stop like any other.
        if (m_output.LastFailure() == CAmStagedFile::Failure::Stopped) {
            AmMessageBox(Globals().Text(IDS_LISTING_STOPPED), MessageIcon::Information);
            m_nExitCode = EXIT_STOPPED;
        } else {
            AmMessageBox(Globals().Text(IDS_LISTING_WRITE_FAILED).arg(output, StagingFailureText(m_output)),
                         MessageIcon::Error);
            m_nExitCode = EXIT_FAILED;
        }
        return false;
    }

    m_pController = std::make_unique<CAmRunController>(StandardListingPhases());
    m_pController->SetNotifyTarget(this);
    // The temporary folder may be the current one: the run writes through the descriptor, kept open
    // until the file is removed.
    m_pController->SetTempFileMaker([this](int type) {
        RemoveTempListing();
        const CreatedTempFile file =
            CreateOpenTempFile(QStringLiteral("AMQ"), GetOutputExtension(type), m_strTempFolder);
        m_strTempListing = file.path;
        m_nTempListingFd = file.fd;
        return file;
    });
    m_pController->SetCollectOptions([this](CAmListingEngine& engine) {
        CollectOptions(m_config.m_state, engine.m_settings.m_options, *m_pDocOptions);
        engine.m_settings.m_options.m_strHomePage = m_config.m_addresses.m_strHomePage;
        engine.m_settings.m_selection = m_selection;
        // The output name of a database run names its table (in the run's copy of the options only).
        if (m_nOutputType == OUTPUT_DATABASE && !m_cmdLine.m_strSecond.isEmpty())
            engine.m_settings.m_options.m_strTableName = m_cmdLine.m_strSecond;
    });
    // A save writes through the staged file's descriptor (-1 where nothing was staged: a mail, a
    // database); its path only names it.
    if (!m_pController->StartListing(m_bMail ? RUN_MAIL : RUN_SAVE,
                                     m_bMail ? m_strMailFile : m_output.Target(), m_output.Descriptor())) {
        AmMessageBox(Globals().Text(IDS_LISTING_NOT_STARTED), MessageIcon::Error);
        CAmMailSystem::RemoveMailFile(m_strMailFile);
        m_nExitCode = EXIT_FAILED;
        return false;
    }
    DeleteSelectionFile();
    m_nExitCode = EXIT_DONE;
    return true;
}

void CAmCommandLineRun::DeleteSelectionFile() {
    // Only the selection file that was read: never a folder, nor a file another process put at its name
    // since. A link given as the selection is removed as rm removes it, where it still leads to that file.
    if (!m_cmdLine.m_bDeleteSelection || !m_selectionRead)
        return;
    const QString path = AbsolutePath(m_cmdLine.m_strSelection);
    const QString folder = ParentPath(path);
    const int folderFd = OpenLongPath(folder.isEmpty() ? std::string(".") : EncodeFileName(folder),
                                      O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    const std::string name = EncodeFileName(PathFileName(path));
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, 0) == 0 && SameObject(st, *m_selectionRead))
        unlinkat(folderFd, name.c_str(), 0);
    close(folderFd);
    m_selectionRead.reset();
}

void CAmCommandLineRun::Cancel() {
    if (!m_pController || m_bFinished)
        return;
    m_pController->StopListingThread();
    // A run stopped before its worker took it up reports nothing: end it here. When the worker did report,
    // its event comes first and finishes the run.
    QCoreApplication::postEvent(this, new CAmListingDoneEvent(RUN_SAVE, LISTING_STOPPED, QString()));
}

void CAmCommandLineRun::Finish(int exitCode) {
    m_bFinished = true;
    RemoveTempListing();
    m_nExitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

bool CAmCommandLineRun::event(QEvent* event) {
    if (event->type() != ListingEventType(WM_AM_LISTING_DONE)) {
        const bool progress = event->type() >= ListingEventType(WM_AM_PROGRESS) &&
                              event->type() <= ListingEventType(WM_AM_PROGRESS_RESET);
        if (progress && m_pDisplay)
            return QCoreApplication::sendEvent(m_pDisplay, event);
        return QObject::event(event);
    }
    const auto* done = static_cast<CAmListingDoneEvent*>(event);
    if (m_bFinished)
        return true;
    if (m_bMail) {
        // A listing that is not sent is not left behind.
        if (done->IsStopped() || done->IsFailed()) {
            CAmMailSystem::RemoveMailFile(m_strMailFile);
            if (done->IsStopped())
                AmMessageBox(Globals().Text(IDS_LISTING_STOPPED), MessageIcon::Information);
            else
                AmMessageBox(WithProblems(Globals().Text(IDS_LISTING_INCOMPLETE), *done), MessageIcon::Error);
            Finish(done->IsStopped() ? EXIT_STOPPED : EXIT_FAILED);
            return true;
        }
        ReportUnread(*done);
        Finish(SendMail());
        return true;
    }
    if (done->IsStopped()) {
        m_output.Discard();
        AmMessageBox(Globals().Text(IDS_LISTING_STOPPED), MessageIcon::Information);
        Finish(EXIT_STOPPED);
        return true;
    }
    if (m_nOutputType == OUTPUT_DATABASE) {
        // The log of a database run is what the window would show: it goes to standard output, and a run
        // whose rows were not all stored fails.
        QString log;
        if (ReadUnicodeTextFile(done->OutputPath(), log)) {
            const QByteArray bytes = log.toLocal8Bit();
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
            std::fflush(stdout);
        }
        unlink(EncodeFileName(done->OutputPath()).c_str());
        if (done->IsFailed())
            AmMessageBox(WithProblems(Globals().Text(IDS_LISTING_NOT_STORED), *done), MessageIcon::Error);
        else
            WrittenReport::TellTable();
        Finish(done->IsFailed() ? EXIT_FAILED : EXIT_DONE);
        return true;
    }
    if (done->IsFailed()) {
        m_output.Discard();
        AmMessageBox(WithProblems(Globals().Text(IDS_LISTING_INCOMPLETE), *done), MessageIcon::Error);
        Finish(EXIT_FAILED);
        return true;
    }
    if (!m_output.Commit()) {
        AmMessageBox(
            Globals().Text(IDS_LISTING_WRITE_FAILED).arg(m_output.Target(), StagingFailureText(m_output)),
            MessageIcon::Error);
        Finish(EXIT_FAILED);
        return true;
    }
    WrittenReport::TellFile(m_strOutputName);
    ReportUnread(*done);
    if (m_pDialogs && m_config.m_bOpenAfterCreation)
        m_pDialogs->OpenListing(m_output.Target());
    Finish(EXIT_DONE);
    return true;
}

void CAmCommandLineRun::ReportUnread(const CAmListingDoneEvent& done) {
    // The listing holds what could be read; what could not is said on standard error, each count
    // above the lines it counts.
    const CAmGlobals& globals = Globals();
    QString text;
    auto append = [&text](const QString& heading, const QStringList& lines) {
        text += QStringLiteral("ambrelon: ") + heading + u'\n';
        for (const QString& line : lines)
            text += QStringLiteral("  ") + line + u'\n';
    };
    if (done.UnreadCount() == 1)
        append(globals.Text(IDS_UNREAD_ONE), done.UnreadProblems());
    else if (done.UnreadCount() > 1)
        append(globals.Text(IDS_UNREAD_MANY).arg(done.UnreadCount()), done.UnreadProblems());
    if (!done.OtherProblems().isEmpty())
        append(globals.Text(IDS_WRITTEN_WITH_PROBLEMS), done.OtherProblems());
    if (text.isEmpty())
        return;
    const QByteArray bytes = ShowUndecodableBytes(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
