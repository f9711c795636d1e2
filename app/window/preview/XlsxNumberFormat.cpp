/*
 * Parses a spreadsheet number-format code into tokens once and renders day serials through them.
 * Tokens splits the code's first section into letter runs and literal text and decides which "m"
 * runs mean minutes. The DateCode constructor reads from those tokens whether the code shows a
 * date, whether hours are on a twelve-hour clock, and the smallest unit shown. Format cuts the
 * time to that unit before writing each token. BuiltinCode gives codes for built-in ids, and
 * IsDateCode and FormatDate wrap one parse each.
 */
#include "app/window/preview/XlsxNumberFormat.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace XlsxNumberFormat {

namespace {

using Token = DateCode::Token;

// The code's first section (up to an unquoted ';') split into tokens; bracketed parts ([$-409], colours)
// are left out.
std::vector<Token> Tokens(const QString& code) {
    std::vector<Token> tokens;
    // Consecutive literal characters join one token, so "yyyy-mm" gives y(4), literal "-", m(2).
    const auto literal = [&tokens](const QString& text) {
        if (!tokens.empty() && tokens.back().letter.isNull())
            tokens.back().text += text;
        else
            tokens.push_back({QChar(), 0, text});
    };
    for (qsizetype i = 0; i < code.size();) {
        const QChar c = code[i];
        if (c == u';')
            break;
        if (c == u'"') {
            // A quote with no closing quote takes the rest of the code as literal text.
            const qsizetype end = code.indexOf(u'"', i + 1);
            literal(code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1));
            i = end < 0 ? code.size() : end + 1;
            continue;
        }
        // A backslash makes the next character literal; a backslash at the very end falls through
        // and is kept as a literal itself.
        if (c == u'\\' && i + 1 < code.size()) {
            literal(code.mid(i + 1, 1));
            i += 2;
            continue;
        }
        if (c == u'[') {
            // A bracketed part is skipped whole, and a "[" with no "]" skips the rest of the code.
            const qsizetype end = code.indexOf(u']', i);
            i = end < 0 ? code.size() : end + 1;
            continue;
        }
        // "AM/PM" in any case becomes one 'a' token, which the constructor turns into twelve-hour
        // display.
        if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({QChar(u'a'), 1, QString()});
            i += 5;
            continue;
        }
        const QChar lower = c.toLower();
        // A run of one letter in any case is one token with its length, so "DDDD" gives d with
        // count 4.
        if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's') {
            qsizetype end = i;
            while (end < code.size() && code[end].toLower() == lower)
                ++end;
            tokens.push_back({lower, static_cast<int>(end - i), QString()});
            i = end;
            continue;
        }
        // ".0" counts as a fraction only directly after a seconds token: "ss.00" gives f with
        // count 2; anywhere else the point is literal.
        if (c == u'.' && i + 1 < code.size() && code[i + 1] == u'0' && !tokens.empty() &&
            tokens.back().letter == u's') {
            qsizetype end = i + 1;
            while (end < code.size() && code[end] == u'0')
                ++end;
            tokens.push_back({QChar(u'f'), static_cast<int>(end - i - 1), QString()});
            i = end;
            continue;
        }
        literal(QString(c));
        ++i;
    }
    // "m" is minutes right after hours or right before seconds.
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].letter != u'm')
            continue;
        bool minutes = false;
        // Searches back past literals to the nearest letter, then forward, so "h:mm" and "mm:ss"
        // are minutes while "yyyy-mm" stays a month.
        for (size_t b = t; b-- > 0;) {
            if (!tokens[b].letter.isNull()) {
                minutes = tokens[b].letter == u'h';
                break;
            }
        }
        for (size_t a = t + 1; !minutes && a < tokens.size(); ++a) {
            if (!tokens[a].letter.isNull()) {
                minutes = tokens[a].letter == u's';
                break;
            }
        }
        if (minutes)
            tokens[t].letter = u'M';
    }
    return tokens;
}

QString Digits(int64_t value, int count) {
    // Pads with zeros to count digits and never cuts: Digits(7, 2) is "07", Digits(123, 2) is
    // "123".
    return QString::number(value).rightJustified(count, u'0');
}

} // namespace

// Any other id gives an empty code, from which DateCode makes no tokens and no date.
QString BuiltinCode(int id) {
    switch (id) {
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    default:
        return QString();
    }
}

DateCode::DateCode(const QString& code) : m_tokens(Tokens(code)) {
    const bool general = code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
    for (const Token& t : m_tokens) {
        if (!t.letter.isNull() && !general)
            m_date = true;
        // m_smallest keeps the finest unit: "h:mm:ss.00" gives 4 + 2 = 6.
        if (t.letter == u'h')
            m_smallest = std::max(m_smallest, 1);
        else if (t.letter == u'M')
            m_smallest = std::max(m_smallest, 2);
        else if (t.letter == u's')
            m_smallest = std::max(m_smallest, 3);
        else if (t.letter == u'f')
            m_smallest = std::max(m_smallest, 4 + t.count);
        else if (t.letter == u'a')
            m_twelveHours = true;
    }
}

QString DateCode::Format(double serial) const {
    // 1900-01-01 to 9999-12-31, as spreadsheet programs allow.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    // Milliseconds of the day, rounded to the millisecond, then cut to the smallest unit shown.
    int64_t days = static_cast<int64_t>(std::floor(serial));
    // A serial of 0.5 gives 43200000 ms, which is noon; rounding up to a full day moves the time
    // to midnight of the next day.
    int64_t ms = std::llround((serial - static_cast<double>(days)) * 86400000.0);
    if (ms >= 86400000) {
        ++days;
        ms -= 86400000;
    }
    // Indexed by m_smallest: 0 keeps whole days, 1 hours, 2 minutes, 3 seconds, 5 to 7 tenths to
    // milliseconds; larger values clamp to 7.
    static const int64_t unit[] = {86400000, 3600000, 60000, 1000, 1000, 100, 10, 1};
    // With "h:mm" (m_smallest 2), 45296789 ms (12:34:56.789) becomes 45240000, shown as 12:34: the
    // time is cut, not rounded.
    ms -= ms % unit[std::min(m_smallest, 7)];
    const QDate date = QDate(1899, 12, 30).addDays(days);
    const int64_t hour = ms / 3600000;
    QString out;
    // Every letter shows at least one character: the text reaches its limit within about twice as many
    // parts, however long the code.
    for (auto t = m_tokens.begin(); t != m_tokens.end() && out.size() < kMaxDateText; ++t) {
        switch (t->letter.unicode()) {
        case 0:
            // Literal text is cut to what still fits under the limit.
            out += QStringView(t->text).left(kMaxDateText - out.size());
            break;
        case u'y':
            // Counts 1 and 2 show the year's last two digits; 3 or more show the whole year.
            out += t->count <= 2 ? Digits(date.year() % 100, 2) : Digits(date.year(), 4);
            break;
        case u'm':
            // Names come from the C locale, so they are English whatever the user's locale; 3
            // letters give the short name, 4 or more the long one.
            if (t->count >= 3)
                out += QLocale::c().monthName(date.month(),
                                              t->count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else
                out += Digits(date.month(), t->count);
            break;
        case u'd':
            if (t->count >= 3)
                out += QLocale::c().dayName(date.dayOfWeek(),
                                            t->count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else
                out += Digits(date.day(), t->count);
            break;
        case u'h':
            // With AM/PM in the code, hour 0 shows as 12 and hour 13 as 1.
            out += Digits(m_twelveHours ? (hour % 12 == 0 ? 12 : hour % 12) : hour, std::min(t->count, 2));
            break;
        case u'M':
            out += Digits(ms / 60000 % 60, std::min(t->count, 2));
            break;
        case u's':
            out += Digits(ms / 1000 % 60, std::min(t->count, 2));
            break;
        case u'f':
            // The milliseconds are padded to three digits and then cut: 5 ms with "ss.0" gives
            // ".0".
            out += u'.' + Digits(ms % 1000, 3).left(std::min(t->count, 3));
            break;
        case u'a':
            out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        }
    }
    if (out.size() >= kMaxDateText) {
        out.truncate(kMaxDateText);
        // A cut between the two halves of a surrogate pair would leave half a character, so the
        // lone high half is dropped.
        if (out.back().isHighSurrogate())
            out.chop(1);
        out.squeeze(); // a cell keeps only what it shows
    }
    return out;
}

bool IsDateCode(const QString& code) {
    return DateCode(code).IsDate();
}

QString FormatDate(double serial, const QString& code) {
    return DateCode(code).Format(serial);
}

} // namespace XlsxNumberFormat
