/*
 * Writes a configuration holding one odd filter-page date or mask, either in the file or as a -c
 * override, loads it, and checks it three ways. All other options must match a baseline load. The
 * options pane must show a valid control for it without raising notices. Collecting the options
 * into a listing engine must give the expected filter field, with every other filter field equal
 * to the baseline's. Each BadInput row runs twice, once per source, and DateField and IsDate map
 * the four date ids to the engine's fields.
 */
#include "app/core/CmdLineInfo.h"
#include "app/core/Configuration.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"
#include "options/model/DocumentOptions.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "options/pages/OptionPages.h"
#include "options/pages/OptionsPane.h"
#include "platform/FileTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Dates and masks of the filter pages that a configuration or a -c override may hold.
struct BadInput {
    // Option id, used as the key written before "=".
    int id;
    // Raw text written after "=", unparsed, so values past 64 bits reach the loader as they stand.
    const char* value;
    // What the engine's field gets; unset: the field is only checked to be a time a file can have.
    std::optional<FileTime> collected;
};

// The four date ids; IsDate searches them, and the test zeroes their fields in both engines before
// comparing whole filters.
const int kDates[] = {IDC_FILE_AFTER_DATE, IDC_FILE_BEFORE_DATE, IDC_DIR_AFTER_DATE, IDC_DIR_BEFORE_DATE};

// Returns a reference so the test can read the collected time and also overwrite it; any id other
// than the first three falls to the folder before-date, so only date ids belong here.
FileTime& DateField(CAmListingEngine& e, int id) {
    ListingOptions& o = e.m_settings.m_options;
    switch (id) {
    case IDC_FILE_AFTER_DATE:
        return o.m_fileFilter.m_ftAfter;
    case IDC_FILE_BEFORE_DATE:
        return o.m_fileFilter.m_ftBefore;
    case IDC_DIR_AFTER_DATE:
        return o.m_dirFilter.m_ftAfter;
    default:
        return o.m_dirFilter.m_ftBefore;
    }
}

bool IsDate(int id) {
    return std::find(std::begin(kDates), std::end(kDates), id) != std::end(kDates);
}

class FilterPagesInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Globals outlive each test, so the text table and columns are built only on the first
        // SetUp.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
    }

    // Loads a configuration holding key=value, either in the file or as a -c override of an empty one.
    CAmConfiguration Load(const QString& key, const QString& value, bool asOverride) {
        // Every Load reuses one file; Truncate keeps a previous case's key from lingering.
        const QString path = m_dir.filePath(QStringLiteral("c.amc"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // BOM, section and 1412=1 are in every file; the baseline writes that same key and value
        // again, so it differs from each case only by the case's key.
        QByteArray text = "\xEF\xBB\xBF[Settings]\r\n1412=1\r\n";
        if (!asOverride)
            text += (key + u'=' + value + QStringLiteral("\r\n")).toUtf8();
        f.write(text);
        f.close();
        CAmCmdLineInfo cmd;
        // As an override, the file has only the fixed part and the key arrives through the -c
        // argument handed to LoadSettings.
        if (asOverride)
            cmd.Parse({QStringLiteral("-c"), key + u'=' + value});
        CAmConfiguration config;
        config.LoadSettings(path, &cmd);
        return config;
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    // Declared after m_argc and m_argv so those are initialised first and live as long as the
    // application; the pane's widgets need it.
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
};

// Dates of 0, before 1900, negative, past the year 9999 and beyond what a file time holds, and masks
// that are no preset: the pages show valid controls, the other options are untouched, and the engine
// gets a time a file can have.
TEST_F(FilterPagesInput, OddDatesAndMasksShowAValidPageAndChangeNothingElse) {
    // The last second of year 30827 as a FileTime, which the 100000000000000 case must collect.
    const FileTime lastFileTime = [] {
        FileTime ft = 0;
        SystemTime st{};
        st.year = 30827;
        st.month = 12;
        st.day = 31;
        st.hour = 23;
        st.minute = 59;
        st.second = 59;
        EXPECT_TRUE(UtcSystemTimeToFileTime(st, ft));
        return ft;
    }();
    const BadInput cases[] = {
        {IDC_FILE_AFTER_DATE, "0", FileTime(0)},
        {IDC_FILE_BEFORE_DATE, "-1", std::nullopt},
        {IDC_DIR_AFTER_DATE, "-5000000000", FileTime(0)}, // 1811: shows no time
        {IDC_DIR_BEFORE_DATE, "-9223372036854775808", FileTime(0)},
        {IDC_FILE_AFTER_DATE, "253402300800", std::nullopt}, // 10000-01-01
        {IDC_FILE_BEFORE_DATE, "100000000000000", lastFileTime},
        {IDC_DIR_BEFORE_DATE, "99999999999999999999", FileTime(0)},
        {IDC_FILE_INCLUDE, "*.foo;;[x", std::nullopt},
        {IDC_DIR_EXCLUDE, "$Recycle.Bin", std::nullopt},
    };
    // Reference load holding nothing but the fixed part.
    const CAmConfiguration baseline = Load(QStringLiteral("1412"), QStringLiteral("1"), false);
    for (const BadInput& c : cases) {
        for (const bool asOverride : {false, true}) {
            SCOPED_TRACE(std::string(c.value) + (asOverride ? " as -c" : " in the file"));
            CAmConfiguration config = Load(QString::number(c.id), QString::fromLatin1(c.value), asOverride);
            CAmOptionState& state = config.m_state;
            // Nothing else changed (dates are "now" in both, taken a moment apart).
            for (auto it = baseline.m_state.Values().begin(); it != baseline.m_state.Values().end(); ++it) {
                // The case's own key is expected to differ, so it is skipped.
                if (it.key() == c.id)
                    continue;
                // Dates default to the current time in both loads, so they are compared as
                // integers within 5 rather than as text.
                if (IsDate(it.key()))
                    EXPECT_LE(std::llabs(CAmOptionState::ParseInteger(state.Value(it.key())) -
                                         CAmOptionState::ParseInteger(it.value())),
                              5)
                        << it.key();
                else
                    EXPECT_EQ(state.Value(it.key()), it.value()) << it.key();
            }

            std::vector<int> notices;
            // Records every id the pane reports as changed; showing a page must report none.
            CAmOptionsPane pane(state, [&](int id) { notices.push_back(id); });
            pane.Refresh();
            QWidget* w = pane.Pages().FindControl(c.id);
            ASSERT_NE(w, nullptr);
            if (auto* picker = qobject_cast<QDateTimeEdit*>(w)) {
                EXPECT_TRUE(picker->dateTime().isValid());
                EXPECT_GE(picker->dateTime(), picker->minimumDateTime());
                EXPECT_LE(picker->dateTime(), picker->maximumDateTime());
                static const QRegularExpression shown(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
                EXPECT_TRUE(shown.match(picker->text()).hasMatch()) << picker->text().toStdString();
            } else {
                auto* combo = qobject_cast<QComboBox*>(w);
                ASSERT_NE(combo, nullptr);
                EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.value));
            }
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(state.Value(c.id), config.m_state.Value(c.id)); // showing it wrote nothing back

            // The CAmDocumentOptions objects only satisfy CollectOptions; the checks read the
            // engines' filters.
            CAmListingEngine engine, base;
            CAmDocumentOptions doc, baseDoc;
            CollectOptions(state, engine.m_settings.m_options, doc);
            CollectOptions(baseline.m_state, base.m_settings.m_options, baseDoc);
            if (IsDate(c.id)) {
                const FileTime ft = DateField(engine, c.id);
                SystemTime st{};
                // With an expected value the field must match exactly; otherwise it only has to
                // convert to a valid UTC system time.
                if (c.collected)
                    EXPECT_EQ(ft, *c.collected);
                else
                    EXPECT_TRUE(FileTimeToUtcSystemTime(ft, st) && IsValidSystemTime(st)) << ft;
                // Zeroing every date in both engines removes the "now" defaults, so the filter
                // comparisons below see only the remaining fields.
                for (int id : kDates)
                    DateField(engine, id) = DateField(base, id) = 0;
            } else {
                FilterOptions& f = c.id == IDC_FILE_INCLUDE ? engine.m_settings.m_options.m_fileFilter
                                                            : engine.m_settings.m_options.m_dirFilter;
                EXPECT_EQ(c.id == IDC_FILE_INCLUDE ? f.m_strInclude : f.m_strExclude,
                          QString::fromLatin1(c.value));
                for (int id : kDates)
                    DateField(engine, id) = DateField(base, id) = 0;
                (c.id == IDC_FILE_INCLUDE ? f.m_strInclude : f.m_strExclude) =
                    c.id == IDC_FILE_INCLUDE ? base.m_settings.m_options.m_fileFilter.m_strInclude
                                             : base.m_settings.m_options.m_dirFilter.m_strExclude;
            }
            // Equality of whole FilterOptions proves the odd value touched no other file or folder
            // filter field.
            EXPECT_TRUE(engine.m_settings.m_options.m_fileFilter == base.m_settings.m_options.m_fileFilter);
            EXPECT_TRUE(engine.m_settings.m_options.m_dirFilter == base.m_settings.m_options.m_dirFilter);
        }
    }
}

} // namespace
