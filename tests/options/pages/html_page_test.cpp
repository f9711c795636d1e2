/*
 * Drives the HTML options page through the real options pane the way a user would. Cases load a
 * fresh option state, then click, type or choose list items. They then check which controls are
 * enabled, what the state records, and what CollectOptions hands the engine. The HtmlPage fixture
 * swaps the page's font, colour and file dialogs for lambdas. Each lambda records the value it was
 * opened on and answers from a prepared optional, where nullopt plays a cancel. Load changes the
 * shared m_state and then refreshes the pane, and m_notices collects the ids the pane reports.
 */
#include "model/Globals.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionIds.h"
#include "options/pages/PageHTML.h"
#include "tests/options/pages/option_pages_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Positions of the IDC_ELEMENT combo box entries, counted from its top. ChooseItem reaches them by
// pressing Down that many times, so a reordered list shifts every case that uses them.
enum { kBackground, kHeader, kDirectory, kEvenRow, kOddRow, kFrame, kColumnNames };

// Every control, label and button of the page.
const std::vector<int> kAllControls = {IDC_LINKS_TO_FILES,
                                       IDC_LINKS_TO_DIRS,
                                       IDC_FILE_URL_LINKS,
                                       IDC_LINKS_INSIDE,
                                       1584,
                                       IDC_LINK_PATTERN,
                                       IDC_EXPLORER_MODE,
                                       IDC_LOCK_HEADER,
                                       IDC_EXTERNAL_CSS,
                                       IDC_CSS_PATH,
                                       1438,
                                       1432,
                                       IDC_ELEMENT,
                                       1435,
                                       IDC_ELEMENT_SIZE,
                                       1433,
                                       1434,
                                       IDC_BROWSER_PREVIEW};

// The pane over its own state with the HTML page's dialogs answered by the test: each dialog records
// what it was opened on and answers with the prepared value (nullopt: cancelled).
class HtmlPage : public OptionsPaneFixture {
protected:
    // The dynamic_cast confirms that the pane's Html page is a CPageHTML, and ASSERT_NE ends SetUp
    // on failure so no test runs on a null page. The dialogs are installed here, before any click,
    // so every click below reaches these lambdas.
    void SetUp() override {
        OptionsPaneFixture::SetUp();
        m_page = dynamic_cast<CPageHTML*>(Pages().Page(OptionPage::Html));
        ASSERT_NE(m_page, nullptr);
        m_page->SetDialogs(
            [this](QFont& font, QColor& color) {
                // Records the font and colour before answering, so even a cancelled call shows
                // what the dialog was opened on.
                m_fontAsked.emplace(font, color);
                // With no answer prepared, returning false and leaving font and color untouched
                // plays a cancelled font dialog.
                if (!m_fontAnswer)
                    return false;
                font = m_fontAnswer->first;
                color = m_fontAnswer->second;
                return true;
            },
            [this](const QColor& initial) {
                m_colorAsked = initial;
                // A default QColor is invalid, and that is how a cancelled colour dialog answers
                // here.
                return m_colorAnswer.value_or(QColor());
            },
            [this](const QString& current) {
                m_fileAsked = current;
                // An empty path is the answer of a cancelled browse.
                return m_fileAnswer.value_or(QString());
            });
    }

    // A configuration load: the state changes and the pages show it.
    void Load(const std::function<void(CAmOptionState&)>& change) {
        // The state is changed first and the pane refreshed after, so the page reads the new
        // values the way it does after a configuration load.
        change(m_state);
        m_pane->Refresh();
    }

    // The returned reference points into c, so c must outlive it. Style(*Collect(), ...) works
    // because the temporary lives to the end of the full expression.
    const HtmlElementStyle& Style(const CollectedOptions& c, HtmlElement element) const {
        return c.engine.m_settings.m_options.m_htmlStyles[element];
    }

    CPageHTML* m_page = nullptr;
    // Each Answer is what the next dialog call returns, with nullopt meaning cancel. Each Asked is
    // overwritten by every call and is cleared only by the tests.
    std::optional<std::pair<QFont, QColor>> m_fontAnswer, m_fontAsked;
    std::optional<QColor> m_colorAnswer, m_colorAsked;
    std::optional<QString> m_fileAnswer, m_fileAsked;
};

// One row of the enabling table. before seeds the state through Load, and action (may be null)
// acts on the page. enabled lists the ids from kAllControls that must be enabled afterwards, and
// collected (may be null) checks what the engine receives.
struct EnablingCase {
    const char* name;
    std::function<void(CAmOptionState&)> before;
    std::function<void()> action; // the user's action on the page
    std::vector<int> enabled;     // every other control of the page is disabled
    std::function<void(const CollectedOptions&)> collected;
};

// Most cases start here, because under any other output type the page's controls are disabled, as
// the first case checks.
void Html(CAmOptionState& s) {
    s.CheckRadio(IDC_TYPE_HTML);
}

// Shorthand for the listing options that Collect hands to the engine.
const ListingOptions& O(const CollectedOptions& c) {
    return c.engine.m_settings.m_options;
}

TEST_F(HtmlPage, EnablingAndCollectedFieldsFollowTheRules) {
    const EnablingCase cases[] = {
        {"another output type disables the page; gated boxes give 0, the rest is copied",
         [](CAmOptionState& s) {
             s.CheckRadio(IDC_TYPE_CSV);
             for (int id : {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_FILE_URL_LINKS, IDC_LINKS_INSIDE,
                            IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS})
                 s.SetInt(id, 1);
             s.SetInt(IDC_BROWSER_PREVIEW, 0);
             s.SetValue(IDC_CSS_PATH, QStringLiteral("/srv/styles/listing.css"));
             s.SetValue(IDC_LINK_PATTERN, QStringLiteral("http://host/<LINK>"));
             s.SetInt(IDC_ELEMENT, kHeader);
             // A plain integer colour record. The collect check expects the same 0x123456 back, so
             // it passes through unreordered.
             s.SetInt(IDC_HTML_BACKGROUND, 0x123456);
         },
         nullptr,
         {},
         [](const CollectedOptions& c) {
             EXPECT_EQ(O(c).m_bLinksToFiles, 0);
             EXPECT_EQ(O(c).m_bLinksToDirs, 0);
             EXPECT_EQ(O(c).m_bFilePrefixInLinks, 0);
             EXPECT_EQ(O(c).m_bLinksInsideListing, 0);
             EXPECT_EQ(O(c).m_bExplorerMode, 0);
             EXPECT_EQ(O(c).m_bLockTableHeader, 0);
             EXPECT_EQ(O(c).m_bExternalCss, 0);
             EXPECT_EQ(O(c).m_bBrowserPreview, 0); // plain, and not forced outside HTML
             EXPECT_EQ(O(c).m_strExternalCssPath, QStringLiteral("/srv/styles/listing.css"));
             EXPECT_EQ(O(c).m_strLinkPattern, QStringLiteral("http://host/<LINK>"));
             EXPECT_EQ(O(c).m_clrBackground, 0x123456u);
             // The header's size comes from its default record, 10 points, the same size the font
             // test sees.
             EXPECT_EQ(O(c).m_htmlStyles[HTML_HEADER].m_nFontSize, 10);
         }},
        {"HTML with Background chosen: no font and no size",
         Html,
         nullptr,
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS, 1432,
          IDC_ELEMENT, 1434, IDC_BROWSER_PREVIEW},
         [](const CollectedOptions& c) {
             // With nothing set, the preview defaults to on and the link pattern is just the
             // <LINK> token.
             EXPECT_EQ(O(c).m_bBrowserPreview, 1);
             EXPECT_EQ(O(c).m_strLinkPattern, QStringLiteral("<LINK>"));
         }},
        {"Frame: the size is the frame width and there is no font",
         [](CAmOptionState& s) {
             Html(s);
             // A width of 3 is what both the size box and the collected frame width must show once
             // Frame is chosen.
             s.SetInt(IDC_HTML_FRAME_WIDTH, 3);
         },
         [this] { ChooseItem(IDC_ELEMENT, kFrame); },
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS, 1432,
          IDC_ELEMENT, 1435, IDC_ELEMENT_SIZE, 1434, IDC_BROWSER_PREVIEW},
         [](const CollectedOptions& c) { EXPECT_EQ(O(c).m_nFrameWidth, 3); }},
        {"a font element: font, colour and size",
         Html,
         [this] { ChooseItem(IDC_ELEMENT, kColumnNames); },
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS, 1432,
          IDC_ELEMENT, 1435, IDC_ELEMENT_SIZE, 1433, 1434, IDC_BROWSER_PREVIEW},
         nullptr},
        {"links to files: file:// and the pattern, not links inside",
         Html,
         [this] { Click(IDC_LINKS_TO_FILES); },
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_FILE_URL_LINKS, 1584, IDC_LINK_PATTERN,
          IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS, 1432, IDC_ELEMENT, 1434, IDC_BROWSER_PREVIEW},
         [](const CollectedOptions& c) {
             EXPECT_EQ(O(c).m_bLinksToFiles, 1);
             EXPECT_EQ(O(c).m_bLinksInsideListing, 0);
         }},
        {"links to directories: also links inside the listing",
         [](CAmOptionState& s) {
             Html(s);
             // These boxes are set before the click but only count once directory links are on,
             // which the checks then see as 1.
             s.SetInt(IDC_LINKS_INSIDE, 1);
             s.SetInt(IDC_FILE_URL_LINKS, 1);
         },
         [this] { Click(IDC_LINKS_TO_DIRS); },
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_FILE_URL_LINKS, IDC_LINKS_INSIDE, 1584, IDC_LINK_PATTERN,
          IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS, 1432, IDC_ELEMENT, 1434, IDC_BROWSER_PREVIEW},
         [](const CollectedOptions& c) {
             EXPECT_EQ(O(c).m_bLinksToDirs, 1);
             EXPECT_EQ(O(c).m_bLinksInsideListing, 1);
             EXPECT_EQ(O(c).m_bFilePrefixInLinks, 1);
         }},
        {"links inside stay off the engine while directory links are off",
         [](CAmOptionState& s) {
             Html(s);
             s.SetInt(IDC_LINKS_TO_FILES, 1);
             // Links inside is on, but only file links are enabled. The box stays disabled and
             // collecting drops it to 0.
             s.SetInt(IDC_LINKS_INSIDE, 1);
         },
         nullptr,
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_FILE_URL_LINKS, 1584, IDC_LINK_PATTERN,
          IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS, 1432, IDC_ELEMENT, 1434, IDC_BROWSER_PREVIEW},
         [](const CollectedOptions& c) { EXPECT_EQ(O(c).m_bLinksInsideListing, 0); }},
        {"Explorer mode: preview set and fixed, no locked header, directory rows forced",
         [](CAmOptionState& s) {
             Html(s);
             // These are values Explorer mode must override: a locked header, no preview and no
             // directory rows.
             s.SetInt(IDC_LOCK_HEADER, 1);
             s.SetInt(IDC_BROWSER_PREVIEW, 0);
             s.SetInt(IDC_DIRECTORY_ROWS, 0);
         },
         [this] { Click(IDC_EXPLORER_MODE); },
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_EXPLORER_MODE, IDC_EXTERNAL_CSS, 1432, IDC_ELEMENT,
          1434},
         [](const CollectedOptions& c) {
             EXPECT_EQ(O(c).m_bExplorerMode, 1);
             EXPECT_EQ(O(c).m_bLockTableHeader, 0);
             EXPECT_EQ(O(c).m_bBrowserPreview, 1);
             EXPECT_EQ(O(c).m_bDirectoryRows, 1);
         }},
        {"external CSS: its path and the browse button",
         Html,
         [this] { Click(IDC_EXTERNAL_CSS); },
         {IDC_LINKS_TO_FILES, IDC_LINKS_TO_DIRS, IDC_EXPLORER_MODE, IDC_LOCK_HEADER, IDC_EXTERNAL_CSS,
          IDC_CSS_PATH, 1438, 1432, IDC_ELEMENT, 1434, IDC_BROWSER_PREVIEW},
         [](const CollectedOptions& c) { EXPECT_EQ(O(c).m_bExternalCss, 1); }},
    };
    // Each case starts from a default-constructed state, so settings from the previous case cannot
    // leak into its enabled set.
    for (const EnablingCase& test : cases) {
        SCOPED_TRACE(test.name);
        Load([](CAmOptionState& s) { s = CAmOptionState(); });
        Load(test.before);
        if (test.action)
            test.action();
        for (int id : kAllControls) {
            QWidget* w = Widget(id);
            ASSERT_NE(w, nullptr) << id;
            // Any control missing from enabled must be disabled, so this catches controls wrongly
            // enabled as well as ones wrongly disabled.
            const bool expected =
                std::find(test.enabled.begin(), test.enabled.end(), id) != test.enabled.end();
            EXPECT_EQ(w->isEnabled(), expected) << "control " << id;
        }
        if (test.collected)
            test.collected(*Collect());
    }
}

TEST_F(HtmlPage, ExplorerModeShowsThePreviewBoxSet) {
    Load(Html);
    auto* preview = WidgetAs<QAbstractButton>(IDC_BROWSER_PREVIEW);
    Click(IDC_BROWSER_PREVIEW);
    // Preview starts checked under HTML, so this click unchecks it.
    EXPECT_FALSE(preview->isChecked());
    EXPECT_EQ(m_notices.back(), IDC_BROWSER_PREVIEW); // the main frame changes the preview view
    Click(IDC_EXPLORER_MODE);
    EXPECT_EQ(m_notices.back(), 1);
    // Explorer mode checks the preview box again and disables it, and the locked-header box goes
    // disabled with it.
    EXPECT_TRUE(preview->isChecked());
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_FALSE(WidgetAs<QAbstractButton>(IDC_LOCK_HEADER)->isEnabled());
    // The Display page's "Directory rows" follows at once.
    auto* rows = WidgetAs<QAbstractButton>(IDC_DIRECTORY_ROWS);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->isChecked());
    EXPECT_FALSE(rows->isEnabled());
}

// The list's order puts Even row before Odd row; their records are 1203 and 1202.
TEST_F(HtmlPage, ColorGoesToTheChosenElementsRecord) {
    // key is the option record the colour lands in. initial is the colour the dialog must open on
    // for a fresh HTML state.
    struct Case {
        int element;
        int key;
        QColor initial; // the element's default background
    };
    const Case cases[] = {
        {kBackground, IDC_HTML_BACKGROUND, QColor(255, 255, 255)},
        {kHeader, IDC_HTML_HEADER, QColor(10, 126, 186)},
        {kDirectory, IDC_HTML_DIRECTORY, QColor(127, 196, 3)},
        {kEvenRow, IDC_HTML_EVEN_ROW, QColor(255, 255, 255)},
        {kOddRow, IDC_HTML_ODD_ROW, QColor(255, 255, 255)},
        {kFrame, IDC_HTML_FRAME_COLOR, QColor(0, 0, 0)},
        {kColumnNames, IDC_HTML_COLUMN_NAMES, QColor(255, 255, 255)},
    };
    // These are all the records a colour click could touch, and every one except the chosen
    // element's must stay unchanged.
    const int keys[] = {IDC_HTML_BACKGROUND, IDC_HTML_FRAME_COLOR, IDC_HTML_FRAME_WIDTH,
                        IDC_HTML_HEADER,     IDC_HTML_DIRECTORY,   IDC_HTML_ODD_ROW,
                        IDC_HTML_EVEN_ROW,   IDC_HTML_COLUMN_NAMES};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.element);
        // A fresh HTML state for each element, so an earlier case's colour cannot change this
        // case's initial colour.
        Load([](CAmOptionState& s) {
            s = CAmOptionState();
            Html(s);
        });
        ChooseItem(IDC_ELEMENT, test.element);
        // The snapshot is taken after choosing the element, so only the colour clicks are compared
        // against it.
        const CAmOptionState before = m_state;
        m_notices.clear();

        m_colorAnswer.reset(); // cancelled: nothing changes
        // Control 1434 opens the colour dialog.
        Click(1434);
        ASSERT_TRUE(m_colorAsked.has_value());
        EXPECT_EQ(*m_colorAsked, test.initial);
        EXPECT_EQ(m_state, before);
        EXPECT_TRUE(m_notices.empty());

        // Red 0x11, green 0x22, blue 0x33 is stored as the ref 0x332211, with red in the low byte.
        m_colorAnswer = QColor(0x11, 0x22, 0x33);
        Click(1434);
        EXPECT_EQ(m_notices, std::vector<int>{1434});
        for (int key : keys) {
            if (key == test.key)
                continue;
            EXPECT_EQ(m_state.Value(key), before.Value(key)) << "record " << key;
        }
        const uint32_t ref = 0x332211;
        // Background and frame colour are stored as plain integers. The element records are
        // parsed, and only their background field is compared.
        if (test.key == IDC_HTML_BACKGROUND || test.key == IDC_HTML_FRAME_COLOR) {
            EXPECT_EQ(m_state.Int(test.key), int(ref));
        } else {
            EXPECT_EQ(CAmElementRecord::Parse(m_state.Value(test.key)).m_clrBackground, ref);
        }
    }
    // Odd row reaches the engine's odd-row style, whose colours the writer prints.
    const auto c = Collect();
    // The last case left column names at 0x332211, and collecting passes that on to the engine's
    // column-names style.
    EXPECT_EQ(Style(*c, HTML_COLUMN_NAMES).m_clrBackground, 0x332211u);
    // This load keeps the last case's state and only sets the element index, so the colour dialog
    // still answers 0x332211.
    Load([](CAmOptionState& s) {
        Html(s);
        s.SetInt(IDC_ELEMENT, kOddRow);
    });
    Click(1434);
    EXPECT_EQ(Style(*Collect(), HTML_ODD_ROW).m_clrBackground, 0x332211u);
    // The even row keeps its white default, so the click on the odd row touched only its own
    // record.
    EXPECT_EQ(Style(*Collect(), HTML_EVEN_ROW).m_clrBackground, 0xFFFFFFu);
}

TEST_F(HtmlPage, FontDialogTakesFaceSizeEffectsAndTextColour) {
    Load(Html);
    ChooseItem(IDC_ELEMENT, kHeader);
    // Control 1433 opens the font dialog. m_fontAnswer is still empty, so this call is cancelled.
    Click(1433);
    ASSERT_TRUE(m_fontAsked.has_value());
    // Opened on the element's font and text colour.
    EXPECT_EQ(m_fontAsked->first.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(m_fontAsked->first.pointSize(), 10);
    EXPECT_EQ(m_fontAsked->first.weight(), QFont::Bold);
    EXPECT_EQ(m_fontAsked->second, QColor(255, 255, 255));
    const CAmOptionState before = m_state;
    EXPECT_TRUE(m_notices.empty() || m_notices.back() != 1433); // cancelled

    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(14);
    font.setWeight(QFont::Normal);
    font.setItalic(true);
    font.setUnderline(true);
    m_fontAnswer.emplace(font, QColor(1, 2, 3));
    Click(1433);
    EXPECT_EQ(m_notices.back(), 1433);
    const CAmElementRecord r = CAmElementRecord::Parse(m_state.Value(IDC_HTML_HEADER));
    EXPECT_EQ(r.m_strFaceName, QStringLiteral("DejaVu Serif"));
    // QFont::Normal is stored as weight 400.
    EXPECT_EQ(r.m_nWeight, 400);
    EXPECT_EQ(r.m_nItalic, 1);
    EXPECT_EQ(r.m_nUnderline, 1);
    EXPECT_EQ(r.m_nStrikeOut, 0);
    // Text colour (1, 2, 3) is stored as 0x030201, with red in the low byte.
    EXPECT_EQ(r.m_clrText, 0x030201u);
    // The background keeps the header default (10, 126, 186), stored as 0xBA7E0A, because the font
    // dialog changes only the face, size, effects and text colour.
    EXPECT_EQ(r.m_clrBackground, 0xBA7E0Au);
    // The height is derived from the point size and the screen DPI, so the check holds at any DPI.
    EXPECT_EQ(r.m_nHeight, CAmElementRecord::HeightForPoints(14, Globals().m_nScreenDpi));
    EXPECT_EQ(WidgetAs<QSpinBox>(IDC_ELEMENT_SIZE)->value(), 14);
    const auto c = Collect();
    EXPECT_EQ(Style(*c, HTML_HEADER).m_nFontSize, 14);
    EXPECT_EQ(Style(*c, HTML_HEADER).m_font.m_strFaceName, QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(Style(*c, HTML_HEADER).m_font.m_bItalic);
    EXPECT_EQ(Style(*c, HTML_HEADER).m_clrText, 0x030201u);
    // Choosing the header's font leaves every other element record as it was.
    for (int key : {IDC_HTML_DIRECTORY, IDC_HTML_ODD_ROW, IDC_HTML_EVEN_ROW, IDC_HTML_COLUMN_NAMES})
        EXPECT_EQ(m_state.Value(key), before.Value(key)) << key;
}

TEST_F(HtmlPage, SizeBoxShowsAndSetsTheChosenElementsSize) {
    Load([](CAmOptionState& s) {
        Html(s);
        s.SetInt(IDC_HTML_FRAME_WIDTH, 2);
    });
    auto* size = WidgetAs<QSpinBox>(IDC_ELEMENT_SIZE);
    ASSERT_NE(size, nullptr);
    // The size box only takes 1 to 100, so out-of-range stored sizes can never be shown as they
    // are.
    EXPECT_EQ(size->minimum(), 1);
    EXPECT_EQ(size->maximum(), 100);
    const struct {
        int element;
        int shown;
    } shown[] = {{kHeader, 10}, {kDirectory, 8}, {kFrame, 2}, {kColumnNames, 8}};
    for (const auto& test : shown) {
        ChooseItem(IDC_ELEMENT, test.element);
        EXPECT_EQ(size->value(), test.shown) << test.element;
    }

    // Typed for the odd row: its font height changes at once, the even row's does not.
    ChooseItem(IDC_ELEMENT, kOddRow);
    const QString even = m_state.Value(IDC_HTML_EVEN_ROW);
    m_notices.clear();
    // TypeNumber selects the box's text first, so 16 replaces the shown value instead of extending
    // it.
    TypeNumber(IDC_ELEMENT_SIZE, 16);
    ASSERT_FALSE(m_notices.empty());
    EXPECT_EQ(m_notices.back(), IDC_ELEMENT_SIZE);
    EXPECT_EQ(CAmElementRecord::Parse(m_state.Value(IDC_HTML_ODD_ROW)).m_nHeight,
              CAmElementRecord::HeightForPoints(16, Globals().m_nScreenDpi));
    // The even row's record is compared as a whole string, so any change to it fails.
    EXPECT_EQ(m_state.Value(IDC_HTML_EVEN_ROW), even);
    EXPECT_EQ(Style(*Collect(), HTML_ODD_ROW).m_nFontSize, 16);

    // Typed for the frame: its width.
    ChooseItem(IDC_ELEMENT, kFrame);
    TypeNumber(IDC_ELEMENT_SIZE, 5);
    // When Frame is chosen, the typed size goes to the frame width instead of to a font record.
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_nFrameWidth, 5);

    // A load that sets the size box changes no element.
    const CAmOptionState before = m_state;
    m_notices.clear();
    // A value stored under the size box's own id is loaded, yet the state compares equal to the
    // snapshot and the box keeps the frame's 5.
    Load([](CAmOptionState& s) { s.SetInt(IDC_ELEMENT_SIZE, 40); });
    EXPECT_EQ(m_state, before);
    EXPECT_EQ(size->value(), 5);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(HtmlPage, BrowseFillsTheStyleSheetPath) {
    Load([](CAmOptionState& s) {
        Html(s);
        s.SetInt(IDC_EXTERNAL_CSS, 1);
        s.SetValue(IDC_CSS_PATH, QStringLiteral("/srv/old.css"));
    });
    Click(1438); // cancelled
    ASSERT_TRUE(m_fileAsked.has_value());
    // The file dialog opens on the current path.
    EXPECT_EQ(*m_fileAsked, QStringLiteral("/srv/old.css"));
    EXPECT_EQ(m_state.Value(IDC_CSS_PATH), QStringLiteral("/srv/old.css"));
    EXPECT_TRUE(m_notices.empty());

    m_fileAnswer = QStringLiteral("/home/u/My Styles/dark listing.css");
    Click(1438);
    // Only IDC_CSS_PATH is reported, not button 1438.
    EXPECT_EQ(m_notices, std::vector<int>{IDC_CSS_PATH});
    // The spaces in the chosen path are kept unchanged in the edit and in the collected options.
    EXPECT_EQ(WidgetAs<QLineEdit>(IDC_CSS_PATH)->text(), *m_fileAnswer);
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_strExternalCssPath, *m_fileAnswer);
}

// Configurations and -c overrides with values no dialog could make show a valid page; showing them and
// choosing elements changes nothing, and what the user does not touch reaches the engine as it was.
TEST_F(HtmlPage, BadValuesShowAValidPageAndChangeNothingElse) {
    // A slash plus 16,383 letters makes 16,384 characters, and tooLong is one character more.
    const QString longPath = QStringLiteral("/") + QString(16383, u'p');
    const QString tooLong = longPath + QStringLiteral("q");
    // None of these values could come from the dialogs. They include records that are not a number
    // list, too few fields, out-of-range fields, an empty record, a colour above 24 bits, a
    // negative width and an element index past the end of the list.
    Load([&](CAmOptionState& s) {
        Html(s);
        s.SetValue(IDC_HTML_HEADER, QStringLiteral("garbage"));
        s.SetValue(IDC_HTML_DIRECTORY, QStringLiteral("1|2"));
        s.SetValue(IDC_HTML_ODD_ROW, QStringLiteral("-1|99999999999|-2147483648|x|y|z|-9|300|||||||"));
        s.SetValue(IDC_HTML_EVEN_ROW, QString());
        s.SetValue(IDC_HTML_COLUMN_NAMES,
                   QStringLiteral("0|0|-4000|0|0|0|5000|1|1|1|0|0|0|0|0|") + QString(200, u'F'));
        s.SetValue(IDC_HTML_BACKGROUND, QStringLiteral("4294967295"));
        s.SetValue(IDC_HTML_FRAME_COLOR, QString::number(0x1ABCDEF));
        s.SetValue(IDC_HTML_FRAME_WIDTH, QStringLiteral("-7"));
        s.SetValue(IDC_ELEMENT, QStringLiteral("12"));
        s.SetValue(IDC_CSS_PATH, longPath);
    });
    auto* path = WidgetAs<QLineEdit>(IDC_CSS_PATH);
    EXPECT_EQ(path->text(), longPath); // 16,384 characters fit
    auto* size = WidgetAs<QSpinBox>(IDC_ELEMENT_SIZE);
    auto* element = WidgetAs<QComboBox>(IDC_ELEMENT);
    EXPECT_EQ(element->currentIndex(), 0);   // an element the list lacks shows its default, Background
    EXPECT_FALSE(Widget(1433)->isEnabled()); // the background has no font
    // These snapshots are taken before the walk, and everything the user does not accept must
    // still match them at the end.
    const CAmOptionState loaded = m_state;
    const auto collectedBefore = Collect();

    // Walking the list and opening the colour and font dialogs without taking anything.
    const struct {
        int element;
        QColor colour; // the dialog's start: the low three bytes only
    } walk[] = {{kBackground, QColor(255, 255, 255)}, {kHeader, QColor(0, 0, 0)},
                {kDirectory, QColor(1, 0, 0)},        {kEvenRow, QColor(0, 0, 0)},
                {kOddRow, QColor(255, 255, 255)},     {kFrame, QColor(0xEF, 0xCD, 0xAB)},
                {kColumnNames, QColor(0, 0, 0)}};
    for (const auto& step : walk) {
        SCOPED_TRACE(step.element);
        ChooseItem(IDC_ELEMENT, step.element);
        EXPECT_GE(size->value(), 1);
        EXPECT_LE(size->value(), 100);
        Click(1434);
        ASSERT_TRUE(m_colorAsked.has_value());
        EXPECT_EQ(*m_colorAsked, step.colour);
        m_fontAsked.reset();
        // Background and frame have no font, so the font button is skipped for them.
        if (step.element != kBackground && step.element != kFrame) {
            Click(1433);
            ASSERT_TRUE(m_fontAsked.has_value());
            // Even records with nonsense heights open the font dialog on a positive size and a
            // valid colour.
            EXPECT_GT(m_fontAsked->first.pointSize(), 0);
            EXPECT_TRUE(m_fontAsked->second.isValid());
        }
    }
    for (auto it = loaded.Values().begin(); it != loaded.Values().end(); ++it) {
        // The element index and the size box are left out, because the walk itself changes them.
        if (it.key() != IDC_ELEMENT && it.key() != IDC_ELEMENT_SIZE) {
            EXPECT_EQ(m_state.Value(it.key()), it.value()) << "option " << it.key();
        }
    }
    const auto collectedAfter = Collect();
    EXPECT_EQ(collectedAfter->engine.m_settings.m_options.m_htmlStyles,
              collectedBefore->engine.m_settings.m_options.m_htmlStyles);
    // The out-of-range colours reach the engine uncut, 0xFFFFFFFF and 0x1ABCDEF, because nothing
    // here accepted a new colour.
    EXPECT_EQ(collectedAfter->engine.m_settings.m_options.m_clrBackground, 0xFFFFFFFFu);
    EXPECT_EQ(collectedAfter->engine.m_settings.m_options.m_clrFrame, 0x1ABCDEFu);
    EXPECT_EQ(collectedAfter->engine.m_settings.m_options.m_strExternalCssPath, longPath);

    // A longer path than the edit takes is shown cut, and kept as it is until the user edits it.
    m_notices.clear();
    Load([&](CAmOptionState& s) { s.SetValue(IDC_CSS_PATH, tooLong); });
    // The edit shows only the first 16,384 characters, while the state keeps the full value and no
    // notice is sent.
    EXPECT_EQ(path->text(), longPath);
    EXPECT_EQ(m_state.Value(IDC_CSS_PATH), tooLong);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(HtmlPage, ColourRefsAreBlueGreenRed) {
    // 0xBA7E0A splits into a low byte 0x0A for red (10), 0x7E for green (126) and 0xBA for blue
    // (186).
    EXPECT_EQ(CPageHTML::ColorOfRef(0xBA7E0A), QColor(10, 126, 186));
    // The top byte is ignored, so only the 0xFF in the low byte survives, as red.
    EXPECT_EQ(CPageHTML::ColorOfRef(0xFF000000u | 0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(CPageHTML::RefOfColor(QColor(10, 126, 186)), 0xBA7E0Au);
    // Hue 120 at full saturation and value is pure green, which becomes the ref 0x00FF00.
    EXPECT_EQ(CPageHTML::RefOfColor(QColor::fromHsv(120, 255, 255)), 0x00FF00u);
}

} // namespace
