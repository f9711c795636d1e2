#pragma once

#include "app/core/Configuration.h"
#include "engine/run/ListingPhases.h"
#include "options/model/DocumentOptions.h"
#include "platform/TempFiles.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CAmRunController;
class CAmStagedFile;

// View-update hints of the document.
enum DocumentHint : int {
    HINT_AM_COLLECT_OPTIONS = 1026,
    HINT_AM_SHOW_LISTING = 1029,
    HINT_AM_PRINT_LISTING = 1035,
    HINT_AM_PREVIEW_LISTING = 1036,
};

// The document: its configuration (the option state is the master copy of every option), the run
// controller with the listing engine, the program options and the temporary listing file. Every listing run
// starts and stops here.
class CAmbrelonDoc {
public:
    // suppressOptionChange: the application's flag that holds option changes back during start-up and
    // configuration loads (never null).
    CAmbrelonDoc(const bool* suppressOptionChange, CAmListingPhases phases);
    ~CAmbrelonDoc();
    CAmbrelonDoc(const CAmbrelonDoc&) = delete;
    CAmbrelonDoc& operator=(const CAmbrelonDoc&) = delete;

    // The views: every hint goes to this function (the pages and the folder pane answer the collect hint).
    void SetUpdateAllViews(std::function<void(int hint)> update) { m_updateAllViews = std::move(update); }
    // The object that receives the run's events (the main frame).
    void SetNotifyTarget(QObject* target);
    // The folder for temporary listing files (with a trailing "/").
    void SetTempFolder(const QString& folder) { m_strTempFolder = folder; }
    // Called when the title changes.
    void SetTitleChanged(std::function<void(const QString&)> changed) { m_titleChanged = std::move(changed); }

    // Called after a run has been started (the main frame shows its busy state).
    void SetRunStarted(std::function<void()> started) { m_runStarted = std::move(started); }

    // Starts a run unless one is under way (then the request is dropped); true when it started.
    bool StartListing(int mode, const QString& target);
    // Save listing: target is written under a temporary name beside it (CAmStagedFile) and replaced when
    // the run has completed (EndSave). A target that cannot be written is reported and starts nothing. An
    // empty target or a database run saves as StartListing(RUN_SAVE, target). False when nothing started.
    bool StartSave(const QString& target);
    // True from a started StartSave until its EndSave.
    bool IsSavePending() const { return m_pSavedOutput != nullptr; }
    // The end of the pending save: a completed run replaces the target and returns its path (a failure to
    // replace it is reported, and returns an empty text); a stopped or failed one leaves the earlier file
    // as it was and returns an empty text. Nothing happens when no save is pending.
    QString EndSave(bool completed);
    void StopListingThread();
    bool IsRunning() const;
    void OnRefreshListing();
    void OnCancelListing() { StopListingThread(); }
    // Send listing: a mail run into a new file named "Listing" + the output type's extension in a private
    // folder; the modified flag stays as it was. False when no file could be made (reported).
    bool OnFileSendMail();
    const QString& MailFile() const { return m_strMailFile; }
    // The end of a mail run: handed over, the file stays for the mail program (until the next send);
    // otherwise (stopped, failed) it is removed now. Nothing happens when no mail run is pending.
    void EndMailRun(bool handedOver);

    // After a configuration load: the options copied into the engine and the document (the collect hint),
    // the title from the configuration's file name.
    void OnConfigurationLoaded();

    // An option control changed (id 0: a loader; 1442: the column-order list).
    void OnOptionChanged(int id);

    // A new empty temporary listing file "AMQnnnn" + the output type's extension, created exclusively and
    // kept open (a link of that name is never followed); the previous one is closed and deleted. Its
    // descriptor stays the document's: the run writes through it. Path empty and fd -1 when none could be
    // made (reported).
    CreatedTempFile CreateTempOutputFile(int outputType);
    const QString& TempListingFile() const { return m_strTempListingFile; }

    // Writes the configuration to the document's path; false with errorText on failure.
    bool DoFileSave(QString* errorText = nullptr);
    // Before closing: with "Save configuration on exit" the configuration is written without asking;
    // otherwise a modified document asks (ask returns 1 yes, 0 no, -1 cancel). False keeps the program open.
    bool SaveModified(const std::function<int(const QString& question)>& ask);

    void SetModifiedFlag(bool modified);
    bool IsModified() const { return m_config.m_bModified; }
    const QString& Title() const { return m_strTitle; }
    void SetTitle(const QString& title);

    CAmConfiguration m_config;
    CAmDocumentOptions m_options;
    CAmRunController& Controller() { return *m_pController; }

private:
    void CollectOptions(class CAmListingEngine& engine);
    void RemoveTempListingFile();

    const bool* m_pSuppressOptionChange;
    std::unique_ptr<CAmRunController> m_pController;
    std::function<void(int)> m_updateAllViews;
    std::function<void(const QString&)> m_titleChanged;
    std::function<void()> m_runStarted;
    QString m_strTempListingFile;
    int m_nTempListingFd = -1;
    std::unique_ptr<CAmStagedFile> m_pSavedOutput;
    QString m_strMailFile;
    bool m_bMailPending = false;
    QString m_strTempFolder;
    QString m_strTitle;
};
