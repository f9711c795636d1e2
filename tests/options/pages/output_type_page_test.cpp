/*
 * Tests the output-type page of the options pane through OptionsPaneFixture, which owns an option
 * state, a pane over it and a record of document notices. Each test sets values in the state and
 * calls Refresh to show them. It then acts on the widgets with simulated mouse and keyboard input
 * and checks three things: which controls are enabled, what Collect derives from the state, and
 * the exact list of notices. Notices raised by a load are cleared before the action, so only user
 * input is compared. Bad stored values must still show a valid page and must not rewrite the
 * state.
 */
#include "options/model/OptionIds.h"
#include "options/pages/DataSourceDialog.h"
#include "options/pages/OptionPages.h"
#include "options/pages/PageOutputType.h"
#include "tests/options/pages/option_pages_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <set>
#include <vector>

namespace {

// The "..." push button beside the connection string; clicking it runs the data-source picker
// installed on the page.
constexpr int kBrowse = 1591;

// Every control of the page whose enabling a type or box decides, labels and the button included.
const std::vector<int> kRuled = {1491,
                                 IDC_ENCODING,
                                 IDC_AUTO_WIDTHS,
                                 IDC_WRAP_COLUMNS,
                                 1423,
                                 IDC_CSV_SEPARATOR,
                                 IDC_CSV_TAB,
                                 1588,
                                 IDC_CONNECTION_STRING,
                                 kBrowse,
                                 1589,
                                 IDC_TABLE_NAME,
                                 IDC_DROP_TABLE,
                                 IDC_DO_NOT_CREATE_TABLE,
                                 IDC_FOLDER_INFORMATION};
// The subset of kRuled that the database type enables; cases that pass it as the expected set also
// require every other kRuled control to be disabled.
const std::set<int> kDatabase = {1588,
                                 IDC_CONNECTION_STRING,
                                 kBrowse,
                                 1589,
                                 IDC_TABLE_NAME,
                                 IDC_DROP_TABLE,
                                 IDC_DO_NOT_CREATE_TABLE,
                                 IDC_FOLDER_INFORMATION};

// The using-declarations make the fixture's protected helpers callable from the case lambdas,
// which get the fixture by reference and are not members.
class OutputTypePage : public OptionsPaneFixture {
public:
    using OptionsPaneFixture::Click;
    using OptionsPaneFixture::WidgetAs;

    // Looks the page up by its OptionPage slot; the tests reach its labels and its picker hook
    // through it.
    CPageOutputType* Page() { return dynamic_cast<CPageOutputType*>(Pages().Page(OptionPage::OutputType)); }
    using OptionsPaneFixture::ChooseItem;
    // Replaces an edit's text by typing.
    void TypeText(int id, const QString& text) {
        // The page's tab is shown first so the edit is visible and can take focus and key events.
        ShowPageOf(id);
        auto* edit = WidgetAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Select-all then Delete empties the edit as a step of its own, so the page sees the empty
        // text before any new character. This is why the table-name case expects two notices: one
        // when the default is deleted and one when "t" is typed.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
};

// Checks captions, the default output type, and the default contents of the encoding list and the
// edits, as a fresh state shows them.
TEST_F(OutputTypePage, EveryControlIsPlacedWithItsCaptionAndDefault) {
    const struct {
        int id;
        const char* caption;
    } captions[] = {
        {IDC_TYPE_TEXT, "Text file"},
        {IDC_TYPE_HTML, "HTML file"},
        {IDC_TYPE_CSV, "CSV file"},
        {IDC_TYPE_DATABASE, "Database"},
        {IDC_TYPE_EXCEL, "Microsoft Excel"},
        {IDC_AUTO_WIDTHS, "Auto column widths"},
        {IDC_WRAP_COLUMNS, "Wrap columns"},
        {IDC_CSV_TAB, "Tab"},
        {kBrowse, "..."},
        {IDC_DROP_TABLE, "Drop table before creation"},
        {IDC_DO_NOT_CREATE_TABLE, "Do not create table"},
        {IDC_FOLDER_INFORMATION, "Include folder information"},
    };
    // The streamed id names the failing row; each id here must be a button-like control, or
    // WidgetAs returns null.
    for (const auto& c : captions)
        EXPECT_EQ(WidgetAs<QAbstractButton>(c.id)->text(), QString::fromLatin1(c.caption)) << c.id;
    EXPECT_TRUE(WidgetAs<QAbstractButton>(IDC_TYPE_HTML)->isChecked());
    auto* encoding = WidgetAs<QComboBox>(IDC_ENCODING);
    // Three encodings with ANSI first; UTF-8 is the one selected by default.
    ASSERT_EQ(encoding->count(), 3);
    EXPECT_EQ(encoding->itemText(0), QStringLiteral("ANSI"));
    EXPECT_EQ(encoding->currentText(), QStringLiteral("UTF-8"));
    EXPECT_EQ(WidgetAs<QLineEdit>(IDC_CSV_SEPARATOR)->text(), QStringLiteral(";"));
    // A one-character limit, which matches the bad-value case where "abc" is shown as "a".
    EXPECT_EQ(WidgetAs<QLineEdit>(IDC_CSV_SEPARATOR)->maxLength(), 1);
    EXPECT_EQ(WidgetAs<QLineEdit>(IDC_TABLE_NAME)->text(), QStringLiteral("amq%Y%m%d%H%M%S"));
    EXPECT_TRUE(WidgetAs<QLineEdit>(IDC_CONNECTION_STRING)->text().isEmpty());
    // The page tells where a password of the connection string ends up, in a wrapped line without "=", which
    // a language file could not translate.
    bool noted = false;
    // Only a label that names both the password key and the file is checked; if no label matches,
    // noted stays false and the last check fails.
    for (const QLabel* label : Page()->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("PWD")) &&
            label->text().contains(QStringLiteral("~/.odbc.ini"))) {
            noted = true;
            EXPECT_FALSE(label->text().contains(u'='));
            EXPECT_TRUE(label->wordWrap());
        }
    }
    EXPECT_TRUE(noted);
}

// State before, user action, expected enabling, collected engine fields.
TEST_F(OutputTypePage, UserActionsSetEnablingAndCollectedFields) {
    // One row per scenario: a starting type, optional extra state, a user action, the kRuled ids
    // expected enabled, a check on the collected ListingOptions, and the notices the action must
    // raise, in order.
    struct Case {
        const char* what;
        int typeBefore;
        std::function<void(CAmOptionState&)> before;
        std::function<void(OutputTypePage&)> action;
        std::set<int> enabled; // of kRuled; the others disabled
        std::function<void(const ListingOptions&)> check;
        std::vector<int> notices;
    };
    // Collected values follow the enabling, not the stored value. For example, "auto widths
    // disable wrap" stores wrap as 1, but wrap is disabled once auto widths is clicked and then
    // collects as 0.
    const Case cases[] = {
        {"HTML to text",
         IDC_TYPE_HTML,
         [](CAmOptionState& s) { s.SetInt(IDC_WRAP_COLUMNS, 1); },
         [](OutputTypePage& t) { t.Click(IDC_TYPE_TEXT); },
         {1491, IDC_ENCODING, IDC_AUTO_WIDTHS, IDC_WRAP_COLUMNS},
         [](const ListingOptions& o) {
             EXPECT_EQ(o.m_nOutputType, OUTPUT_TEXT);
             EXPECT_EQ(o.m_bWrapColumns, 1);
             EXPECT_EQ(o.m_bAutoColumnWidths, 0);
         },
         {1}},
        {"auto widths disable wrap, which counts as 0",
         IDC_TYPE_TEXT,
         [](CAmOptionState& s) { s.SetInt(IDC_WRAP_COLUMNS, 1); },
         [](OutputTypePage& t) { t.Click(IDC_AUTO_WIDTHS); },
         {1491, IDC_ENCODING, IDC_AUTO_WIDTHS},
         [](const ListingOptions& o) {
             EXPECT_EQ(o.m_bAutoColumnWidths, 1);
             EXPECT_EQ(o.m_bWrapColumns, 0);
         },
         {1}},
        {"Tab gives a tab whatever the edit holds",
         IDC_TYPE_CSV,
         [](CAmOptionState& s) { s.SetValue(IDC_CSV_SEPARATOR, QStringLiteral(",")); },
         [](OutputTypePage& t) { t.Click(IDC_CSV_TAB); },
         {1491, IDC_ENCODING, 1423, IDC_CSV_TAB},
         [](const ListingOptions& o) {
             EXPECT_EQ(o.m_nOutputType, OUTPUT_CSV);
             EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral("\t"));
         },
         {1}},
        {"a typed separator",
         IDC_TYPE_CSV,
         nullptr,
         [](OutputTypePage& t) { t.TypeText(IDC_CSV_SEPARATOR, QStringLiteral("|")); },
         {1491, IDC_ENCODING, 1423, IDC_CSV_SEPARATOR, IDC_CSV_TAB},
         [](const ListingOptions& o) { EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral("|")); },
         {IDC_CSV_SEPARATOR}}, // the character; the delete before it changed nothing
        // A separator that cannot separate fields is not taken: the one before stays, and the edit shows it
        // again once Return ends the edit.
        {"an emptied separator keeps the one before",
         IDC_TYPE_CSV,
         nullptr,
         [](OutputTypePage& t) {
             // Empties the separator, then Return ends the edit so the page can put the previous
             // separator back.
             t.TypeText(IDC_CSV_SEPARATOR, QString());
             QTest::keyClick(t.WidgetAs<QLineEdit>(IDC_CSV_SEPARATOR), Qt::Key_Return);
             EXPECT_EQ(t.WidgetAs<QLineEdit>(IDC_CSV_SEPARATOR)->text(), QStringLiteral(";"));
         },
         {1491, IDC_ENCODING, 1423, IDC_CSV_SEPARATOR, IDC_CSV_TAB},
         [](const ListingOptions& o) { EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral(";")); },
         {}},
        {"a typed quote is not taken",
         IDC_TYPE_CSV,
         nullptr,
         [](OutputTypePage& t) {
             // The quote is refused as it is typed, so the edit stays empty after the Delete, and
             // the collected separator remains the default.
             t.TypeText(IDC_CSV_SEPARATOR, QStringLiteral("\""));
             EXPECT_EQ(t.WidgetAs<QLineEdit>(IDC_CSV_SEPARATOR)->text(), QString());
         },
         {1491, IDC_ENCODING, 1423, IDC_CSV_SEPARATOR, IDC_CSV_TAB},
         [](const ListingOptions& o) { EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral(";")); },
         {}},
        {"XLSX disables the encoding and still copies it",
         IDC_TYPE_TEXT,
         [](CAmOptionState& s) { s.SetInt(IDC_ENCODING, 2); },
         [](OutputTypePage& t) { t.Click(IDC_TYPE_EXCEL); },
         {IDC_AUTO_WIDTHS},
         [](const ListingOptions& o) {
             // The encoding is disabled for XLSX, yet its stored 2 is still collected.
             EXPECT_EQ(o.m_nOutputType, OUTPUT_XLSX);
             EXPECT_EQ(o.m_nEncoding, 2);
         },
         {1}},
        {"an encoding chosen from the list",
         IDC_TYPE_TEXT,
         nullptr,
         [](OutputTypePage& t) { t.ChooseItem(IDC_ENCODING, 2); },
         {1491, IDC_ENCODING, IDC_AUTO_WIDTHS, IDC_WRAP_COLUMNS},
         [](const ListingOptions& o) { EXPECT_EQ(o.m_nEncoding, 2); },
         {IDC_ENCODING}}, // one notice: the list takes the item on Return
        {"database enables its group and disables the encoding",
         IDC_TYPE_HTML,
         [](CAmOptionState& s) {
             s.SetInt(IDC_FOLDER_INFORMATION, 1);
             s.SetInt(IDC_DROP_TABLE, 1);
         },
         [](OutputTypePage& t) { t.Click(IDC_TYPE_DATABASE); },
         kDatabase,
         [](const ListingOptions& o) {
             EXPECT_EQ(o.m_nOutputType, OUTPUT_DATABASE);
             EXPECT_EQ(o.m_bIncludeFolderInfo, 1);
             EXPECT_EQ(o.m_bDropTable, 1);
             // No encoding was set, so the state's default 1 is collected even though the database
             // type disables the control.
             EXPECT_EQ(o.m_nEncoding, 1);
         },
         {1}},
        {"database boxes count as 0 for another type",
         IDC_TYPE_DATABASE,
         [](CAmOptionState& s) {
             s.SetInt(IDC_FOLDER_INFORMATION, 1);
             s.SetInt(IDC_DO_NOT_CREATE_TABLE, 1);
             s.SetValue(IDC_CONNECTION_STRING, QStringLiteral("DSN=files"));
         },
         [](OutputTypePage& t) { t.Click(IDC_TYPE_CSV); },
         {1491, IDC_ENCODING, 1423, IDC_CSV_SEPARATOR, IDC_CSV_TAB},
         [](const ListingOptions& o) {
             // Both boxes were stored as 1 but collect as 0 once CSV output disables them.
             EXPECT_EQ(o.m_bIncludeFolderInfo, 0);
             EXPECT_EQ(o.m_bDoNotCreateTable, 0);
             EXPECT_EQ(o.m_strConnectionString, QStringLiteral("DSN=files")); // plain: copied as it stands
         },
         {1}},
        {"a typed table name",
         IDC_TYPE_DATABASE,
         nullptr,
         [](OutputTypePage& t) { t.TypeText(IDC_TABLE_NAME, QStringLiteral("t")); },
         kDatabase,
         [](const ListingOptions& o) { EXPECT_EQ(o.m_strTableName, QStringLiteral("t")); },
         {IDC_TABLE_NAME, IDC_TABLE_NAME}},
    };
    // Each case starts from a fresh state, so values from one case cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_state = CAmOptionState();
        // The starting type goes in before the extra values; Refresh then pushes the whole state
        // to the widgets.
        m_state.CheckRadio(c.typeBefore);
        if (c.before)
            c.before(m_state);
        m_pane->Refresh();
        // Drops notices raised by the refresh so only the action's notices are compared.
        m_notices.clear();
        c.action(*this);
        // count(id) == 1 turns the expected set into a per-id flag, so any kRuled id not listed
        // must be disabled.
        for (int id : kRuled)
            EXPECT_EQ(Widget(id)->isEnabled(), c.enabled.count(id) == 1) << id;
        // No type ever disables a type radio, so any output type can always be chosen.
        for (int id : {IDC_TYPE_TEXT, IDC_TYPE_HTML, IDC_TYPE_CSV, IDC_TYPE_DATABASE, IDC_TYPE_EXCEL})
            EXPECT_TRUE(Widget(id)->isEnabled()) << id;
        // Collect fills fresh engine and document options from m_state, so the check sees what a
        // run would receive.
        c.check(Collect()->engine.m_settings.m_options);
        EXPECT_EQ(m_notices, c.notices);
    }
}

// A type change reaches the other pages' enabling at once.
TEST_F(OutputTypePage, TheTypeDrivesTheOtherPages) {
    // Under the default HTML type the width box starts disabled. It is enabled by text output and
    // disabled again by auto widths, and each click recomputes enabling on another page.
    m_state.SetInt(1726, 100); // a width box of the standard columns
    m_state.SetInt(IDC_COL_PATH, 1);
    m_pane->Refresh();
    EXPECT_FALSE(Widget(1726)->isEnabled());
    Click(IDC_TYPE_TEXT);
    EXPECT_TRUE(Widget(1726)->isEnabled());
    Click(IDC_AUTO_WIDTHS);
    EXPECT_FALSE(Widget(1726)->isEnabled());
}

// Out-of-range values from a configuration or -c: a valid page, nothing else changed.
TEST_F(OutputTypePage, BadValuesShowAValidPage) {
    // 16384 characters, which still fits QLineEdit's default maximum length of 32767, so the whole
    // string must be shown and collected.
    const QString longString(16384, QLatin1Char('x'));
    struct Case {
        int id;
        QString value;
        std::function<void(OutputTypePage&)> shown;
        std::function<void(const ListingOptions&)> collected;
    } cases[] = {
        {IDC_ENCODING, QStringLiteral("7"),
         [](OutputTypePage& t) { EXPECT_EQ(t.WidgetAs<QComboBox>(IDC_ENCODING)->currentIndex(), 1); },
         [](const ListingOptions& o) { EXPECT_EQ(o.m_nEncoding, 1); }},
        {IDC_CSV_SEPARATOR, QStringLiteral("abc"),
         [](OutputTypePage& t) {
             // Longer than the one-character limit: only the first character is shown and
             // collected.
             EXPECT_EQ(t.WidgetAs<QLineEdit>(IDC_CSV_SEPARATOR)->text(), QStringLiteral("a"));
         },
         [](const ListingOptions& o) { EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral("a")); }},
        {IDC_CSV_TAB, QStringLiteral("5"),
         [](OutputTypePage& t) { EXPECT_FALSE(t.WidgetAs<QAbstractButton>(IDC_CSV_TAB)->isChecked()); },
         [](const ListingOptions& o) { EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral(";")); }},
        {IDC_CONNECTION_STRING, longString,
         [&](OutputTypePage& t) {
             EXPECT_EQ(t.WidgetAs<QLineEdit>(IDC_CONNECTION_STRING)->text(), longString);
         },
         [&](const ListingOptions& o) { EXPECT_EQ(o.m_strConnectionString, longString); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh state with CSV output is the valid baseline that each bad value is measured
        // against.
        m_state = CAmOptionState();
        m_state.CheckRadio(IDC_TYPE_CSV);
        const CAmOptionState before = m_state;
        // Stores the raw text, as a configuration or command line would.
        m_state.SetValue(c.id, c.value);
        m_pane->Refresh();
        c.shown(*this);
        c.collected(Collect()->engine.m_settings.m_options);
        // Only the bad value differs from the state before.
        CAmOptionState expected = before;
        expected.SetValue(c.id, c.value);
        expected.UpdateEnabling();
        EXPECT_TRUE(m_state == expected);
    }
    // Neither loading nor showing bad values raises a notice.
    EXPECT_TRUE(m_notices.empty());
}

// The "..." button takes the picker's string into the edit; a cancel or a failure changes nothing.
TEST_F(OutputTypePage, TheBrowseButtonTakesThePickedString) {
    // The database type enables the browse button and the connection-string edit.
    m_state.CheckRadio(IDC_TYPE_DATABASE);
    m_state.SetValue(IDC_CONNECTION_STRING, QStringLiteral("DSN=old"));
    m_pane->Refresh();
    QString answer;
    bool picked = false;
    // The picker captures answer and picked by reference, so setting them before each click
    // decides what that click returns; false stands for a cancel or a failure.
    Page()->SetDataSourcePicker([&](QWidget*, QString& s) {
        s = answer;
        return picked;
    });
    // A snapshot to prove that a refused pick leaves the state exactly as it was.
    const CAmOptionState before = m_state;
    // A string handed back with false must be ignored.
    answer = QStringLiteral("DSN=ignored");
    Click(kBrowse);
    EXPECT_TRUE(m_state == before);
    EXPECT_EQ(WidgetAs<QLineEdit>(IDC_CONNECTION_STRING)->text(), QStringLiteral("DSN=old"));
    EXPECT_TRUE(m_notices.empty());

    // A successful pick reaches the edit and the collected options, and raises one notice for the
    // connection string.
    picked = true;
    answer = QStringLiteral("DSN=files;Database=/tmp/f.db");
    Click(kBrowse);
    EXPECT_EQ(WidgetAs<QLineEdit>(IDC_CONNECTION_STRING)->text(), answer);
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_strConnectionString, answer);
    EXPECT_EQ(m_notices, std::vector<int>{IDC_CONNECTION_STRING});
}

} // namespace
