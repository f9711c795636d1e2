#include "app/core/AmbrelonDoc.h"

#include "app/core/MailSystem.h"
#include "app/core/MessageBox.h"
#include "app/core/ProgramFolders.h"
#include "engine/run/RunController.h"
#include "model/Globals.h"
#include "model/RunMode.h"
#include "model/StagingFailureText.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CAmbrelonDoc::CAmbrelonDoc(const bool* suppressOptionChange, CAmListingPhases phases)
    : m_pSuppressOptionChange(suppressOptionChange),
      m_pController(std::make_unique<CAmRunController>(std::move(phases))) {
    m_pController->SetCollectOptions([this](CAmListingEngine& engine) { CollectOptions(engine); });
    m_pController->SetTempFileMaker([this](int type) { return CreateTempOutputFile(type); });
}

CAmbrelonDoc::~CAmbrelonDoc() {
    m_pController->StopListingThread();
    // A save whose end was not reported leaves the earlier file as it was.
    m_pSavedOutput.reset();
    RemoveTempListingFile();
}

void CAmbrelonDoc::RemoveTempListingFile() {
    if (m_nTempListingFd >= 0)
        close(m_nTempListingFd);
    m_nTempListingFd = -1;
    if (!m_strTempListingFile.isEmpty())
        unlink(EncodeFileName(m_strTempListingFile).c_str());
    m_strTempListingFile.clear();
}

void CAmbrelonDoc::SetNotifyTarget(QObject* target) {
    m_pController->SetNotifyTarget(target);
}

void CAmbrelonDoc::CollectOptions(CAmListingEngine& engine) {
    // The option state stands for the pages; the folder pane adds its selection through the hint.
    ::CollectOptions(m_config.m_state, engine.m_settings.m_options, m_options);
    engine.m_settings.m_options.m_strHomePage = m_config.m_addresses.m_strHomePage;
    if (m_updateAllViews)
        m_updateAllViews(HINT_AM_COLLECT_OPTIONS);
}

bool CAmbrelonDoc::StartListing(int mode, const QString& target) {
    if (!m_pController->StartListing(mode, target))
        return false;
    if (m_runStarted)
        m_runStarted();
    return true;
}

bool CAmbrelonDoc::StartSave(const QString& target) {
    if (target.isEmpty() || m_config.m_state.OutputType() == OUTPUT_DATABASE)
        return StartListing(RUN_SAVE, target);
    // A save whose end has not been taken yet still holds its file.
    if (IsRunning() || m_pSavedOutput)
        return false;
    auto output = std::make_unique<CAmStagedFile>();
    if (!output->Begin(target, CAmStagedFile::Mode::FollowLinks, {},
                       m_config.m_state.OutputType() == OUTPUT_XLSX)) {
        AmMessageBox(Globals().Text(IDS_LISTING_WRITE_FAILED).arg(target, StagingFailureText(*output)),
                     MessageIcon::Error);
        return false;
    }
    // The run writes through the staged file's descriptor, which stays open until EndSave.
    if (!m_pController->StartListing(RUN_SAVE, output->Target(), output->Descriptor())) {
        output->Discard();
        return false;
    }
    m_pSavedOutput = std::move(output);
    if (m_runStarted)
        m_runStarted();
    return true;
}

QString CAmbrelonDoc::EndSave(bool completed) {
    const std::unique_ptr<CAmStagedFile> output = std::move(m_pSavedOutput);
    if (!output)
        return QString();
    if (!completed) {
        output->Discard();
        return QString();
    }
    if (!output->Commit()) {
        AmMessageBox(
            Globals().Text(IDS_LISTING_WRITE_FAILED).arg(output->Target(), StagingFailureText(*output)),
            MessageIcon::Error);
        return QString();
    }
    return output->Target();
}

void CAmbrelonDoc::StopListingThread() {
    m_pController->StopListingThread();
}

bool CAmbrelonDoc::IsRunning() const {
    return !m_pController->IsIdle();
}

void CAmbrelonDoc::OnConfigurationLoaded() {
    CollectOptions(m_pController->Engine());
    SetTitle(PathFileName(m_config.m_strPathName) + (m_config.m_bModified ? QStringLiteral("*") : QString()));
}

void CAmbrelonDoc::OnRefreshListing() {
    StartListing(RUN_PREVIEW, QString());
}

bool CAmbrelonDoc::OnFileSendMail() {
    if (IsRunning())
        return false;
    // The previous mail's file has been handed over by now; the mail program may read it late, so each
    // file stays until the next send.
    CAmMailSystem::RemoveMailFile(m_strMailFile);
    m_strMailFile.clear();
    QString error;
    const QString file =
        CAmMailSystem::CreateMailFile(GetOutputExtension(m_config.m_state.OutputType()), &error);
    if (file.isEmpty()) {
        AmMessageBox(Globals().Text(IDS_TEMP_FILE_FAILED), MessageIcon::Error);
        return false;
    }
    m_strMailFile = file;
    const bool modified = IsModified();
    const bool started = StartListing(RUN_MAIL, m_strMailFile);
    SetModifiedFlag(modified);
    m_bMailPending = true;
    if (!started)
        EndMailRun(false);
    return started;
}

void CAmbrelonDoc::EndMailRun(bool handedOver) {
    if (!m_bMailPending)
        return;
    m_bMailPending = false;
    if (!handedOver) {
        CAmMailSystem::RemoveMailFile(m_strMailFile);
        m_strMailFile.clear();
    }
}

void CAmbrelonDoc::OnOptionChanged(int id) {
    switch (id) {
    case IDC_TOOL_TIPS:
    case IDC_SHELL_INTEGRATION: // file manager integration
    case IDC_FOLDER_ICONS:      // the frame refills the tree, which is an option change of its own
    case IDC_SAVE_ON_EXIT:
        // Program options: the document takes them at once; no listing depends on them.
        if (!*m_pSuppressOptionChange) {
            CollectDocumentOptions(m_config.m_state, m_options);
            SetModifiedFlag(true);
        }
        return;
    case IDC_AUTO_REFRESH: // ticking it starts a preview at once
        if (!*m_pSuppressOptionChange) {
            CollectDocumentOptions(m_config.m_state, m_options);
            SetModifiedFlag(true);
            if (m_options.m_bAutoRefresh)
                StartListing(RUN_PREVIEW, QString());
        }
        return;
    default:
        break;
    }
    if (m_options.m_bAutoRefresh) {
        if (*m_pSuppressOptionChange)
            return;
        if (id != IDC_COLUMN_LIST) {
            StartListing(RUN_PREVIEW, QString());
            if (*m_pSuppressOptionChange)
                return;
        }
    } else if (*m_pSuppressOptionChange) {
        return;
    }
    if (id != 0)
        SetModifiedFlag(true);
}

CreatedTempFile CAmbrelonDoc::CreateTempOutputFile(int outputType) {
    const QString ext = GetOutputExtension(outputType);
    // The run that wrote the previous file has ended.
    RemoveTempListingFile();
    const QString folder = m_strTempFolder.isEmpty() ? PrivateTempFolder() + u'/' : m_strTempFolder;
    for (int n = 1; n <= 100; ++n) {
        const QString name = folder + QStringLiteral("AMQ%1").arg(n, 4, 16, QLatin1Char('0')) + ext;
        // The folder may be the current one, which others may write: the file is written through this
        // descriptor, never opened again by its name.
        const int fd =
            open(EncodeFileName(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_strTempListingFile = name;
            m_nTempListingFd = fd;
            return {name, fd};
        }
    }
    AmMessageBox(Globals().Text(IDS_TEMP_FILE_FAILED), MessageIcon::Error);
    return {};
}

bool CAmbrelonDoc::DoFileSave(QString* errorText) {
    // The per-user folder is made when the first file is saved into it.
    ProgramFolders::MakeAppDataFolderFor(m_config.m_strPathName, m_config.m_bPortable,
                                         m_config.m_strProgramFolder);
    return m_config.SaveSettings(m_config.m_strPathName, true, errorText);
}

bool CAmbrelonDoc::SaveModified(const std::function<int(const QString&)>& ask) {
    QString error;
    if (m_options.m_bSaveOnExit) {
        if (DoFileSave(&error))
            return true;
        AmMessageBox(Globals().Text(IDS_SAVE_CONFIGURATION_FAILED).arg(m_config.m_strPathName, error),
                     MessageIcon::Error);
        return false;
    }
    if (!IsModified())
        return true;
    const int answer = ask(Globals().Text(IDS_SAVE_CHANGES).arg(PathFileName(m_config.m_strPathName)));
    if (answer < 0)
        return false;
    if (answer == 0)
        return true;
    if (DoFileSave(&error))
        return true;
    AmMessageBox(Globals().Text(IDS_SAVE_CONFIGURATION_FAILED).arg(m_config.m_strPathName, error),
                 MessageIcon::Error);
    return false;
}

void CAmbrelonDoc::SetModifiedFlag(bool modified) {
    if (m_config.m_bModified == modified)
        return;
    m_config.m_bModified = modified;
    QString title = m_strTitle;
    if (title.endsWith(u'*') && !modified)
        title.chop(1);
    else if (!title.endsWith(u'*') && modified)
        title += u'*';
    SetTitle(title);
}

void CAmbrelonDoc::SetTitle(const QString& title) {
    m_strTitle = title;
    if (m_titleChanged)
        m_titleChanged(m_strTitle);
}
