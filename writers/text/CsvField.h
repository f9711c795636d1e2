#pragma once

#include <QString>
#include <QStringView>

// What becomes of the line feeds of a CSV field, the separator in front of it included.
enum class CsvLineFeeds {
    AsData,  // left as they are
    Marked,  // marked as data (CAmOutputFile::KeepLineFeeds): written as bare line feeds
    AsBlanks // replaced by blanks
};

// Appends the separator and the value as one CSV field (RFC 4180): lone surrogates as
// ShowUndecodableBytes shows them; the field is quoted when the shown value holds a quote, the separator's
// first character or a line break, or when the separator is empty; quotes inside are doubled.
void AppendCsvField(QString& out, const QString& separator, QStringView value, CsvLineFeeds lineFeeds);
