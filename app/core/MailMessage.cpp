/*
 * Builds a complete MIME message for sendmail-style input. Build first rejects a recipient or
 * subject that would break a header, then writes the headers, one multipart/mixed part holding the
 * attachment, and the closing boundary. EncodeSubject folds the subject into RFC 2047 encoded
 * words, ContentType picks the part's type from the extension, and Base64Lines wraps the body.
 * Every line ends in LF alone.
 */
#include "app/core/MailMessage.h"

#include "model/Globals.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace {

// RFC 5322's limit for a header line, with room for the field name.
constexpr qsizetype kMaxRecipientLength = 900;
// Bytes of UTF-8 per encoded word: 45 bytes give 60 base64 characters, 72 with the word's frame.
constexpr qsizetype kWordBytes = 45;

// Wraps base64 at 76 characters per line, each ended by LF: 100 data bytes give 136 characters, a
// line of 76 and one of 60. Empty data gives no lines at all.
QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / 76 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        lines += encoded.mid(i, 76);
        lines += '\n';
    }
    return lines;
}

bool IsPlainAscii(const QString& text) {
    for (const QChar c : text) {
        // A name that passes can stand between quotes unescaped, since it holds no quote,
        // backslash or control character.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

} // namespace

bool CAmMailMessage::IsHeaderSafe(const QString& text) {
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0));
}

QByteArray CAmMailMessage::EncodeSubject(const QString& subject) {
    // Words never split a character: each takes whole code points up to kWordBytes bytes.
    QByteArray out;
    QByteArray word;
    const auto flush = [&] {
        if (word.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < subject.size();) {
        // A surrogate pair is taken whole, so that its four UTF-8 bytes never land in two
        // different words.
        const qsizetype length = subject.at(i).isHighSurrogate() && i + 1 < subject.size() ? 2 : 1;
        const QByteArray bytes = subject.mid(i, length).toUtf8();
        // For 50 ASCII characters the first word fills at 45 bytes, and the last 5 start a second
        // word on a folded line.
        if (word.size() + bytes.size() > kWordBytes)
            flush();
        word += bytes;
        i += length;
    }
    flush();
    return out;
}

QByteArray CAmMailMessage::ContentType(const QString& fileName) {
    // Takes the text after the last dot, lowercased, so "Listing.TXT" gives "txt"; a name without
    // a dot is compared whole and falls to octet-stream.
    const QString ext = fileName.section(u'.', -1).toLower();
    if (ext == u"txt")
        return "text/plain; charset=utf-8";
    if (ext == u"html")
        return "text/html";
    if (ext == u"csv")
        return "text/csv";
    if (ext == u"xlsx")
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    return "application/octet-stream";
}

bool CAmMailMessage::Build(const QString& recipient, const QString& subject, const QString& attachmentName,
                           const QByteArray& attachment, QByteArray& message, QString* errorText) {
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (!IsHeaderSafe(recipient))
        return fail(Globals().Text(IDS_MAIL_RECIPIENT_BREAK));
    if (!IsHeaderSafe(subject))
        return fail(Globals().Text(IDS_MAIL_SUBJECT_BREAK));
    // The line-break checks come first, so a recipient that is only a line break is reported as a
    // break, not as empty.
    if (recipient.trimmed().isEmpty())
        return fail(Globals().Text(IDS_MAIL_NO_RECIPIENT));
    if (recipient.size() > kMaxRecipientLength)
        return fail(Globals().Text(IDS_MAIL_RECIPIENT_TOO_LONG));

    // Base64 never contains "_", so the "=_" start keeps the boundary out of the attachment's
    // lines.
    const QByteArray boundary = "=_ambrelon_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // The name as a plain quoted string when it is plain ASCII, else in RFC 2231's UTF-8 form.
    QByteArray nameParameter;
    if (IsPlainAscii(attachmentName))
        nameParameter = "filename=\"" + attachmentName.toLatin1() + '"';
    else
        nameParameter = "filename*=UTF-8''" + QUrl::toPercentEncoding(attachmentName);

    message.clear();
    message += "To: " + recipient.toUtf8() + '\n';
    message += "Subject: " + EncodeSubject(subject) + '\n';
    message += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + '\n';
    message += "MIME-Version: 1.0\n";
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n";
    message += '\n';
    message += "This is a MIME message.\n";
    message += "--" + boundary + '\n';
    message += "Content-Type: " + ContentType(attachmentName) + '\n';
    message += "Content-Transfer-Encoding: base64\n";
    message += "Content-Disposition: attachment; " + nameParameter + '\n';
    message += '\n';
    message += Base64Lines(attachment);
    message += "--" + boundary + "--\n";
    return true;
}
