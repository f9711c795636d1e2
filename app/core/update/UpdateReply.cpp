/*
 * Each object sends one GET through its own network manager, with caching off, same-origin
 * redirects only and a transfer timeout. Progress beyond the size limit aborts the transfer.
 * OnFinished turns the reply into one answer text and calls done once. The destructor disconnects
 * before aborting, so a deleted request never answers. The exported entry point creates the object
 * for the loader.
 */
#include "app/core/update/UpdateReply.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <type_traits>

namespace {

// Answers of 1 to this many bytes count; anything longer is no answer.
constexpr qint64 kMaxAnswer = 65535;
// Milliseconds without data before the transfer is aborted.
constexpr int kTransferTimeout = 30000;

} // namespace

CAmUpdateReply::CAmUpdateReply(const QUrl& url, QObject* parent, UpdateRequest::Done done)
    : QObject(parent), m_pNetwork(new QNetworkAccessManager(this)), m_done(std::move(done)) {
    // Uses the system proxy settings; this setting holds for the whole process.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // Follows redirects only to the same scheme, host and port.
    m_pNetwork->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/*");
    request.setRawHeader("User-Agent", "AmbrelonUpdateChecker");
    // Always fetches from the network, and stores nothing in a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kTransferTimeout);
    QNetworkReply* reply = m_pNetwork->get(request);
    m_pReply = reply;
    // An answer longer than the limit is not read to its end.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxAnswer) {
            // Marks the reason, so that OnFinished gives an empty answer instead of the abort's
            // error text.
            reply->setProperty("overlong", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this] { OnFinished(); });
}

CAmUpdateReply::~CAmUpdateReply() {
    if (QNetworkReply* reply = m_pReply) {
        m_pReply = nullptr;
        // abort() may emit finished; disconnecting first keeps OnFinished and done from running
        // during destruction.
        reply->disconnect(this);
        reply->abort();
    }
}

void CAmUpdateReply::OnFinished() {
    QNetworkReply* reply = m_pReply;
    // Handles the reply only once.
    if (!reply)
        return;
    m_pReply = nullptr;
    // Deferred, so the reply can still be read below.
    reply->deleteLater();
    QString answer;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property("overlong").toBool()) {
        answer.clear();
    } else if (reply->error() != QNetworkReply::NoError) {
        // An error's text becomes the answer, capped at 1024 characters.
        answer = reply->errorString().left(1024);
    } else if (status < 200 || status > 299) {
        // E.g. a 404 gives "The server answered with status 404.".
        answer = QStringLiteral("The server answered with status %1.").arg(status);
    } else {
        // Reads one byte more than the limit, so that a longer body is rejected, and atEnd
        // confirms nothing is left.
        QByteArray body = reply->read(kMaxAnswer + 1);
        if (!body.isEmpty() && body.size() <= kMaxAnswer && reply->atEnd()) {
            // The answer ends at a NUL byte, as a C string would.
            const qsizetype nul = body.indexOf('\0');
            if (nul >= 0)
                body.truncate(nul);
            answer = QString::fromUtf8(body);
        }
    }
    // The answer may delete this object: nothing follows it.
    const UpdateRequest::Done done = m_done;
    done(answer);
}

// The module's entry point (UpdateRequest::kEntryPoint).
extern "C" Q_DECL_EXPORT QObject* AmStartUpdateRequest(const QUrl& url, QObject* parent,
                                                       const UpdateRequest::Done& done) {
    // Fails to compile if the signature drifts from the type the loader casts to.
    static_assert(std::is_same_v<decltype(&AmStartUpdateRequest), UpdateRequest::StartFunction>);
    return new CAmUpdateReply(url, parent, done);
}
