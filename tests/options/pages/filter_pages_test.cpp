/*
 * Checks the file and directory filter pages. Table rows seed a CAmOptionState, replay user
 * actions, check which controls are enabled and check what Collect() gives the engine in
 * m_fileFilter or m_dirFilter. Before each row the fixture resets the state, recomputes enabling
 * with UpdateEnabling, refreshes the pane and clears m_notices, so later checks see only that
 * row's notices. The date tests check that unticked filters' pickers move to the present on filter
 * clicks but not on a load, and that only user edits reach the state. One test, in a child process
 * under a fixed time zone, checks that stored seconds and engine file times agree with date(1)
 * around a clock change.
 */
#include "options/model/OptionIds.h"
#include "options/pages/FilterPage.h"
#include "platform/FileTime.h"
#include "tests/options/pages/option_pages_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using State = CAmOptionState;

// The using lines make the inherited helpers public, so the free function RunTable and the row
// lambdas can call them through a FilterPagesTest reference.
class FilterPagesTest : public OptionsPaneFixture {
public:
    using OptionsPaneFixture::Click;
    using OptionsPaneFixture::Collect;
    using OptionsPaneFixture::Pages;
    using OptionsPaneFixture::TypeNumber;
    using OptionsPaneFixture::WidgetAs;

    // A fresh default state shown on the pane, as a configuration load would show it.
    void Reset(const std::function<void(State&)>& before) {
        // A default State, handed to the row's optional seeding callback.
        m_state = State();
        if (before)
            before(m_state);
        // Enabling is computed in the state before the pane shows it, so the first enabling checks
        // see rules applied to the seeded values.
        m_state.UpdateEnabling();
        m_pane->Refresh();
        // Cleared last, so the load above never counts as a user change.
        m_notices.clear();
    }
    using OptionsPaneFixture::ChooseItem;
    // Types into the edit of a combo as the user would (the old text selected first).
    void TypeText(int id, const QString& text) {
        // The page must be shown for the combo's line edit to take focus and keys.
        ShowPageOf(id);
        auto* combo = WidgetAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        // Selecting the old text first makes the typed text replace it.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
    }
    // The stored text parsed back into seconds, compared with picker and QDateTime values.
    qint64 Seconds(int id) const { return State::ParseInteger(m_state.Value(id)); }
};

// One row: the state before, what the user does, which controls are then enabled and disabled, and
// what the collect step gives the engine.
struct Case {
    const char* name;
    // Optional seeding of the state; a null function leaves the defaults.
    std::function<void(State&)> before;
    // Optional user actions, run after the pane shows the seeded state.
    std::function<void(FilterPagesTest&)> action;
    std::vector<int> enabled;
    std::vector<int> disabled;
    // Receives the filter that RunTable's picker function chose from the collected options.
    std::function<void(const FilterOptions&)> expect;
};

// The whole text expected from the file page's exclude preset at index 1.
constexpr const char* kLongExclude =
    "*.ncb;*.scc;*.suo;*.vssscc;*.aps;*.vspscc;*.dep;BuildLog.htm;*.idb;*.embed.manifest;"
    "*.intermediate.manifest;*.obj;*.pch;*.pdb;*.res;*.ilk;*.log;*.zip;*.rar;*.bsc;*.sbr";

// Runs the table on one page; `filter` picks the page's engine filter.
void RunTable(FilterPagesTest& t, const std::vector<Case>& cases,
              const std::function<const FilterOptions&(const CollectedOptions&)>& filter) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.Reset(c.before);
        if (c.action)
            c.action(t);
        for (int id : c.enabled) {
            // FindControl gives null for an id with no control. The failed ASSERT then returns
            // from RunTable, which ends the whole table and not just this row.
            QWidget* w = t.Pages().FindControl(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->isEnabled()) << id;
        }
        for (int id : c.disabled) {
            QWidget* w = t.Pages().FindControl(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_FALSE(w->isEnabled()) << id;
        }
        // Collect runs after all enabling checks, once per row.
        if (c.expect)
            c.expect(filter(*t.Collect()));
    }
}

} // namespace

TEST_F(FilterPagesTest, FileFiltersTable) {
    // Ids enabled in the default state. Rows whose actions leave enabling as it was reuse this
    // list.
    const std::vector<int> always = {IDC_FILE_INCLUDE,
                                     IDC_FILE_EXCLUDE,
                                     IDC_FILE_DATE_CREATION,
                                     1496,
                                     1497,
                                     IDC_FILE_AFTER,
                                     IDC_FILE_BEFORE,
                                     IDC_FILE_OLDER,
                                     IDC_FILE_NEWER,
                                     1502,
                                     1503,
                                     1504,
                                     1505,
                                     1506,
                                     IDC_FILE_MORE_THAN,
                                     IDC_FILE_LESS_THAN,
                                     1409,
                                     1556};
    const std::vector<Case> cases = {
        {"defaults",
         nullptr,
         nullptr,
         always,
         {IDC_FILE_AFTER_DATE, IDC_FILE_BEFORE_DATE, 1558, 1560, 1562, 1316, 1507, 1501},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_strInclude, QStringLiteral("*.*"));
             EXPECT_EQ(f.m_strExclude, QString());
             // The default date kind is 1; clicking IDC_FILE_DATE_CREATION changes it to 0 in the
             // date kind row.
             EXPECT_EQ(f.m_nDateKind, 1);
             EXPECT_EQ(f.m_bAfter + f.m_bBefore + f.m_bOlderThan + f.m_bNewerThan, 0);
             EXPECT_EQ(f.m_bSizeMore + f.m_bSizeLess, 0);
             // The less-than amount defaults to 1 even though its box is off.
             EXPECT_EQ(f.m_nSizeLess, 1);
             // 2 for every attribute is the indeterminate state, as the cycle row traces.
             for (int v : {f.m_nArchive, f.m_nCompressed, f.m_nHidden, f.m_nSystem, f.m_nReadOnly})
                 EXPECT_EQ(v, 2);
         }},
        {"older than 0 seconds is an active filter",
         nullptr,
         [](FilterPagesTest& t) { t.Click(IDC_FILE_OLDER); },
         {1558, 1562},
         {1560},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bOlderThan, 1);
             // An amount of 0 still counts, because the box decides whether the filter is active,
             // not the amount.
             EXPECT_EQ(f.m_nOlderThan, 0);
             EXPECT_EQ(f.m_nAgeUnit, 0);
         }},
        {"newer than an amount in weeks",
         [](State& s) { s.SetInt(IDC_FILE_NEWER, 1); },
         [](FilterPagesTest& t) {
             t.TypeNumber(1560, 12);
             // Unit index 4, the weeks of the row's name.
             t.ChooseItem(1562, 4);
         },
         {1560, 1562},
         {1558},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bNewerThan, 1);
             EXPECT_EQ(f.m_nNewerThan, 12);
             EXPECT_EQ(f.m_nAgeUnit, 4);
         }},
        {"more than: its amount and the unit list",
         nullptr,
         [](FilterPagesTest& t) { t.Click(IDC_FILE_MORE_THAN); },
         {1316, 1501},
         {1507},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bSizeMore, 1);
             EXPECT_EQ(f.m_bSizeLess, 0);
         }},
        {"no size limit: the unit list is disabled yet copied",
         [](State& s) {
             // The unit index 2 is seeded together with the less-than box, which the action then
             // clears.
             s.SetInt(1501, 2);
             s.SetInt(IDC_FILE_LESS_THAN, 1);
         },
         [](FilterPagesTest& t) { t.Click(IDC_FILE_LESS_THAN); },
         {},
         {1316, 1507, 1501},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bSizeLess, 0);
             EXPECT_EQ(f.m_nSizeUnit, 2);
         }},
        {"attribute boxes cycle clear, set, indeterminate",
         [](State& s) { s.SetInt(1504, 1); },
         [](FilterPagesTest& t) {
             // Traced from default 2: one click gives 0. Two clicks on 1503 give 0, then 1. The
             // seeded 1 on 1504 goes to 2. That matches 0, 1 and 2 collected for the first three
             // fields.
             t.Click(1502); // indeterminate -> clear
             t.Click(1503);
             t.Click(1503); // -> clear -> set
             t.Click(1504); // set -> indeterminate
         },
         always,
         {},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_nArchive, 0);
             EXPECT_EQ(f.m_nCompressed, 1);
             EXPECT_EQ(f.m_nHidden, 2);
             EXPECT_EQ(f.m_nSystem, 2);
             EXPECT_EQ(f.m_nReadOnly, 2);
         }},
        {"date kind",
         nullptr,
         [](FilterPagesTest& t) { t.Click(IDC_FILE_DATE_CREATION); },
         always,
         {},
         [](const FilterOptions& f) { EXPECT_EQ(f.m_nDateKind, 0); }},
        {"a preset replaces the include text",
         [](State& s) { s.SetValue(IDC_FILE_INCLUDE, QStringLiteral("*.txt;*.md")); },
         [](FilterPagesTest& t) { t.ChooseItem(IDC_FILE_INCLUDE, 2); },
         always,
         {},
         [](const FilterOptions& f) { EXPECT_EQ(f.m_strInclude, QStringLiteral("*.mp3;*.wma;*.wav")); }},
        {"the long exclude preset replaces typed text",
         nullptr,
         [](FilterPagesTest& t) {
             t.TypeText(IDC_FILE_EXCLUDE, QStringLiteral("*.o"));
             // Choosing a preset after typing discards the typed "*.o".
             t.ChooseItem(IDC_FILE_EXCLUDE, 1);
         },
         always,
         {},
         [](const FilterOptions& f) { EXPECT_EQ(f.m_strExclude, QLatin1String(kLongExclude)); }},
        {"a typed prefix of a preset stays as typed",
         nullptr,
         [](FilterPagesTest& t) {
             t.TypeText(IDC_FILE_INCLUDE, "*.mp");
             // Typing a prefix of a preset does not complete it into the preset.
             EXPECT_EQ(t.WidgetAs<QComboBox>(IDC_FILE_INCLUDE)->currentText(), QStringLiteral("*.mp"));
         },
         always,
         {},
         [](const FilterOptions& f) { EXPECT_EQ(f.m_strInclude, QStringLiteral("*.mp")); }},
        {"typed masks are taken as they stand",
         nullptr,
         [](FilterPagesTest& t) { t.TypeText(IDC_FILE_INCLUDE, "*.c;*.h"); },
         always,
         {},
         [](const FilterOptions& f) { EXPECT_EQ(f.m_strInclude, QStringLiteral("*.c;*.h")); }},
    };
    // Picks the file filter out of the collected options for each row's expect.
    RunTable(*this, cases, [](const CollectedOptions& c) -> const FilterOptions& {
        return c.engine.m_settings.m_options.m_fileFilter;
    });
    // Every user change reached the document; the combo shows the chosen preset whole.
    EXPECT_FALSE(m_notices.empty());
    // Reset clears the notices before every row, so these two checks see the last row only, whose
    // typed masks the combo still shows.
    EXPECT_EQ(WidgetAs<QComboBox>(IDC_FILE_INCLUDE)->currentText(), QStringLiteral("*.c;*.h"));
}

// Same row format for the directory page, read from m_dirFilter.
TEST_F(FilterPagesTest, DirectoryFiltersTable) {
    const std::vector<Case> cases = {
        {"defaults: total size shows checked, disabled, and collects 0",
         nullptr,
         nullptr,
         {IDC_DIR_INCLUDE, IDC_DIR_EXCLUDE, IDC_DIR_MORE_THAN, IDC_DIR_COUNT_MORE, 1670, 1674},
         {1709, 1708, 1677, 1680, 1682, 1704, 1705, IDC_DIR_AFTER_DATE, IDC_DIR_BEFORE_DATE, 1663, 1666,
          1668},
         [](const FilterOptions& f) {
             // The total size box is shown ticked but disabled, so it collects 0, as the row's
             // name says.
             EXPECT_EQ(f.m_bTotalSize, 0);
             EXPECT_EQ(f.m_bTotalCount, 0);
             EXPECT_EQ(f.m_nCountLess, 1);
             EXPECT_EQ(f.m_nSizeLess, 1);
             EXPECT_EQ(f.m_strInclude, QStringLiteral("*.*"));
             EXPECT_EQ(f.m_nDateKind, 1);
         }},
        {"a size limit makes total size count",
         nullptr,
         [](FilterPagesTest& t) {
             t.Click(IDC_DIR_MORE_THAN);
             // 4096 typed into the more-than amount after ticking its box.
             t.TypeNumber(1677, 4096);
         },
         {1709, 1677, 1682},
         {1680, 1708},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bSizeMore, 1);
             EXPECT_EQ(f.m_nSizeMore, 4096);
             // Once a size limit is active, total size collects 1.
             EXPECT_EQ(f.m_bTotalSize, 1);
         }},
        {"clearing the size limit again",
         [](State& s) { s.SetInt(IDC_DIR_LESS_THAN, 1); },
         [](FilterPagesTest& t) { t.Click(IDC_DIR_LESS_THAN); },
         {},
         {1709, 1680, 1682},
         [](const FilterOptions& f) { EXPECT_EQ(f.m_bTotalSize, 0); }},
        {"own size when total size is cleared",
         [](State& s) { s.SetInt(IDC_DIR_LESS_THAN, 1); },
         [](FilterPagesTest& t) { t.Click(1709); },
         {1709, 1680},
         {},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bSizeLess, 1);
             EXPECT_EQ(f.m_bTotalSize, 0);
         }},
        {"count more than enables its amount and total count at once",
         nullptr,
         [](FilterPagesTest& t) { t.Click(IDC_DIR_COUNT_MORE); },
         {1704, 1708},
         {1705, 1709},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bCountMore, 1);
             EXPECT_EQ(f.m_bCountLess, 0);
             EXPECT_EQ(f.m_bTotalCount, 0);
         }},
        {"total file count",
         [](State& s) { s.SetInt(IDC_DIR_COUNT_LESS, 1); },
         [](FilterPagesTest& t) {
             // 1708 is clicked before typing 7, giving total count 1 with a count-less amount of
             // 7.
             t.Click(1708);
             t.TypeNumber(1705, 7);
         },
         {1705, 1708},
         {1704},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bCountLess, 1);
             EXPECT_EQ(f.m_nCountLess, 7);
             EXPECT_EQ(f.m_bTotalCount, 1);
         }},
        {"the longer exclude preset replaces the text",
         [](State& s) { s.SetValue(IDC_DIR_EXCLUDE, QStringLiteral("node_modules")); },
         [](FilterPagesTest& t) { t.ChooseItem(IDC_DIR_EXCLUDE, 1); },
         {IDC_DIR_EXCLUDE},
         {},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_strExclude,
                       QStringLiteral("$Recycle.Bin;System Volume Information;MSOCache;Recovery;.git;.svn"));
         }},
        {"the include preset",
         nullptr,
         [](FilterPagesTest& t) { t.ChooseItem(IDC_DIR_INCLUDE, 0); },
         {IDC_DIR_INCLUDE},
         {},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_strInclude, QStringLiteral("Temporary Internet Files;Local Storage;"));
         }},
        {"age and attributes as on the file page",
         nullptr,
         [](FilterPagesTest& t) {
             t.Click(IDC_DIR_NEWER);
             // Unit index 7; the two clicks that follow give hidden 0 and date kind 2, as
             // collected below.
             t.ChooseItem(1668, 7);
             t.Click(1672);
             t.Click(1657);
         },
         {1666, 1668},
         {1663},
         [](const FilterOptions& f) {
             EXPECT_EQ(f.m_bNewerThan, 1);
             EXPECT_EQ(f.m_nAgeUnit, 7);
             EXPECT_EQ(f.m_nHidden, 0);
             EXPECT_EQ(f.m_nDateKind, 2);
         }},
    };
    // Picks the directory filter for each row's expect.
    RunTable(*this, cases, [](const CollectedOptions& c) -> const FilterOptions& {
        return c.engine.m_settings.m_options.m_dirFilter;
    });
}

namespace {

// The ids of one page's date filters: the after box and its picker, the before box and its picker,
// and another filter box on that page whose click also moves the pickers.
struct DatePage {
    const char* name;
    int after, afterDate, before, beforeDate, otherBox;
};
// Both pages are run through the same date test.
const DatePage kDatePages[] = {
    {"files", IDC_FILE_AFTER, IDC_FILE_AFTER_DATE, IDC_FILE_BEFORE, IDC_FILE_BEFORE_DATE, IDC_FILE_MORE_THAN},
    {"directories", IDC_DIR_AFTER, IDC_DIR_AFTER_DATE, IDC_DIR_BEFORE, IDC_DIR_BEFORE_DATE,
     IDC_DIR_COUNT_LESS},
};

// QDateTime here is local time, so the seconds depend on the process time zone, matching how the
// pickers store the time they show.
qint64 LocalSeconds(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

} // namespace

// Ticking a date filter keeps its picker; clearing it, or clicking another filter box, moves every
// unticked filter's picker to the present moment. A load moves nothing.
TEST_F(FilterPagesTest, TheResetDatesRule) {
    // A fixed past moment, far enough from the present that a moved picker is never mistaken for
    // one left alone.
    const qint64 old = LocalSeconds(2001, 2, 3, 4, 5, 6);
    // Allows 5 seconds between the move and this check.
    const auto near = [](qint64 v) { return std::llabs(v - QDateTime::currentSecsSinceEpoch()) <= 5; };
    for (const DatePage& p : kDatePages) {
        SCOPED_TRACE(p.name);
        // Both pickers are seeded with the old moment and both boxes stay unticked.
        Reset([&](State& s) {
            s.SetInt(p.afterDate, old);
            s.SetInt(p.beforeDate, old);
        });
        auto* afterPicker = WidgetAs<QDateTimeEdit>(p.afterDate);
        auto* beforePicker = WidgetAs<QDateTimeEdit>(p.beforeDate);
        ASSERT_NE(afterPicker, nullptr);
        ASSERT_NE(beforePicker, nullptr);
        EXPECT_EQ(afterPicker->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(afterPicker->text(), QStringLiteral("2001-02-03 04:05:06"));
        EXPECT_EQ(Seconds(p.afterDate), old); // the load left both dates

        // Ticking the after box keeps its own picker and moves the unticked before picker to the
        // present.
        Click(p.after);
        EXPECT_EQ(Seconds(p.afterDate), old);
        EXPECT_EQ(afterPicker->text(), QStringLiteral("2001-02-03 04:05:06"));
        EXPECT_TRUE(afterPicker->isEnabled());
        EXPECT_TRUE(near(Seconds(p.beforeDate)));
        // The picker shows the same seconds the state now holds.
        EXPECT_EQ(beforePicker->dateTime().toSecsSinceEpoch(), Seconds(p.beforeDate));
        // The before picker's move sends no notice of its own.
        EXPECT_EQ(m_notices, std::vector<int>{p.after}); // the pickers' moves send nothing of their own
        {
            auto c = Collect();
            // The engine filter that belongs to the page under test.
            const FilterOptions& f = p.after == IDC_FILE_AFTER ? c->engine.m_settings.m_options.m_fileFilter
                                                               : c->engine.m_settings.m_options.m_dirFilter;
            EXPECT_EQ(f.m_bAfter, 1);
            // The engine takes the shown local time as it stands.
            EXPECT_EQ(f.m_ftAfter,
                      FileTimeFromUnixSeconds(
                          QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC).toSecsSinceEpoch()));
        }

        // Another filter box also moves the unticked pickers; the ticked one stays.
        Reset([&](State& s) {
            // This time the after box starts ticked, so only the before picker should move.
            s.SetInt(p.after, 1);
            s.SetInt(p.afterDate, old);
            s.SetInt(p.beforeDate, old);
        });
        // A click on an unrelated filter box triggers the same move.
        Click(p.otherBox);
        EXPECT_EQ(Seconds(p.afterDate), old);
        EXPECT_TRUE(near(Seconds(p.beforeDate)));

        // Unticking after moves its own picker to the present and disables it.
        Click(p.after); // clearing it
        EXPECT_TRUE(near(Seconds(p.afterDate)));
        EXPECT_EQ(afterPicker->dateTime().toSecsSinceEpoch(), Seconds(p.afterDate));
        EXPECT_FALSE(afterPicker->isEnabled());
    }
}

// A picker the user changes writes its seconds at once; showing a loaded date sends nothing.
TEST_F(FilterPagesTest, PickerChangesReachTheStateOnlyFromTheUser) {
    // The before box is ticked so that its picker is enabled and takes keys.
    Reset([](State& s) { s.SetInt(IDC_DIR_BEFORE, 1); });
    auto* picker = WidgetAs<QDateTimeEdit>(IDC_DIR_BEFORE_DATE);
    ASSERT_NE(picker, nullptr);
    ShowPageOf(IDC_DIR_BEFORE_DATE);
    picker->setFocus();
    // With the year section selected, one Down press lowers the year by exactly one.
    picker->setSelectedSection(QDateTimeEdit::YearSection);
    const int year = picker->date().year();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(picker->date().year(), year - 1);
    // The user's edit reaches the state at once, with the picker's seconds.
    EXPECT_EQ(Seconds(IDC_DIR_BEFORE_DATE), picker->dateTime().toSecsSinceEpoch());
    // Exactly one notice, carrying the picker's id.
    EXPECT_EQ(m_notices, std::vector<int>{IDC_DIR_BEFORE_DATE});

    m_notices.clear();
    // A value loaded into the state and shown by Refresh must not come back as a notice.
    m_state.SetInt(IDC_DIR_BEFORE_DATE, LocalSeconds(2020, 1, 1, 0, 0, 0));
    m_pane->Refresh();
    EXPECT_EQ(picker->text(), QStringLiteral("2020-01-01 00:00:00"));
    EXPECT_TRUE(m_notices.empty());
}

namespace {

// What date(1) makes of a shown time in a time zone, in seconds since 1970.
qint64 DateSeconds(const QString& shown, const char* zone) {
    // Runs the system date command, with TZ set only in that child's environment.
    QProcess date;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QLatin1String(zone));
    date.setProcessEnvironment(env);
    // The -d form parses the shown text; +%s prints seconds since 1970.
    date.start(QStringLiteral("date"), {QStringLiteral("-d"), shown, QStringLiteral("+%s")});
    EXPECT_TRUE(date.waitForFinished(10000));
    EXPECT_EQ(date.exitCode(), 0) << date.readAllStandardError().toStdString();
    bool ok = false;
    // If the output is not a number, toLongLong gives 0; the failed EXPECT above records why.
    const qint64 seconds = date.readAllStandardOutput().trimmed().toLongLong(&ok);
    EXPECT_TRUE(ok) << shown.toStdString();
    return seconds;
}

} // namespace

// Around the spring change of Europe/Berlin (2026-03-29, 02:00 becomes 03:00) a picker stores the
// seconds that date(1) gives for the time it shows, and the engine gets that wall-clock time. Qt reads
// the zone once, so the checks run in a child process started with TZ set.
TEST_F(FilterPagesTest, PickerTimesAcrossTheBerlinSpringChange) {
    // The zone is fixed per process, so a parent without this TZ starts this same test in a child
    // with the zone set, and only checks the child's result.
    if (qgetenv("TZ") != "Europe/Berlin") {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        // The offscreen platform lets the child build widgets without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // Output is merged so the gtest summary line can be searched below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=FilterPagesTest.PickerTimesAcrossTheBerlinSpringChange")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code alone is not enough: a filter matching no test also exits 0, so the
        // one-passed-test line is required as well.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    // The after box is ticked so that its picker is enabled.
    Reset([](State& s) { s.SetInt(IDC_FILE_AFTER, 1); });
    auto* picker = WidgetAs<QDateTimeEdit>(IDC_FILE_AFTER_DATE);
    ASSERT_NE(picker, nullptr);
    ShowPageOf(IDC_FILE_AFTER_DATE);
    // For one shown text, the state must hold what date(1) gives in the zone, and the engine must
    // hold what date(1) gives in UTC. Whatever Qt shows around the gap, state, engine and text
    // must agree.
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const QString shown = picker->text();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(Seconds(IDC_FILE_AFTER_DATE), DateSeconds(shown, "Europe/Berlin"));
        EXPECT_EQ(Collect()->engine.m_settings.m_options.m_fileFilter.m_ftAfter,
                  FileTimeFromUnixSeconds(DateSeconds(shown, "UTC")));
    };
    const QDate day(2026, 3, 29);
    // One second before the clock change.
    picker->setDateTime(QDateTime(day, QTime(1, 59, 59)));
    check("01:59:59");
    // The first wall time after the skipped hour.
    picker->setDateTime(QDateTime(day, QTime(3, 0, 0)));
    check("03:00:00");
    // The user steps the hour across the gap, both ways.
    picker->setFocus();
    picker->setDateTime(QDateTime(day, QTime(1, 30, 0)));
    picker->setSelectedSection(QDateTimeEdit::HourSection);
    // Stepping up from 01:30 asks for a wall time that the zone skips.
    QTest::keyClick(picker, Qt::Key_Up);
    check("hour up from 01:30");
    picker->setDateTime(QDateTime(day, QTime(3, 30, 0)));
    picker->setSelectedSection(QDateTimeEdit::HourSection);
    // Stepping down from 03:30 reaches the same gap from above.
    QTest::keyClick(picker, Qt::Key_Down);
    check("hour down from 03:30");
    // Shown again from the state, the time stays as it was.
    const QString shown = picker->text();
    // Refreshing from the stored seconds must show the same text again.
    m_pane->Refresh();
    EXPECT_EQ(picker->text(), shown);
}
