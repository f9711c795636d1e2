#pragma once

#include <QByteArray>
#include <QString>

// A MIME message with one attachment and no body text, as sendmail -t reads it: the recipient in the To
// header, the subject encoded as RFC 2047 UTF-8 words, the attachment in base64.
class CAmMailMessage {
public:
    // False when the text cannot stand in a header: it holds a line break (CR or LF) or NUL.
    static bool IsHeaderSafe(const QString& text);
    // The subject as encoded words in folded lines after "Subject: ".
    static QByteArray EncodeSubject(const QString& subject);
    // The MIME type of an attachment by its name's extension.
    static QByteArray ContentType(const QString& fileName);

    // The whole message with CR LF line ends replaced by LF (sendmail's input). False with errorText set
    // when the recipient or the subject cannot stand in a header.
    static bool Build(const QString& recipient, const QString& subject, const QString& attachmentName,
                      const QByteArray& attachment, QByteArray& message, QString* errorText = nullptr);
};
