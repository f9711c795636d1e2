/*
 * GoogleTest checks for the format options page: a user's choice in a combo box must reach the
 * engine's ListingOptions, the page must cope with stored values outside its lists, and the locale
 * must set the defaults a new page shows. FormatPage drives the page through the
 * OptionsPaneFixture helpers: it edits m_state, calls Pages().Refresh(), acts on widgets, then
 * reads Collect() and m_notices. FormatPageLocales compiles locales with localedef into one
 * temporary folder shared by the suite. It points LOCPATH and the LC_* variables at them and
 * builds fresh pages. It compares what those pages show with what `locale -k` reports, and
 * EnvGuard restores the environment afterwards.
 */
#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"
#include "options/pages/OptionPages.h"
#include "options/pages/PageFormat.h"
#include "tests/options/pages/option_pages_helpers.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in failure messages.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Fixture for the page tests; the using-declaration puts the base Click in this class's public
// section, so the case lambdas can call it through a FormatPage&.
class FormatPage : public OptionsPaneFixture {
public:
    using OptionsPaneFixture::Click;

    // May return null; Choose asserts on that, and the other tests dereference it directly.
    QComboBox* Combo(int id) const { return WidgetAs<QComboBox>(id); }

    // Picks the item with the text as the user would: opens the list, moves to the item by keyboard and
    // takes it with Return.
    void Choose(int id, const QString& text) {
        // Shows the control's page first, so the choice made by keyboard acts on a widget that is
        // on the shown page.
        ShowPageOf(id);
        QComboBox* combo = Combo(id);
        ASSERT_NE(combo, nullptr) << id;
        // An exact, case-sensitive match keeps "HH:MM" from matching "HH:MM:SS", and "MS" from
        // matching anything else.
        const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // ASSERT_* in a void helper only returns from Choose; the calling case then goes on, and
        // its own expectations report the result.
        ASSERT_GE(index, 0) << text.toStdString();
        ASSERT_TRUE(combo->isEnabled()) << id;
        ChooseItem(id, index);
    }
};

QString Chars(QChar c) {
    return c.isNull() ? QStringLiteral("<none>") : QString(c);
}

// One row: the state before, the user's action, whether the precision list (and its label) are
// enabled afterwards, an engine field as text and its expected value, and the document's notices.
struct FormatCase {
    // Passed to SCOPED_TRACE, so a failure names its row.
    const char* name;
    // Edits the default state before the page is refreshed, which sets the starting selection.
    std::function<void(CAmOptionState&)> before;
    std::function<void(FormatPage&)> action;
    // Compared against two widgets after the action.
    bool precisionEnabled;
    // Formats one or more engine fields into a single string, so one EXPECT_EQ covers several
    // fields; for example, "%1/%2" of display and precision.
    std::function<QString(const ListingOptions&)> field;
    QString expected;
    // The notices expected from the action alone, in order; m_notices is cleared just before the
    // action.
    std::vector<int> notices;
};

// Table-driven: each row starts from the defaults, so the rows do not affect each other.
TEST_F(FormatPage, UserChangesReachTheEngineFields) {
    using S = CAmOptionState&;
    using O = const ListingOptions&;
    // List texts are taken from the catalog and the text table, so the choices match what the sort
    // lists show.
    const QString name = Globals().Column(COL_NAME).m_strName;
    const QString size = Globals().Column(COL_SIZE).m_strName;
    const QString count = Globals().Column(COL_COUNT).m_strName;
    const QString notSorted = Globals().Text(5018);
    const std::vector<FormatCase> cases = {
        {"Bytes disables the precision, which is still copied",
         [](S s) {
             // The Bytes row starts at display 2 and precision 3, then expects "0/3": the display
             // becomes 0, the precision list is disabled, and the stored precision 3 still reaches
             // the engine.
             s.SetInt(IDC_SIZE_DISPLAY, 2);
             s.SetInt(IDC_SIZE_PRECISION, 3);
         },
         [](FormatPage& p) { p.Choose(IDC_SIZE_DISPLAY, QStringLiteral("Bytes")); },
         false,
         [](O o) { return QStringLiteral("%1/%2").arg(o.m_nSizeDisplay).arg(o.m_nSizePrecision); },
         QStringLiteral("0/3"),
         {1}},
        {"Dynamic enables the precision",
         [](S) {},
         [](FormatPage& p) { p.Choose(IDC_SIZE_DISPLAY, QStringLiteral("Dynamic")); },
         true,
         [](O o) { return QString::number(o.m_nSizeDisplay); },
         QStringLiteral("4"),
         {1}},
        {"a precision chosen with kilobytes",
         [](S s) { s.SetInt(IDC_SIZE_DISPLAY, 1); },
         [](FormatPage& p) { p.Choose(IDC_SIZE_PRECISION, QStringLiteral("2")); },
         true,
         [](O o) { return QStringLiteral("%1/%2").arg(o.m_nSizeDisplay).arg(o.m_nSizePrecision); },
         QStringLiteral("1/2"),
         {1}},
        {"milliseconds after the decimal comma",
         [](S s) { s.SetInt(IDC_DECIMAL_SEPARATOR, 1); },
         [](FormatPage& p) { p.Choose(IDC_TIME_FORMAT, QStringLiteral("HH:MM:SS,MS")); },
         false,
         [](O o) {
             // Joins index, pattern and width; with decimal separator 1, "HH:MM:SS,MS" is expected
             // to give index 2, pattern "%H:%M:%S,%s" and width 12.
             return QStringLiteral("%1 %2 %3")
                 .arg(o.m_nTimeFormat)
                 .arg(o.m_strTimePattern)
                 .arg(o.m_nTimeWidth);
         },
         QStringLiteral("2 %H:%M:%S,%s 12"),
         {IDC_TIME_FORMAT}},
        {"milliseconds after the decimal point",
         [](S s) { s.SetInt(IDC_DECIMAL_SEPARATOR, 0); },
         [](FormatPage& p) { p.Choose(IDC_TIME_FORMAT, QStringLiteral("HH:MM:SS,MS")); },
         false,
         [](O o) { return o.m_strTimePattern; },
         QStringLiteral("%H:%M:%S.%s"),
         {IDC_TIME_FORMAT}},
        {"a decimal comma chosen after the time format",
         [](S s) { s.SetInt(IDC_TIME_FORMAT, 2); },
         [](FormatPage& p) { p.Choose(IDC_DECIMAL_SEPARATOR, QStringLiteral(",")); },
         false,
         [](O o) { return o.m_strTimePattern + Chars(o.m_chDecimalSep); },
         QStringLiteral("%H:%M:%S,%s,"),
         {IDC_DECIMAL_SEPARATOR}},
        {"hours and minutes",
         [](S s) { s.SetInt(IDC_TIME_FORMAT, 2); },
         [](FormatPage& p) { p.Choose(IDC_TIME_FORMAT, QStringLiteral("HH:MM")); },
         false,
         [](O o) { return QStringLiteral("%1 %2").arg(o.m_strTimePattern).arg(o.m_nTimeWidth); },
         QStringLiteral("%H:%M 5"),
         {IDC_TIME_FORMAT}},
        {"seconds",
         [](S) {},
         [](FormatPage& p) { p.Choose(IDC_TIME_FORMAT, QStringLiteral("HH:MM:SS")); },
         false,
         [](O o) { return QStringLiteral("%1 %2").arg(o.m_strTimePattern).arg(o.m_nTimeWidth); },
         QStringLiteral("%H:%M:%S 8"),
         {IDC_TIME_FORMAT}},
        {"day first",
         [](S s) { s.SetInt(IDC_DATE_FORMAT, 0); },
         [](FormatPage& p) { p.Choose(IDC_DATE_FORMAT, QStringLiteral("DD-MM-YYYY")); },
         false,
         [](O o) { return QStringLiteral("%1 %2").arg(o.m_nDateFormat).arg(o.m_strDatePattern); },
         QStringLiteral("2 %d-%m-%Y"),
         {IDC_DATE_FORMAT}},
        {"year, day, month",
         [](S s) { s.SetInt(IDC_DATE_FORMAT, 3); },
         [](FormatPage& p) { p.Choose(IDC_DATE_FORMAT, QStringLiteral("YYYY-DD-MM")); },
         false,
         [](O o) { return QStringLiteral("%1 %2").arg(o.m_nDateFormat).arg(o.m_strDatePattern); },
         QStringLiteral("1 %Y-%d-%m"),
         {IDC_DATE_FORMAT}},
        {"month first",
         [](S s) { s.SetInt(IDC_DATE_FORMAT, 0); },
         [](FormatPage& p) { p.Choose(IDC_DATE_FORMAT, QStringLiteral("MM-DD-YYYY")); },
         false,
         [](O o) { return o.m_strDatePattern; },
         QStringLiteral("%m-%d-%Y"),
         {IDC_DATE_FORMAT}},
        {"no thousand separator",
         [](S s) { s.SetInt(IDC_THOUSAND_SEPARATOR, 1); },
         [](FormatPage& p) { p.Choose(IDC_THOUSAND_SEPARATOR, QStringLiteral("(none)")); },
         false,
         [](O o) { return Chars(o.m_chThousandSep); },
         QStringLiteral("<none>"),
         {IDC_THOUSAND_SEPARATOR}},
        {"apostrophe thousand separator",
         [](S s) { s.SetInt(IDC_THOUSAND_SEPARATOR, 0); },
         [](FormatPage& p) { p.Choose(IDC_THOUSAND_SEPARATOR, QStringLiteral("'")); },
         false,
         [](O o) { return Chars(o.m_chThousandSep); },
         QStringLiteral("'"),
         {IDC_THOUSAND_SEPARATOR}},
        {"blank thousand separator",
         [](S s) { s.SetInt(IDC_THOUSAND_SEPARATOR, 0); },
         [](FormatPage& p) { p.Choose(IDC_THOUSAND_SEPARATOR, QStringLiteral("(space)")); },
         false,
         [](O o) { return Chars(o.m_chThousandSep); },
         QStringLiteral(" "),
         {IDC_THOUSAND_SEPARATOR}},
        {"length in milliseconds",
         [](S) {},
         [](FormatPage& p) { p.Choose(IDC_LENGTH_FORMAT, QStringLiteral("MS")); },
         false,
         [](O o) { return QString::number(o.m_nLengthFormat); },
         QStringLiteral("9"),
         {IDC_LENGTH_FORMAT}},
        {"first file key not sorted",
         [](S) {},
         [notSorted](FormatPage& p) { p.Choose(IDC_FILE_SORT1, notSorted); },
         false,
         [](O o) { return QString::number(o.m_nFileSort[0]); },
         QString::number(kNotSorted),
         {IDC_FILE_SORT1}},
        {"second file key by size",
         [](S) {},
         [size](FormatPage& p) { p.Choose(IDC_FILE_SORT2, size); },
         false,
         [](O o) {
             // Only the second key changes; the first keeps COL_NAME and the third stays
             // kNotSorted.
             return QStringLiteral("%1,%2,%3")
                 .arg(o.m_nFileSort[0])
                 .arg(o.m_nFileSort[1])
                 .arg(o.m_nFileSort[2]);
         },
         QStringLiteral("%1,%2,%3").arg(COL_NAME).arg(COL_SIZE).arg(kNotSorted),
         {IDC_FILE_SORT2}},
        {"third folder key by file count",
         [](S) {},
         [count](FormatPage& p) { p.Choose(IDC_DIR_SORT3, count); },
         false,
         [](O o) {
             // Here only the third folder key changes, to COL_COUNT; the second stays kNotSorted.
             return QStringLiteral("%1,%2,%3").arg(o.m_nDirSort[0]).arg(o.m_nDirSort[1]).arg(o.m_nDirSort[2]);
         },
         QStringLiteral("%1,%2,%3").arg(COL_NAME).arg(kNotSorted).arg(COL_COUNT),
         {IDC_DIR_SORT3}},
        {"first folder key back to the name",
         [](S s) { s.SetInt(IDC_DIR_SORT1, 0); },
         [name](FormatPage& p) { p.Choose(IDC_DIR_SORT1, name); },
         false,
         [](O o) { return QString::number(o.m_nDirSort[0]); },
         QString::number(COL_NAME),
         {IDC_DIR_SORT1}},
        {"descending first file key",
         [](S) {},
         [](FormatPage& p) { p.Click(IDC_FILE_DESC1); },
         false,
         [](O o) {
             // The flags print as digits, so "100" means only the first file key is descending.
             return QStringLiteral("%1%2%3")
                 .arg(o.m_bFileSortDesc[0])
                 .arg(o.m_bFileSortDesc[1])
                 .arg(o.m_bFileSortDesc[2]);
         },
         QStringLiteral("100"),
         {IDC_FILE_DESC1}},
        {"descending third folder key",
         [](S) {},
         [](FormatPage& p) { p.Click(IDC_DIR_DESC3); },
         false,
         [](O o) {
             return QStringLiteral("%1%2%3")
                 .arg(o.m_bDirSortDesc[0])
                 .arg(o.m_bDirSortDesc[1])
                 .arg(o.m_bDirSortDesc[2]);
         },
         QStringLiteral("001"),
         {IDC_DIR_DESC3}},
    };
    // Built once; each row copies it into m_state.
    const CAmOptionState defaults;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: reset, apply the row's setup, Refresh so the widgets show it, and
        // clear notices so only the action's notices are compared.
        m_state = defaults;
        c.before(m_state);
        Pages().Refresh();
        m_notices.clear();
        c.action(*this);
        EXPECT_EQ(Widget(IDC_SIZE_PRECISION)->isEnabled(), c.precisionEnabled);
        // A second control that must follow the same enabled flag as the precision list.
        EXPECT_EQ(Widget(1431)->isEnabled(), c.precisionEnabled);
        // Collect() rebuilds the engine options from the state the action left.
        EXPECT_EQ(c.field(Collect()->engine.m_settings.m_options), c.expected);
        EXPECT_EQ(m_notices, c.notices);
    }
}

// The sort lists: "Not sorted" first, then every catalog column of their kind in id order, the first
// list of each kind on Name; an index kept by a configuration names the column the engine gets.
TEST_F(FormatPage, SortListsHoldTheCatalogColumnsOfTheirKind) {
    // files selects the catalog flag m_bFile or m_bFolder; defaultKey is the column the engine
    // gets with default options; key reads that list's engine field.
    struct List {
        int id;
        bool files;
        int defaultKey;
        std::function<int(const ListingOptions&)> key;
    };
    const List lists[] = {
        {IDC_FILE_SORT1, true, COL_NAME, [](const ListingOptions& o) { return o.m_nFileSort[0]; }},
        {IDC_FILE_SORT2, true, kNotSorted, [](const ListingOptions& o) { return o.m_nFileSort[1]; }},
        {IDC_FILE_SORT3, true, kNotSorted, [](const ListingOptions& o) { return o.m_nFileSort[2]; }},
        {IDC_DIR_SORT1, false, COL_NAME, [](const ListingOptions& o) { return o.m_nDirSort[0]; }},
        {IDC_DIR_SORT2, false, kNotSorted, [](const ListingOptions& o) { return o.m_nDirSort[1]; }},
        {IDC_DIR_SORT3, false, kNotSorted, [](const ListingOptions& o) { return o.m_nDirSort[2]; }},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.id);
        QComboBox* combo = Combo(list.id);
        ASSERT_NE(combo, nullptr);
        // Row 0 of every sort list is "Not sorted", with kNotSorted as its data.
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Not sorted"));
        EXPECT_EQ(combo->itemData(0).toInt(), kNotSorted);
        int expectedRow = 1;
        // Walks the column ids in order; expectedRow advances only for columns of this list's
        // kind, so the rows must equal the catalog filtered by kind.
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            const CColumnInfo& info = Globals().Column(column);
            if (!(list.files ? info.m_bFile : info.m_bFolder))
                continue;
            ASSERT_LT(expectedRow, combo->count());
            EXPECT_EQ(combo->itemData(expectedRow).toInt(), column);
            EXPECT_EQ(combo->itemText(expectedRow), info.m_strName);
            ++expectedRow;
        }
        // No items besides "Not sorted" and the matching columns.
        EXPECT_EQ(combo->count(), expectedRow);
        EXPECT_EQ(combo->currentData().toInt(), list.defaultKey);
        EXPECT_EQ(list.key(Collect()->engine.m_settings.m_options), list.defaultKey);

        // Every index a configuration may hold shows the item whose column the engine receives.
        for (int row = 0; row < combo->count(); ++row) {
            // The stored option is the row index, not a column id; for example, row 0 must give
            // kNotSorted to the engine.
            m_state.SetInt(list.id, row);
            Pages().Refresh();
            ASSERT_EQ(combo->currentIndex(), row);
            EXPECT_EQ(list.key(Collect()->engine.m_settings.m_options), combo->itemData(row).toInt()) << row;
        }
        // Puts the option back at the row its default sits on: row 1 for the lists that default to
        // Name, row 0 for the others.
        m_state.SetInt(list.id, list.defaultKey == kNotSorted ? 0 : 1);
    }
    // Count is expected only among the folder columns and Extension only among the file columns,
    // so each must be missing from the other kind's list.
    EXPECT_EQ(Combo(IDC_FILE_SORT1)->findText(Globals().Column(COL_COUNT).m_strName), -1);
    EXPECT_EQ(Combo(IDC_DIR_SORT1)->findText(Globals().Column(COL_EXTENSION).m_strName), -1);
}

// Values outside the lists: the page shows each list's default there, every other option keeps its value
// and the engine gets what the defaults give.
TEST_F(FormatPage, OutOfRangeValuesShowAValidPage) {
    // Values above and below each list's range, including one negative index.
    const std::map<int, int> bad = {
        {IDC_DATE_FORMAT, 7},    {IDC_TIME_FORMAT, -1},       {IDC_SIZE_DISPLAY, 9},
        {IDC_SIZE_PRECISION, 5}, {IDC_THOUSAND_SEPARATOR, 5}, {IDC_DECIMAL_SEPARATOR, 2},
        {IDC_LENGTH_FORMAT, 10}, {IDC_FILE_SORT1, 500},       {IDC_DIR_SORT2, -7},
    };
    for (const auto& [id, value] : bad)
        m_state.SetInt(id, value);
    // Snapshot used to show that displaying a fallback writes nothing back to the state.
    const CAmOptionState before = m_state;
    Pages().Refresh();
    ShowPageOf(IDC_DATE_FORMAT);
    const CAmOptionState defaults;
    for (const auto& [id, value] : bad) {
        SCOPED_TRACE(id);
        // Each combo shows its default row instead of the bad index, and stays usable.
        EXPECT_EQ(Combo(id)->currentIndex(), defaults.Int(id));
        EXPECT_TRUE(Combo(id)->isEnabled());
    }
    // Sort lists that were not given bad values still show their own defaults: row 0 for the
    // second file key, row 1 for the first folder key.
    EXPECT_EQ(Combo(IDC_FILE_SORT2)->currentIndex(), 0);
    EXPECT_EQ(Combo(IDC_DIR_SORT1)->currentIndex(), 1);
    // Every option in the table keeps its stored value, bad ones included.
    for (const OptionDef& def : OptionTable())
        EXPECT_EQ(m_state.Value(def.id), before.Value(def.id)) << def.id;
    // Refreshing alone raises no notices.
    EXPECT_TRUE(m_notices.empty());

    const auto collected = Collect();
    const ListingOptions& o = collected->engine.m_settings.m_options;
    // Reference options collected from a fresh default state, to compare against what the bad
    // values yield.
    CollectedOptions fromDefaults;
    CollectOptions(defaults, fromDefaults.engine.m_settings.m_options, fromDefaults.doc);
    const ListingOptions& d = fromDefaults.engine.m_settings.m_options;
    EXPECT_EQ(o.m_strDatePattern, d.m_strDatePattern);
    EXPECT_EQ(o.m_chThousandSep, d.m_chThousandSep);
    EXPECT_EQ(o.m_chDecimalSep, d.m_chDecimalSep);
    // Checked against fixed values: time index -1 must yield "%H:%M", and size display 9 must
    // yield 0.
    EXPECT_EQ(o.m_strTimePattern, QStringLiteral("%H:%M"));
    EXPECT_EQ(o.m_nSizeDisplay, 0);
    EXPECT_EQ(o.m_nFileSort[0], d.m_nFileSort[0]);
    // File key 500 falls back to the default column rather than to "Not sorted", while folder key
    // -7 gives kNotSorted.
    EXPECT_NE(o.m_nFileSort[0], kNotSorted);
    EXPECT_EQ(o.m_nDirSort[1], kNotSorted);

    // The user can still pick a value.
    Choose(IDC_DATE_FORMAT, QStringLiteral("MM-DD-YYYY"));
    // After a fallback, a real choice still replaces it.
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_strDatePattern, QStringLiteral("%m-%d-%Y"));
}

// Locale defaults, checked against locales compiled here with localedef and what `locale -k` reports.

struct EnvGuard {
    // Saves each variable as qgetenv returns it; a null array means it was unset.
    explicit EnvGuard(std::vector<const char*> names) {
        for (const char* name : names)
            saved.emplace_back(name, qgetenv(name));
    }
    // Unsets the variables that were absent instead of setting them to empty, so the environment
    // ends exactly as before.
    ~EnvGuard() {
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// A locale source with en_US's categories and the given LC_NUMERIC separators (localedef symbols).
QByteArray CustomLocaleSource(const char* thousands, const char* decimal) {
    // Copies every category but LC_NUMERIC from en_US, so only the separators differ; they are
    // inserted verbatim as localedef symbols, and an empty thousands value leaves no separator.
    QByteArray source;
    for (const char* category :
         {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
          "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        source += QByteArray(category) + "\ncopy \"en_US\"\nEND " + category + "\n";
    // grouping 3;3 makes the locale group digits in threes, so the thousand separator is used.
    source += QByteArray("LC_NUMERIC\ndecimal_point \"") + decimal + "\"\nthousands_sep \"" + thousands +
              "\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    return source;
}

// The value of a keyword in `locale -k` output, e.g. thousands_sep="." gives ".".
QString LocaleKeyword(const QByteArray& output, const QByteArray& keyword) {
    // The value starts after `keyword="` and drops the closing quote; for thousands_sep="." (17
    // chars, keyword 13), mid(15, 1) gives ".".
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(keyword + "=\"") && line.endsWith('"'))
            return QString::fromUtf8(line.mid(keyword.size() + 2, line.size() - keyword.size() - 3));
    }
    // The fallback text starts with '<', which the locale test asserts against, so a missing
    // keyword stops that locale's checks.
    return QStringLiteral("<missing %1>").arg(QString::fromLatin1(keyword));
}

// The list items the page's rules give for the separators a locale reports.
QString ThousandItemFor(const QString& sep) {
    // The page's rules: no separator shows "(none)", three characters show as themselves, and any
    // other separator shows "(space)".
    if (sep.isEmpty())
        return QStringLiteral("(none)");
    if (sep == QStringLiteral(",") || sep == QStringLiteral(".") || sep == QStringLiteral("'"))
        return sep;
    return QStringLiteral("(space)"); // a blank, a no-break space, and anything else
}
QString DecimalItemFor(const QString& sep) {
    // Only a comma shows as itself; any other decimal separator shows ".".
    return sep == QStringLiteral(",") ? sep : QStringLiteral(".");
}

// Tests whose results depend on the process environment and on locales compiled at run time.
class FormatPageLocales : public ::testing::Test {
protected:
    // One folder for the whole suite, so locales compiled in one test remain in s_made and on disk
    // for later ones.
    static void SetUpTestSuite() { s_dir = std::make_unique<QTemporaryDir>(); }
    static void TearDownTestSuite() { s_dir.reset(); }

    // Compiles the named locales not made yet into the suite's folder, side by side; false when one
    // failed (s_failures says why). Names ending in xx_* are custom locales with odd separators.
    static bool Make(const QStringList& names) {
        // Names of the custom locales, with the separators written into their sources.
        const struct {
            const char* name;
            const char* thousands;
            const char* decimal;
        } custom[] = {{"xx_NB", "<U00A0>", ","}, {"xx_AP", "<U0027>", "."}, {"xx_NO", "", "<U066B>"}};
        const QString dir = s_dir->path();
        std::vector<std::pair<QString, std::unique_ptr<QProcess>>> runs;
        for (const QString& name : names) {
            // Locales already compiled are not built again.
            if (s_made.contains(name))
                continue;
            // The localedef input is the name up to its first dot; for example, "de_DE.UTF-8"
            // compiles from "de_DE" into dir/de_DE.UTF-8.
            QString input = name.section(u'.', 0, 0);
            for (const auto& c : custom) {
                if (input != QLatin1String(c.name))
                    continue;
                // A custom name instead compiles from a source file written into the folder.
                input = dir + QStringLiteral("/src_") + input;
                QFile f(input);
                // A write failure is recorded; localedef still runs and then fails, which is
                // reported below.
                if (!f.open(QIODevice::WriteOnly) || f.write(CustomLocaleSource(c.thousands, c.decimal)) < 0)
                    s_failures += input + QStringLiteral(": cannot write\n");
            }
            // All processes start before any is awaited, so the locales compile in parallel.
            auto run = std::make_unique<QProcess>();
            run->setProcessChannelMode(QProcess::MergedChannels);
            run->start(QStringLiteral("localedef"), {QStringLiteral("-i"), input, QStringLiteral("-f"),
                                                     QStringLiteral("UTF-8"), dir + u'/' + name});
            runs.emplace_back(name, std::move(run));
        }
        bool all = true;
        for (auto& [name, p] : runs) {
            // Up to two minutes each; success needs a normal exit with code 0.
            if (p->waitForFinished(120000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0) {
                s_made.push_back(name);
                continue;
            }
            all = false;
            // Records the process error and the first 300 characters of its merged output.
            s_failures += name + QStringLiteral(": ") + p->errorString() + u' ' +
                          QString::fromLocal8Bit(p->readAll()).left(300) + u'\n';
        }
        // False if any locale failed, even when others were made.
        return all;
    }

    // Makes sure the application and the column and text tables exist before a page is built.
    void SetUp() override {
        TestApp();
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
    }
    // What `locale -k` reports for a keyword of a category under the environment's settings.
    QByteArray LocaleK(const QByteArray& category) const {
        // The child process takes the environment current at start, so it reports the locale set
        // by the test.
        QProcess p;
        p.start(QStringLiteral("locale"), {QStringLiteral("-k"), QString::fromLatin1(category)});
        // On timeout the output is empty, and LocaleKeyword then yields its "<missing …>" text.
        if (!p.waitForFinished(30000))
            return {};
        return p.readAllStandardOutput();
    }

    // Shared by both tests of the suite; created and destroyed with it.
    static std::unique_ptr<QTemporaryDir> s_dir;
    static QStringList s_made;
    static QString s_failures;
};

std::unique_ptr<QTemporaryDir> FormatPageLocales::s_dir;
QStringList FormatPageLocales::s_made;
QString FormatPageLocales::s_failures;

// The three defaults as a new page shows them.
struct ShownDefaults {
    QString thousand, decimal, date;
};
// Builds a new state, pages and page under the current environment, so the defaults are computed
// afresh; the notice callback ignores its argument.
ShownDefaults ShowNewPage() {
    CAmOptionState state;
    CAmOptionPages pages(state, [](int) {});
    CPageFormat page(pages);
    return {page.ControlAs<QComboBox>(IDC_THOUSAND_SEPARATOR)->currentText(),
            page.ControlAs<QComboBox>(IDC_DECIMAL_SEPARATOR)->currentText(),
            page.ControlAs<QComboBox>(IDC_DATE_FORMAT)->currentText()};
}

TEST_F(FormatPageLocales, SeparatorsFollowWhatLocaleReports) {
    // Restores all five variables when the test ends, including the path to the compiled locales.
    EnvGuard env({"LOCPATH", "LC_ALL", "LANG", "LC_NUMERIC", "LC_TIME"});
    // Locales are looked up in the suite's folder; LANG, LC_NUMERIC and LC_TIME are cleared so
    // LC_ALL alone decides.
    qputenv("LOCPATH", QFile::encodeName(s_dir->path()));
    qunsetenv("LANG");
    qunsetenv("LC_NUMERIC");
    qunsetenv("LC_TIME");
    // The date order from each locale's d_fmt; the custom locales keep en_US's.
    const std::map<QString, QString> dates = {
        {QStringLiteral("de_DE.UTF-8"), QStringLiteral("DD-MM-YYYY")},
        {QStringLiteral("fr_FR.UTF-8"), QStringLiteral("DD-MM-YYYY")},
        {QStringLiteral("sv_SE.UTF-8"), QStringLiteral("YYYY-MM-DD")},
        {QStringLiteral("en_US.UTF-8"), QStringLiteral("MM-DD-YYYY")},
        {QStringLiteral("xx_NB.UTF-8"), QStringLiteral("MM-DD-YYYY")},
        {QStringLiteral("xx_AP.UTF-8"), QStringLiteral("MM-DD-YYYY")},
        {QStringLiteral("xx_NO.UTF-8"), QStringLiteral("MM-DD-YYYY")},
    };
    QStringList names;
    for (const auto& entry : dates)
        names.push_back(entry.first);
    // Skips only when no locale could be made at all; a locale that fails while others succeed
    // counts as a test failure.
    if (!Make(names) && s_made.isEmpty())
        GTEST_SKIP() << "localedef made no locale here:\n" << s_failures.toStdString();
    for (const auto& [name, date] : dates) {
        SCOPED_TRACE(name.toStdString());
        if (!s_made.contains(name)) {
            ADD_FAILURE() << "localedef failed for this locale although it made others:\n"
                          << s_failures.toStdString();
            continue;
        }
        // The same LC_ALL drives both `locale -k` and the page built below.
        qputenv("LC_ALL", name.toLatin1());
        const QByteArray numeric = LocaleK("LC_NUMERIC");
        const QString thousands = LocaleKeyword(numeric, "thousands_sep");
        const QString decimal = LocaleKeyword(numeric, "decimal_point");
        // Stops this locale's checks if a keyword was missing from the output.
        ASSERT_FALSE(thousands.startsWith(u'<')) << numeric.toStdString();
        ASSERT_FALSE(decimal.startsWith(u'<')) << numeric.toStdString();
        const ShownDefaults shown = ShowNewPage();
        EXPECT_EQ(shown.thousand, ThousandItemFor(thousands)) << thousands.toStdString();
        EXPECT_EQ(shown.decimal, DecimalItemFor(decimal)) << decimal.toStdString();
        // On failure, prints the LC_TIME keywords as well.
        EXPECT_EQ(shown.date, date) << LocaleK("LC_TIME").toStdString();
    }

    // Each default comes from its own category.
    if (!s_made.contains(QStringLiteral("de_DE.UTF-8")) || !s_made.contains(QStringLiteral("en_US.UTF-8")))
        return;
    // Mixed categories: LANG en_US with LC_NUMERIC de_DE should take the separators "." and ","
    // from de_DE and the date MM-DD-YYYY from en_US.
    qunsetenv("LC_ALL");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_NUMERIC", "de_DE.UTF-8");
    const ShownDefaults mixed = ShowNewPage();
    EXPECT_EQ(mixed.thousand, QStringLiteral("."));
    EXPECT_EQ(mixed.decimal, QStringLiteral(","));
    EXPECT_EQ(mixed.date, QStringLiteral("MM-DD-YYYY"));
}

// A locale that cannot be loaded, and the C locale, keep the fixed defaults.
TEST_F(FormatPageLocales, UnknownAndCLocalesKeepTheFixedDefaults) {
    // An unknown name and the C and POSIX locales must all show "(space)", "." and "YYYY-MM-DD".
    EnvGuard env({"LOCPATH", "LC_ALL", "LANG", "LC_NUMERIC", "LC_TIME"});
    qputenv("LOCPATH", QFile::encodeName(s_dir->path()));
    for (const char* name : {"zz_QQ.UTF-8", "C", "C.UTF-8", "POSIX"}) {
        SCOPED_TRACE(name);
        qputenv("LC_ALL", name);
        const ShownDefaults shown = ShowNewPage();
        EXPECT_EQ(shown.thousand, QStringLiteral("(space)"));
        EXPECT_EQ(shown.decimal, QStringLiteral("."));
        EXPECT_EQ(shown.date, QStringLiteral("YYYY-MM-DD"));
    }
}

} // namespace
