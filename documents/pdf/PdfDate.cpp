#include "documents/pdf/PdfDate.h"

#include "documents/pdf/PdfText.h"
#include "model/Utilities.h"

namespace {

int Field(const QString& text, qsizetype at, qsizetype length) {
    const int64_t value = PdfDecimal(text.mid(at, length));
    return value < 0 || value > 65535 ? -1 : static_cast<int>(value);
}

} // namespace

FileTime ParsePdfDate(const QString& date) {
    if (date.size() <= 2 || !date.startsWith(QLatin1String("D:")))
        return 0;
    QString text = date;
    // "19" followed by the years since 1900 ("D:19101..." for 2001), written by some old producers; a
    // 17th character that is no digit ("Z" of a real 1910 date) leaves the text alone.
    if (text.size() == 17 && text.mid(2, 3) == QLatin1String("191") && text[16].isDigit())
        text = QStringLiteral("D:20") + text.mid(5);
    const int year = Field(text, 2, 4);
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() > 15) {
        month = Field(text, 6, 2);
        day = Field(text, 8, 2);
        hour = Field(text, 10, 2);
        minute = Field(text, 12, 2);
        second = Field(text, 14, 2);
    }
    int32_t offset = 0;
    // "+HH'mm'", or "+HH'mm" without the closing apostrophe.
    if (text.size() == 23 || (text.size() == 22 && text[19] == QLatin1Char('\''))) {
        const int64_t hours = PdfDecimal(text.mid(16, 3));
        const int64_t minutes = PdfDecimal(text.mid(16, 1) + text.mid(20, 2));
        if (hours > -100 && hours < 100)
            offset = static_cast<int32_t>(hours * 60 + minutes);
    }
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return 0;
    return LocalTimeToUtc(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                          static_cast<uint16_t>(day), static_cast<uint16_t>(hour),
                          static_cast<uint16_t>(minute), static_cast<uint16_t>(second), offset);
}
