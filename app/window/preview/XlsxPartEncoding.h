#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

// The encoding of a workbook's XML part, from its first bytes: UTF-8 or UTF-16 as its byte-order mark or
// its first "<" shows, which its XML declaration may name again but never change. Any other encoding, a
// declaration naming one that disagrees with the bytes, or a declaration not written as workbooks write
// them (a pseudo-attribute twice, out of order, or with a reference in it) is refused, so that the
// part is read one way only.
struct XlsxPartEncoding {
    // Bytes enough to hold the byte-order mark and any XML declaration a workbook writes.
    static constexpr qsizetype kHeadSize = 512;

    std::optional<QStringDecoder::Encoding> encoding; // none when refused
    QString refusal;                                  // why, when refused

    // head: the part's first kHeadSize bytes, or all of it when shorter.
    static XlsxPartEncoding Read(QByteArrayView head);
};
