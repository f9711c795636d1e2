#pragma once

#include "app/core/UpdateRequest.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// One update check's GET request and its answer. Deleting it aborts the request without an answer.
class CAmUpdateReply : public QObject {
public:
    CAmUpdateReply(const QUrl& url, QObject* parent, UpdateRequest::Done done);
    ~CAmUpdateReply() override;

private:
    void OnFinished();

    QNetworkAccessManager* m_pNetwork;
    QNetworkReply* m_pReply = nullptr;
    UpdateRequest::Done m_done;
};
