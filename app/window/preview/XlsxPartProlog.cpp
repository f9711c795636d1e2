#include "app/window/preview/XlsxPartProlog.h"

#include <QString>
#include <QStringDecoder>

namespace {

// Where the scan of the prolog stopped.
enum class Stop {
    Root,         // at the root element's "<" and the character after it
    Other,        // at something a prolog does not hold
    DocumentType, // at "<!D"
    TextEnds,     // inside a construct, or before any: the text ends first
};

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Scans the prolog of text from at (past the XML declaration); end receives the position past the last
// character looked at.
Stop ScanProlog(QStringView text, qsizetype at, qsizetype& end) {
    const auto stop = [&end](Stop kind, qsizetype position) {
        end = position;
        return kind;
    };
    while (at < text.size()) {
        if (IsSpace(text[at])) {
            ++at;
            continue;
        }
        if (text[at] != u'<')
            return stop(Stop::Other, at + 1);
        const QStringView rest = text.sliced(at);
        qsizetype close = -1;
        if (rest.startsWith(u"<?")) {
            close = rest.indexOf(u"?>", 2);
            if (close >= 0)
                close += 2;
        } else if (rest.startsWith(u"<!--")) {
            close = rest.indexOf(u"-->", 4);
            if (close >= 0)
                close += 3;
        } else if (rest.startsWith(u"<!D")) {
            return stop(Stop::DocumentType, at + 3);
        } else if (QStringView(u"<!--").startsWith(rest)) {
            break; // "<", "<!" or "<!-" at the end: a comment or a document type may follow
        } else if (rest[1] == u'!') {
            return stop(Stop::Other, at + 2);
        } else {
            return stop(Stop::Root, at + 2);
        }
        if (close < 0)
            break;
        at += close;
    }
    return stop(Stop::TextEnds, text.size());
}

// The value of the encoding pseudo-attribute of an XML declaration's text, empty when there is none.
QString DeclaredEncoding(QStringView declaration) {
    const qsizetype key = declaration.indexOf(u"encoding");
    if (key < 0)
        return {};
    qsizetype i = key + 8;
    while (i < declaration.size() && IsSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || declaration[i] != u'=')
        return {};
    ++i;
    while (i < declaration.size() && IsSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || (declaration[i] != u'"' && declaration[i] != u'\''))
        return {};
    const qsizetype close = declaration.indexOf(declaration[i], i + 1);
    return close < 0 ? QString() : declaration.sliced(i + 1, close - i - 1).toString();
}

} // namespace

XlsxProlog ReadXlsxProlog(QByteArrayView part) {
    // As the parser: the encoding its start shows, else UTF-8.
    const QStringDecoder::Encoding start =
        QStringDecoder::encodingForData(part, u'<').value_or(QStringDecoder::Utf8);
    // A prolog is short: a first look at a few kilobytes, then twice as many until the prolog ends.
    for (qsizetype size = 4096;; size *= 2) {
        const bool whole = size >= part.size();
        const QByteArrayView bytes = whole ? part : part.first(size);
        QStringDecoder decoder(start);
        const QString text = decoder(bytes);
        qsizetype at = 0;
        QString declared;
        if (text.startsWith(u"<?xml")) {
            const qsizetype close = text.indexOf(u"?>", 5);
            if (close < 0 && !whole)
                continue;
            if (close >= 0) {
                declared = DeclaredEncoding(QStringView(text).sliced(5, close - 5));
                at = close + 2;
            } else {
                at = text.size();
            }
        }
        qsizetype end = at;
        const Stop stop = ScanProlog(text, at, end);
        if (stop == Stop::TextEnds && !whole)
            continue;
        if (!declared.isEmpty()) {
            // The parser decodes the whole part again in the declared encoding and goes on past the
            // declaration: the prolog must read the same.
            QStringDecoder named(declared.toUtf8().constData());
            if (named.isValid()) {
                const QString again = named(bytes);
                if (QStringView(again).mid(at, end - at) != QStringView(text).sliced(at, end - at))
                    return XlsxProlog::OtherEncoding;
            }
        }
        return stop == Stop::DocumentType ? XlsxProlog::DocumentType : XlsxProlog::Plain;
    }
}
