#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>

// Asks the maker's server whether a newer version exists, and answers the user: the update dialog, a
// message, or (an automatic check without news) nothing. The request runs asynchronously on the
// user-interface thread (UpdateRequest); the server's address comes from the program's ini, and without
// one no check is ever made.
class CAmUpdateCheck : public QObject {
public:
    enum class Outcome { Nothing, Dialog, NoUpdate, Error };

    // checkAddress: the folder URL that holds "checkversion.php"; downloadPage: what "Yes" opens.
    // window: closed once the download page opened (through its close slot).
    CAmUpdateCheck(const QString& checkAddress, const QString& downloadPage, QObject* window);
    ~CAmUpdateCheck() override;

    // True when the address is set and allowed: HTTPS, or plain HTTP to a loopback address.
    bool IsAvailable() const;
    static bool IsAllowedUrl(const QUrl& url);
    // The check's URL: the page under the address with the program's and the kernel's version.
    static QUrl CheckUrl(const QString& checkAddress, const QString& osVersion);
    // The running kernel's "major.minor".
    static QString KernelVersion();

    // Sends the request; false (nothing sent) when no allowed address is set.
    bool Start(bool automatic);
    bool IsRunning() const { return m_pRequest != nullptr; }
    // Drops a running check: it answers nothing.
    void Abort();

    // The automatic check at an interactive start: when the option is on and at least 2678400 seconds
    // passed since the state file's "LastUpdateCheck", starts a check and writes now there (whether or
    // not the check could start). True when a check started.
    bool StartAutomatic(bool optionOn, int64_t now, const std::string& stateFile);
    static constexpr int64_t kCheckInterval = 2678400;

    // The answer's meaning for a check of the kind; version and changes filled for the dialog.
    static Outcome Judge(const QString& answer, bool automatic, QString* version, QString* changes);
    // Shows what the answer asks for.
    void OnUpdateCheckResult(bool automatic);

    // The answer text of the last check: the server's text, or a failure's reason.
    QString m_strUpdateAnswer;
    // The update dialog's answers.
    static constexpr int kAnswerYes = 6;
    static constexpr int kAnswerNo = 7;
    // The update dialog; returns its answer. The window sets it; without one the answer is No.
    std::function<int(const QString& version, const QString& changes)> m_showDialog;
    // Opens a page in the browser. The window sets it; without one nothing opens.
    std::function<bool(const QUrl&)> m_openUrl;
    // Called after each answer was handled, with what was shown.
    std::function<void(Outcome)> m_answered;

private:
    void OnFinished(const QString& answer, bool automatic);

    QString m_strCheckAddress;
    QString m_strDownloadPage;
    QPointer<QObject> m_pWindow;
    // The running request (made by the update request module).
    QPointer<QObject> m_pRequest;
};
