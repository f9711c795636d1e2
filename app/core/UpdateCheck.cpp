/*
 * Builds the check's URL from the configured folder address and the kernel's major.minor version,
 * and accepts only HTTPS or plain HTTP to a loopback host. Start loads the request module and
 * sends the GET asynchronously. The answer comes back through OnFinished into m_strUpdateAnswer,
 * and OnUpdateCheckResult classifies it with Judge, shows the dialog or a message, and then calls
 * m_answered. m_pRequest holds the running request: Abort deletes it so that it answers nothing,
 * and Start aborts first, so at most one check is pending. StartAutomatic adds a throttle kept in
 * the state file's "LastUpdateCheck" value.
 */
#include "app/core/UpdateCheck.h"

#include "app/core/MessageBox.h"
#include "app/core/UpdateRequest.h"
#include "model/Globals.h"
#include "shellext/state/StateFile.h"

#include <QMetaObject>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>

namespace {

// "localhost", an IPv4 address in 127.0.0.0/8, or the IPv6 loopback (also as an IPv4-mapped address).
bool IsLoopback(const QString& host) {
    // Only the bare name matches, in any case; a name such as "localhost.example" falls through to
    // the address parsers and fails.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Characters outside Latin-1 become '?', which neither parser accepts.
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

bool StartsWithNoCase(const QString& text, QLatin1String prefix) {
    // left() of a shorter text returns the whole text, so "UPD" does not match "UPDATE".
    return text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

} // namespace

CAmUpdateCheck::CAmUpdateCheck(const QString& checkAddress, const QString& downloadPage, QObject* window)
    : m_strCheckAddress(checkAddress.trimmed()), m_strDownloadPage(downloadPage.trimmed()),
      m_pWindow(window) {
    // Defaults keep every call valid without a window: the dialog answers No, and opening a page
    // fails, which shows the failure message.
    m_showDialog = [](const QString&, const QString&) { return kAnswerNo; };
    m_openUrl = [](const QUrl&) { return false; };
}

CAmUpdateCheck::~CAmUpdateCheck() {
    // Deletes a pending request, so that its answer can never reach this destroyed object.
    Abort();
}

bool CAmUpdateCheck::IsAllowedUrl(const QUrl& url) {
    // An empty host also rejects relative and file URLs.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && IsLoopback(url.host()));
}

bool CAmUpdateCheck::IsAvailable() const {
    // Checks the exact URL Start would send, the kernel version included.
    return !m_strCheckAddress.isEmpty() && IsAllowedUrl(CheckUrl(m_strCheckAddress, KernelVersion()));
}

QUrl CAmUpdateCheck::CheckUrl(const QString& checkAddress, const QString& osVersion) {
    QString base = checkAddress;
    // Without the slash, the page name would be glued onto the last path segment.
    if (!base.endsWith(u'/'))
        base += u'/';
    // In strict mode a malformed address gives an invalid URL, which IsAllowedUrl then rejects.
    QUrl url(base + QStringLiteral("checkversion.php"), QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), QStringLiteral(AM_VERSION));
    query.addQueryItem(QStringLiteral("os"), osVersion);
    url.setQuery(query);
    return url;
}

QString CAmUpdateCheck::KernelVersion() {
    // "6.1.0-18-amd64" gives "6.1".
    const QStringList parts = QSysInfo::kernelVersion().split(u'.');
    unsigned major = 0;
    unsigned minor = 0;
    const auto number = [](const QString& text) {
        unsigned value = 0;
        const QByteArray digits = text.toLatin1();
        // from_chars stops at the first non-digit and leaves value at 0 when there is no leading
        // digit; e.g. "6", "1", "0-18-amd64" give 6 and 1, and an empty kernel string gives "0.0".
        std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
        return value;
    };
    if (!parts.isEmpty())
        major = number(parts.at(0));
    if (parts.size() > 1)
        minor = number(parts.at(1));
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

bool CAmUpdateCheck::Start(bool automatic) {
    if (!IsAvailable())
        return false;
    // A second check replaces the first, which then answers nothing.
    Abort();
    m_strUpdateAnswer.clear();
    QString error;
    const UpdateRequest::StartFunction start = UpdateRequest::Load(&error);
    if (!start) {
        // Without the request's module the check fails as an unreachable server would: afterwards.
        auto* pending = new QObject(this);
        m_pRequest = pending;
        // Runs on a later pass of the event loop, after Start has returned. The load error becomes
        // the answer: Error for a manual check, Nothing for an automatic one.
        QTimer::singleShot(0, pending, [this, pending, automatic, error] {
            m_pRequest = nullptr;
            pending->deleteLater();
            OnFinished(error, automatic);
        });
        return true;
    }
    m_pRequest =
        start(CheckUrl(m_strCheckAddress, KernelVersion()), this, [this, automatic](const QString& answer) {
            // Clears m_pRequest before handling, so that IsRunning is false meanwhile and a Start
            // from inside m_answered does not delete the finishing request.
            if (QObject* request = m_pRequest) {
                m_pRequest = nullptr;
                request->deleteLater();
            }
            OnFinished(answer, automatic);
        });
    return true;
}

void CAmUpdateCheck::Abort() {
    // The request, deleted, drops its transfer and answers nothing.
    delete m_pRequest;
    m_pRequest = nullptr;
}

void CAmUpdateCheck::OnFinished(const QString& answer, bool automatic) {
    m_strUpdateAnswer = answer;
    OnUpdateCheckResult(automatic);
}

CAmUpdateCheck::Outcome CAmUpdateCheck::Judge(const QString& answer, bool automatic, QString* version,
                                              QString* changes) {
    // Tested before the automatic filter, so an automatic check still shows the dialog; "NO
    // UPDATE" does not start with "UPDATE".
    if (StartsWithNoCase(answer, QLatin1String("UPDATE"))) {
        const qsizetype lineFeed = answer.indexOf(u'\n');
        const QString first = lineFeed < 0 ? answer : answer.left(lineFeed);
        if (version)
            *version = first.mid(7);
        if (changes)
            *changes = lineFeed < 0 ? QString() : answer.mid(lineFeed + 1);
        return Outcome::Dialog;
    }
    if (automatic)
        return Outcome::Nothing;
    if (StartsWithNoCase(answer, QLatin1String("NO UPDATE")))
        return Outcome::NoUpdate;
    // Any other text, whether empty or a failure's reason, is an error for a manual check.
    return Outcome::Error;
}

void CAmUpdateCheck::OnUpdateCheckResult(bool automatic) {
    QString version;
    QString changes;
    const Outcome outcome = Judge(m_strUpdateAnswer, automatic, &version, &changes);
    switch (outcome) {
    case Outcome::Dialog:
        if (m_showDialog(version, changes) == kAnswerYes) {
            // The download page of the ini opens in the browser; the window closes only once it did.
            const QUrl page(m_strDownloadPage, QUrl::StrictMode);
            // The page is opened only when it is set and allowed; otherwise the message names the
            // configured text.
            if (m_strDownloadPage.isEmpty() || !IsAllowedUrl(page) || !m_openUrl(page)) {
                AmMessageBox(Globals().Text(IDS_DOWNLOAD_PAGE_FAILED).arg(m_strDownloadPage),
                             MessageIcon::Error);
            } else if (m_pWindow) {
                // Called by name through the meta-object system; a destroyed window leaves the
                // QPointer null, and nothing is closed.
                QMetaObject::invokeMethod(m_pWindow, "close");
            }
        }
        break;
    case Outcome::NoUpdate:
        AmMessageBox(Globals().Text(5026), MessageIcon::Information, Globals().Text(5027));
        break;
    case Outcome::Error:
        AmMessageBox(Globals().Text(5031), MessageIcon::Information, Globals().Text(5028));
        break;
    case Outcome::Nothing:
        break;
    }
    // Called for every outcome, Nothing included.
    if (m_answered)
        m_answered(outcome);
}

bool CAmUpdateCheck::StartAutomatic(bool optionOn, int64_t now, const std::string& stateFile) {
    if (!optionOn || !IsAvailable())
        return false;
    // A missing or unparsable value leaves last at 0, so the check is due.
    int64_t last = 0;
    std::string value;
    if (StateFile::ReadValue(stateFile, "LastUpdateCheck", value)) {
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), last);
        // The whole value must be a number: "123x" counts as no value.
        if (ec != std::errc() || end != value.data() + value.size())
            last = 0;
    }
    // E.g. with last 1000, a now of 2679399 waits and 2679400 checks; a last in the future also
    // waits.
    if (now - last < kCheckInterval)
        return false;
    const bool started = Start(true);
    std::string error;
    // Written even when Start failed; a write failure is ignored.
    StateFile::WriteValue(stateFile, "LastUpdateCheck", std::to_string(now), error);
    return started;
}
