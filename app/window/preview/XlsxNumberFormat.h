#pragma once

#include <QString>

#include <vector>

// The number formats of a workbook's cells as the preview needs them: which codes show dates and times,
// and a day serial shown by such a code.
namespace XlsxNumberFormat {

// The most characters a date code gives one cell; what it would show beyond is cut. Spreadsheet programs
// take codes of at most 255 characters, and no part of a code shows more than 9/4 of its own length
// ("mmmm" as "September"), so the text of any code they take is shown whole.
constexpr qsizetype kMaxDateText = 1024;

// A code parsed once, for all the cells shown with it.
class DateCode {
public:
    DateCode() = default; // no date code: shows nothing
    explicit DateCode(const QString& code);

    // True when the code shows a date or a time ("yyyy-mm-dd hh:mm"), false for plain numbers ("0.00").
    bool IsDate() const { return m_date; }
    // A day serial (days since 1899-12-30, the fraction the time of day) as the code shows it, at most
    // kMaxDateText characters; times are cut to the smallest unit shown, as spreadsheet programs do.
    // Empty when the serial is out of range.
    QString Format(double serial) const;

    // One part of a code: a run of one letter, or literal text.
    struct Token {
        // 'y', 'm', 'd', 'h', 's', 'M' (minutes), 'f' (fraction of a second), 'a' (AM/PM); 0 literal
        QChar letter;
        int count = 0;
        QString text;
    };

private:
    std::vector<Token> m_tokens;
    int m_smallest = 0; // 0 days, 1 hours, 2 minutes, 3 seconds, 4 + n: n fraction digits
    bool m_twelveHours = false;
    bool m_date = false;
};

// The code of a built-in format id the date formats use (14 to 22, 45 to 47); empty for the others.
QString BuiltinCode(int id);

// DateCode(code).IsDate(), for one code.
bool IsDateCode(const QString& code);

// DateCode(code).Format(serial), for one cell: a reader of many cells parses the code once.
QString FormatDate(double serial, const QString& code);

} // namespace XlsxNumberFormat
