/*
 * Tests the page framework using small pages built from PageItem tables, all sharing one
 * CAmOptionPages over one state inside a shown main window with a status bar. They check that
 * enabling rules spread across pages on every change and that labels follow their linked control.
 * They also check that only user input raises notices while Refresh stays silent, that
 * out-of-range stored values still give a valid page and a defined collected value, keyboard moves
 * inside a radio group, and hover help in the status bar.
 */
#include "model/Globals.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/pages/CheckBox.h"
#include "options/pages/OptionPage.h"
#include "options/pages/OptionPages.h"
#include "tests/options/pages/option_pages_helpers.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <span>

namespace {

// A page of a few table rows, laid out from the items given.
class TestPage : public CAmOptionPage {
public:
    // Build lays out one widget per item, in order, under this page.
    TestPage(CAmOptionPages& pages, OptionPage page, std::span<const PageItem> items, QWidget* parent)
        : CAmOptionPage(pages, page, parent) {
        Build(items);
    }
};

const PageItem kDisplay[] = {Ctl(IDC_DIRECTORY_ROWS, u"Directory rows", FeedsRule)};
// The label's last argument links it to IDC_LISTING_NAME, the control whose enabling
// LabelsFollowTheRuleOfTheirControl expects it to copy; the SameRow edit sits beside the "Listing
// in each directory" box.
const PageItem kBehavior[] = {Ctl(IDC_FILES_TOGETHER, u"Files treated all together"),
                              Label(0, u"Listing name:", 0, IDC_LISTING_NAME),
                              Ctl(IDC_LISTING_IN_EACH_DIR, u"Listing in each directory", FeedsRule),
                              Ctl(IDC_LISTING_NAME, nullptr, SameRow)};
const PageItem kHtml[] = {Ctl(IDC_EXPLORER_MODE, u"Explorer mode", FeedsRule)};
// The radios sit between Group and EndGroup, which is what the arrow-key test moves through.
const PageItem kOutput[] = {Group(0, u"Output type"),
                            Ctl(IDC_TYPE_TEXT, u"Text", FeedsRule),
                            Ctl(IDC_TYPE_HTML, u"HTML", FeedsRule),
                            Ctl(IDC_TYPE_CSV, u"CSV", FeedsRule),
                            Ctl(IDC_TYPE_DATABASE, u"Database", FeedsRule),
                            Ctl(IDC_TYPE_EXCEL, u"XLSX", FeedsRule),
                            EndGroup()};
// The newline-separated caption gives the list its entries; the tests use indexes 0 to 3 and
// expect out-of-range indexes to fall back to 0.
const PageItem kFormat[] = {Ctl(IDC_SIZE_DISPLAY, u"Bytes\nKB\nMB\nGB\nAutomatic", FeedsRule)};
// A three-state box captioned "Archive" here, followed by the "After" box, whose date edit shares
// its row.
const PageItem kFilters[] = {Ctl(1502, u"Archive"), Ctl(IDC_FILE_AFTER, u"After", FeedsRule),
                             Ctl(IDC_FILE_AFTER_DATE, nullptr, SameRow)};

// Pages of the framework over one state in a main window with a status bar.
class PageFramework : public ::testing::Test {
protected:
    void SetUp() override {
        // TestApp runs before any widget is created.
        TestApp();
        // The global text table and columns are process-wide, so they are filled only on first
        // use.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        // Every notice the pages raise is recorded in order for exact comparison.
        m_pages = std::make_unique<CAmOptionPages>(m_state, [this](int id) { m_notices.push_back(id); });
        m_window = std::make_unique<QMainWindow>();
        auto* central = new QWidget(m_window.get());
        auto* layout = new QVBoxLayout(central);
        const struct {
            OptionPage page;
            std::span<const PageItem> items;
        } pages[] = {{OptionPage::Display, kDisplay}, {OptionPage::Behavior, kBehavior},
                     {OptionPage::Html, kHtml},       {OptionPage::OutputType, kOutput},
                     {OptionPage::Format, kFormat},   {OptionPage::FileFilters, kFilters}};
        // Each page is parented to central, so destroying the window destroys the pages.
        for (const auto& p : pages)
            layout->addWidget(new TestPage(*m_pages, p.page, p.items, central));
        m_window->setCentralWidget(central);
        // statusBar creates the window's status bar on its first call; the hover test reads its
        // messages.
        m_window->statusBar();
        m_window->resize(700, 600);
        m_window->show();
        // Clicks and hover need the window shown and exposed before the test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override {
        // The window and its pages go first, since the pages hold a reference to m_pages.
        m_window.reset();
        m_pages.reset();
    }
    // Null when no control has that id or the control is of another type.
    template <class W> W* Get(int id) const { return dynamic_cast<W*>(m_pages->FindControl(id)); }
    void Click(int id) {
        auto* b = Get<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        // Clicks 8 pixels from the left at mid-height. A check box or radio only reacts to clicks
        // on its indicator and text, not on the rest of its width.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    std::unique_ptr<CollectedOptions> Collect() const {
        auto c = std::make_unique<CollectedOptions>();
        // One collect fills both the engine options and the document options from the same state.
        CollectOptions(m_state, c->engine.m_settings.m_options, c->doc);
        return c;
    }

    CAmOptionState m_state;
    std::vector<int> m_notices;
    std::unique_ptr<CAmOptionPages> m_pages;
    std::unique_ptr<QMainWindow> m_window;
};

// Every page's enabling follows every change: Explorer mode forces directory rows on, which disables
// "Files treated all together" on another page at once, and the engine never gets the disabled option.
TEST_F(PageFramework, EnablingOfEveryPageFollowsEveryChange) {
    // Starts with directory rows off and files-together on, so files-together is enabled.
    m_state.SetInt(IDC_DIRECTORY_ROWS, 0);
    m_state.SetInt(IDC_FILES_TOGETHER, 1);
    m_pages->Refresh();
    auto* rows = Get<QAbstractButton>(IDC_DIRECTORY_ROWS);
    auto* together = Get<QAbstractButton>(IDC_FILES_TOGETHER);
    ASSERT_TRUE(together->isEnabled());
    ASSERT_FALSE(rows->isChecked());
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_bFilesAllTogether, 1);

    // Explorer mode raises one notice, forces directory rows on and disables both boxes.
    Click(IDC_EXPLORER_MODE);
    EXPECT_EQ(m_notices, std::vector<int>{1});
    EXPECT_TRUE(rows->isChecked());
    EXPECT_FALSE(rows->isEnabled());
    EXPECT_FALSE(together->isEnabled());
    auto c = Collect();
    EXPECT_EQ(c->engine.m_settings.m_options.m_bDirectoryRows, 1);
    EXPECT_EQ(c->engine.m_settings.m_options.m_bFilesAllTogether, 0);
    EXPECT_EQ(c->engine.m_settings.m_options.m_bExplorerMode, 1);

    // Text output: Explorer mode is off the table's rules, directory rows can be cleared again.
    Click(IDC_TYPE_TEXT);
    // Under text output Explorer mode is disabled, which frees the directory rows box again.
    EXPECT_FALSE(Get<QAbstractButton>(IDC_EXPLORER_MODE)->isEnabled());
    EXPECT_TRUE(rows->isEnabled());
    // Clearing directory rows re-enables files-together on the other page at once.
    Click(IDC_DIRECTORY_ROWS);
    EXPECT_FALSE(rows->isChecked());
    EXPECT_TRUE(together->isEnabled());
    c = Collect();
    EXPECT_EQ(c->engine.m_settings.m_options.m_nOutputType, OUTPUT_TEXT);
    // Explorer mode was checked earlier, but it collects as 0 because it is disabled under text
    // output.
    EXPECT_EQ(c->engine.m_settings.m_options.m_bExplorerMode, 0);
    EXPECT_EQ(c->engine.m_settings.m_options.m_bFilesAllTogether, 1);
}

TEST_F(PageFramework, LabelsFollowTheRuleOfTheirControl) {
    QWidget* label = nullptr;
    for (auto* l : m_window->findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("Listing name:"))
            label = l;
    }
    ASSERT_NE(label, nullptr);
    // In a fresh state the "in each directory" box is clear, so both the label and its edit start
    // disabled.
    EXPECT_FALSE(label->isEnabled());
    EXPECT_FALSE(Get<QLineEdit>(IDC_LISTING_NAME)->isEnabled());
    Click(IDC_LISTING_IN_EACH_DIR);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(Get<QLineEdit>(IDC_LISTING_NAME)->isEnabled());
}

// Typing, choosing and cycling as the user does reach the state; the same values set by a load do not
// reach the document.
TEST_F(PageFramework, UserSignalsOnlyReachTheDocument) {
    // Enables the listing-name edit; the notice from this click is cleared before typing.
    Click(IDC_LISTING_IN_EACH_DIR);
    m_notices.clear();
    auto* name = Get<QLineEdit>(IDC_LISTING_NAME);
    name->setFocus();
    name->selectAll();
    // Typing "list" over the selection raises four notices, one per key, and the last comes from
    // the name edit.
    QTest::keyClicks(name, QStringLiteral("list"));
    EXPECT_EQ(m_state.Value(IDC_LISTING_NAME), QStringLiteral("list"));
    EXPECT_EQ(m_notices.size(), 4u);
    EXPECT_EQ(m_notices.back(), IDC_LISTING_NAME);

    m_notices.clear();
    auto* size = Get<QComboBox>(IDC_SIZE_DISPLAY);
    size->setFocus();
    // Down on the closed list moves from index 0 to 1 without opening it and raises one notice.
    QTest::keyClick(size, Qt::Key_Down);
    EXPECT_EQ(m_state.Int(IDC_SIZE_DISPLAY), 1);
    EXPECT_EQ(m_notices, std::vector<int>{1});

    m_notices.clear();
    std::vector<int> cycle;
    for (int i = 0; i < 3; ++i) {
        Click(1502);
        cycle.push_back(m_state.Int(1502));
    }
    // From its default, indeterminate: clear, set, indeterminate.
    EXPECT_EQ(cycle, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_notices, (std::vector<int>{1502, 1502, 1502}));

    // A load: new values shown, nothing reported.
    m_notices.clear();
    // A load writes the state directly and then calls Refresh; the checks below expect new values
    // shown and no notices.
    m_state.SetValue(IDC_LISTING_NAME, QStringLiteral("other"));
    m_state.SetInt(IDC_SIZE_DISPLAY, 3);
    m_state.SetInt(1502, 2);
    m_state.SetInt(IDC_FILE_AFTER, 1);
    // Seconds since the epoch; IDC_FILE_AFTER set to 1 enables the date edit.
    m_state.SetInt(IDC_FILE_AFTER_DATE, 1700000000);
    m_pages->Refresh();
    EXPECT_EQ(name->text(), QStringLiteral("other"));
    EXPECT_EQ(size->currentIndex(), 3);
    EXPECT_EQ(Get<CAmCheckBox>(1502)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Get<QDateTimeEdit>(IDC_FILE_AFTER_DATE)->dateTime().toSecsSinceEpoch(), 1700000000);
    EXPECT_TRUE(Get<QDateTimeEdit>(IDC_FILE_AFTER_DATE)->isEnabled());
    EXPECT_TRUE(m_notices.empty());
}

// Out-of-range values: a valid page, and the collected value the state gives.
TEST_F(PageFramework, BadValuesShowAValidPageAndCollectTheStatesValue) {
    // Each row gives raw values to store, then the expected collected output type, list index,
    // archive value, and the radio that must show as checked.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> values;
        int outputType, sizeDisplay, archive;
        int checkedRadio; // 0: none
    } cases[] = {
        {"two radios set",
         {{IDC_TYPE_TEXT, "1"}, {IDC_TYPE_CSV, "1"}, {IDC_TYPE_HTML, "0"}},
         0,
         0,
         2,
         IDC_TYPE_TEXT},
        {"no radio set", {{IDC_TYPE_HTML, "0"}}, -1, 0, 2, 0},
        {"list index 99", {{IDC_SIZE_DISPLAY, "99"}}, 1, 0, 2, IDC_TYPE_HTML},
        {"list index -3", {{IDC_SIZE_DISPLAY, "-3"}}, 1, 0, 2, IDC_TYPE_HTML},
        {"three-state 7", {{1502, "7"}}, 1, 0, 0, IDC_TYPE_HTML},
        {"empty values", {{1502, ""}, {IDC_SIZE_DISPLAY, ""}}, 1, 0, 0, IDC_TYPE_HTML},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAmOptionState fresh;
        // Starts from the default state, where HTML is checked and the archive box is 2.
        m_state = fresh;
        // For example, "two radios set" stores 1 for text and CSV and 0 for HTML; only text then
        // shows as checked, and it collects as 0. With no radio set, none shows checked and -1 is
        // collected.
        for (const auto& [id, value] : c.values)
            m_state.SetValue(id, QString::fromLatin1(value));
        m_pages->Refresh();
        for (int id : {IDC_TYPE_TEXT, IDC_TYPE_HTML, IDC_TYPE_CSV, IDC_TYPE_DATABASE, IDC_TYPE_EXCEL})
            EXPECT_EQ(Get<QAbstractButton>(id)->isChecked(), id == c.checkedRadio) << id;
        EXPECT_EQ(Get<QComboBox>(IDC_SIZE_DISPLAY)->currentIndex(), c.sizeDisplay);
        EXPECT_EQ(Get<CAmCheckBox>(1502)->Value(), c.archive);
        const auto collected = Collect();
        EXPECT_EQ(collected->engine.m_settings.m_options.m_nOutputType, c.outputType);
        EXPECT_EQ(collected->engine.m_settings.m_options.m_nSizeDisplay, c.sizeDisplay);
        EXPECT_EQ(collected->engine.m_settings.m_options.m_fileFilter.m_nArchive, c.archive);
    }
    EXPECT_TRUE(m_notices.empty());
}

// Arrow keys move the focus through a radio group without clicking; Space chooses.
TEST_F(PageFramework, ArrowKeysInARadioGroupOnlyMoveTheFocus) {
    // The window must be active for focus and key events to reach the radios.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto* html = Get<QAbstractButton>(IDC_TYPE_HTML);
    auto* csv = Get<QAbstractButton>(IDC_TYPE_CSV);
    auto* text = Get<QAbstractButton>(IDC_TYPE_TEXT);
    // The spies count clicked signals to show that arrow keys never click.
    QSignalSpy htmlClicks(html, &QAbstractButton::clicked);
    QSignalSpy csvClicks(csv, &QAbstractButton::clicked);
    QSignalSpy textClicks(text, &QAbstractButton::clicked);
    html->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(html->hasFocus());
    // The path of the focus: Down from HTML reaches CSV, Up twice reaches Text, and Right twice
    // comes back to CSV, while HTML stays checked.
    QTest::keyClick(html, Qt::Key_Down);
    EXPECT_TRUE(csv->hasFocus());
    QTest::keyClick(csv, Qt::Key_Up);
    QTest::keyClick(html, Qt::Key_Up);
    EXPECT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_Right);
    QTest::keyClick(html, Qt::Key_Right);
    EXPECT_EQ(htmlClicks.count() + csvClicks.count() + textClicks.count(), 0);
    EXPECT_EQ(m_state.OutputType(), 1);
    EXPECT_TRUE(html->isChecked());
    EXPECT_TRUE(m_notices.empty());
    ASSERT_TRUE(csv->hasFocus());
    // Space clicks the focused CSV radio: one clicked signal, output type 2, one notice.
    QTest::keyClick(csv, Qt::Key_Space);
    EXPECT_EQ(csvClicks.count(), 1);
    EXPECT_EQ(m_state.OutputType(), 2);
    EXPECT_EQ(m_notices, std::vector<int>{1});
}

// Hover help: the text-table entry in the status bar while the mouse is over the control.
TEST_F(PageFramework, HoverShowsTheTextTableEntryAndLeavingClearsIt) {
    // The help text must not be empty, or showing it could not be told apart from clearing it.
    const QString help = Globals().Text(IDC_FILES_TOGETHER);
    ASSERT_FALSE(help.isEmpty());
    auto* box = Get<QAbstractButton>(IDC_FILES_TOGETHER);
    QStatusBar* bar = m_window->statusBar();
    QTest::mouseMove(m_window.get(), m_window->mapFromGlobal(box->mapToGlobal(QPoint(5, 5))));
    QTest::mouseMove(box, QPoint(6, box->height() / 2));
    // The status bar message can change after the mouse event is processed, so the check waits up
    // to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentMessage() == help; }, 2000))
        << bar->currentMessage().toStdString();
    // Moves the pointer to the window's right edge, off every control, which must clear the
    // message.
    QTest::mouseMove(m_window.get(), QPoint(m_window->width() - 3, m_window->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentMessage().isEmpty(); }, 2000))
        << bar->currentMessage().toStdString();
}

} // namespace
