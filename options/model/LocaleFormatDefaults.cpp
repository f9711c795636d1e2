/*
 * Reads the user's numeric and time locales through glibc and maps them onto the list indexes of
 * the Format page. Each category is loaded on its own as the environment names it. It is used only
 * when it loads and is not C or POSIX, so either category can fall back to the fixed defaults
 * independently.
 */
#include "options/model/LocaleFormatDefaults.h"

#include <QString>

#include <langinfo.h>
#include <locale.h>

namespace {

// A locale of one category as the environment names it; null when it cannot be loaded.
class CategoryLocale {
public:
    // The empty name asks for the locale the environment selects for this category.
    explicit CategoryLocale(int mask) : m_locale(newlocale(mask, "", static_cast<locale_t>(nullptr))) {}
    ~CategoryLocale() {
        if (m_locale)
            freelocale(m_locale);
    }
    // Copying is deleted so the locale handle has one owner and is freed exactly once.
    CategoryLocale(const CategoryLocale&) = delete;
    CategoryLocale& operator=(const CategoryLocale&) = delete;

    bool Usable(int category) const {
        if (!m_locale)
            return false;
        // _NL_LOCALE_NAME is a glibc item giving the category's resolved locale name. "C", "POSIX"
        // and "C.*" names such as "C.UTF-8" are rejected, so the fixed defaults stay.
        const QByteArray name(nl_langinfo_l(_NL_LOCALE_NAME(category), m_locale));
        return !(name.isEmpty() || name == "C" || name == "POSIX" || name.startsWith("C."));
    }
    QString Item(nl_item item) const { return QString::fromUtf8(nl_langinfo_l(item, m_locale)); }

private:
    locale_t m_locale;
};

int ThousandSeparatorIndex(const QString& text) {
    if (text.isEmpty())
        return 0;
    // A plain space or a no-break space maps to the blank entry. Any separator the list does not
    // offer also lands there, through the final return.
    if (text == QStringLiteral(" ") || text == QString(QChar(0x00A0)))
        return 1;
    if (text == QStringLiteral(","))
        return 2;
    if (text == QStringLiteral("."))
        return 3;
    if (text == QStringLiteral("'"))
        return 4;
    return 1;
}

int DecimalSeparatorIndex(const QString& text) {
    // Only a comma selects index 1; every other radix character reads as ".".
    return text == QStringLiteral(",") ? 1 : 0;
}

// The date order of a strftime pattern such as "%d.%m.%Y".
int DateFormatIndex(const QString& datePattern) {
    // The order of the day, month and year conversions; %D is month/day/year.
    qsizetype day = -1, month = -1, year = -1;
    // The loop stops one short of the end, so a lone trailing "%" is ignored.
    for (qsizetype i = 0; i + 1 < datePattern.size(); ++i) {
        if (datePattern[i] != u'%')
            continue;
        qsizetype at = i + 1;
        // Flag and modifier characters are skipped, so "%-d" or "%Ey" still count as day or year.
        while (at < datePattern.size() && QStringLiteral("-_0^#EO").contains(datePattern[at]))
            ++at;
        if (at >= datePattern.size())
            break;
        const QChar c = datePattern[at];
        // Only the first conversion of each kind counts.
        if ((c == u'd' || c == u'e') && day < 0)
            day = at;
        else if ((c == u'm' || c == u'b' || c == u'B' || c == u'h') && month < 0)
            month = at;
        else if ((c == u'Y' || c == u'y' || c == u'C') && year < 0)
            year = at;
        else if (c == u'D' && day < 0 && month < 0 && year < 0)
            return 3;
        // Moves past the conversion character so that it is not scanned again.
        i = at;
    }
    if (day < 0 || month < 0 || year < 0)
        return 0;
    // Only indexes 0, 2 and 3 come out. For example, "%d.%m.%Y" gives 2, "%m/%d/%Y" gives 3, and
    // "%Y-%m-%d" or a pattern missing a part gives 0.
    if (month < day && day < year)
        return 3;
    if (day < month && month < year)
        return 2;
    return 0;
}

} // namespace

LocaleFormatDefaults LocaleFormatDefaults::OfUser() {
    LocaleFormatDefaults d;
    const CategoryLocale numeric(LC_NUMERIC_MASK);
    if (numeric.Usable(LC_NUMERIC)) {
        d.thousandSeparator = ThousandSeparatorIndex(numeric.Item(THOUSEP));
        d.decimalSeparator = DecimalSeparatorIndex(numeric.Item(RADIXCHAR));
    }
    const CategoryLocale time(LC_TIME_MASK);
    if (time.Usable(LC_TIME))
        d.dateFormat = DateFormatIndex(time.Item(D_FMT));
    return d;
}
