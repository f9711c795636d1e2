/*
 * Builds the single table of option rows that the state, the pages and the collect step share.
 * Each row names a control id, its kind, its page, its default text, a save mode, an enabling rule
 * over the current CAmOptionState and a fill target. The small builders set the kind-specific
 * fields: range, spin partner, radio group or maximum length. BuildTable pushes the rows page by
 * page, and the filter pages come from one template fed by two id structs. FindOption and
 * RadioGroupMembers scan the table linearly. DefaultOptionValue gives each row its starting text
 * and computes it for rows without a literal default.
 */
#include "options/model/OptionTable.h"

#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "options/model/ColumnList.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/LocaleFormatDefaults.h"
#include "options/model/OptionFills.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"

#include <QDateTime>

namespace {

using namespace OptionFills;
using P = OptionPage;
using S = OptionSave;
using R = const CAmOptionState&;

// The save mode defaults to Gated, so CollectedInt gives 0 while the rule reports the box
// disabled. A null rule means the box is always enabled, since IsEnabled treats a missing rule as
// enabled.
OptionDef Check(int id, P page, const char* def, S save = S::Gated, OptionRule rule = nullptr,
                OptionTarget fill = {}) {
    return OptionDef{id, OptionKind::CheckBox, page, def, save, rule, fill};
}

// Three-state boxes start at "2" and accept 0 to 2. They have no rule, so the gate never clears
// them.
OptionDef Tri(int id, P page, OptionTarget fill) {
    return OptionDef{id, OptionKind::ThreeState, page, "2", S::Gated, nullptr, fill};
}

// groupFirst is the id shared by all members and keys RadioGroupMembers. groupIndex is the number
// that RadioIndex returns for the checked member. The rows below put a fill on only one member per
// group, since CollectedInt gives every member the group's index.
OptionDef Radio(int id, P page, int groupFirst, int index, bool checked, OptionTarget fill = {},
                OptionRule rule = nullptr) {
    OptionDef def{id, OptionKind::Radio, page, checked ? "1" : "0", S::Plain, rule, fill};
    def.groupFirst = groupFirst;
    def.groupIndex = index;
    return def;
}

// A list of count entries accepts indices 0 to count - 1. For example, count 4 gives a range of 0
// to 3, against which CollectedInt replaces unlisted values by the default.
OptionDef List(int id, P page, const char* def, int count, OptionTarget fill = {},
               OptionRule rule = nullptr) {
    OptionDef d{id, OptionKind::DropList, page, def, S::Plain, rule, fill};
    d.minimum = 0;
    d.maximum = count - 1;
    return d;
}

// The edit's id is the row id and the spin button's id is kept as its partner. The collected value
// is clamped to minimum through maximum.
OptionDef Spin(int editId, int spinId, P page, const char* def, int minimum, int maximum,
               OptionRule rule = nullptr, OptionTarget fill = {}) {
    OptionDef d{editId, OptionKind::SpinEdit, page, def, S::Plain, rule, fill};
    d.minimum = minimum;
    d.maximum = maximum;
    d.partner = spinId;
    return d;
}

// maxLength is stored for the edit control. Edits are Plain, so their text is saved whether or not
// the rule enables them.
OptionDef Edit(int id, P page, const char* def, int maxLength, OptionRule rule = nullptr,
               OptionTarget fill = {}) {
    OptionDef d{id, OptionKind::Edit, page, def, S::Plain, rule, fill};
    d.maxLength = maxLength;
    return d;
}

// Combo rows have no rule and save Plain; the two filter name-mask rows use them.
OptionDef Combo(int id, P page, const char* def, OptionTarget fill) {
    return OptionDef{id, OptionKind::DropCombo, page, def, S::Plain, nullptr, fill};
}

// The null default makes DefaultOptionValue give the current time in seconds since the epoch when
// the state is built.
OptionDef Date(int id, P page, OptionRule rule, OptionTarget fill) {
    return OptionDef{id, OptionKind::DatePicker, page, nullptr, S::Plain, rule, fill};
}

// Records always sit on the HTML page with no rule. Their default text comes from
// DefaultOptionValue, which formats an element record for the style rows.
OptionDef Record(int id, OptionTarget fill) {
    return OptionDef{id, OptionKind::Record, P::Html, nullptr, S::Plain, nullptr, fill};
}

// Widths of the column pages apply to text and XLSX listings without automatic widths.
bool WidthsApply(R s) {
    const int type = s.OutputType();
    return (type == OUTPUT_TEXT || type == OUTPUT_XLSX) && s.Int(IDC_AUTO_WIDTHS) == 0;
}

// A width spin is enabled only while its own column box is checked and widths apply. Spins save
// Plain, so a disabled width is still collected, clamped to its range.
template <int Box> bool WidthOf(R s) {
    return s.Int(Box) == 1 && WidthsApply(s);
}

// Enabled only while the given box holds exactly 1.
template <int Box> bool WhileOn(R s) {
    return s.Int(Box) == 1;
}

// Any value but 1 counts as off, so an unparsable value enables the control.
template <int Box> bool WhileOff(R s) {
    return s.Int(Box) != 1;
}

template <int A, int B> bool WhileEither(R s) {
    return s.Int(A) == 1 || s.Int(B) == 1;
}

template <int A, int B> bool WhileBoth(R s) {
    return s.Int(A) == 1 && s.Int(B) == 1;
}

// Used by the Name box alone: it is never enabled, and UpdateEnabling keeps its value at 1.
bool Never(R) {
    return false;
}

// Display page.
bool DirectoryRowsEnabled(R s) {
    return !(s.OutputType() == OUTPUT_HTML && s.Int(IDC_EXPLORER_MODE) == 1);
}
// Hiding empty parents needs empty directories hidden and the tree drawing off.
bool HideEmptyParentsEnabled(R s) {
    return s.Int(IDC_HIDE_EMPTY_DIRS) == 1 && s.Int(IDC_DRAW_TREE) != 1;
}
bool SplitPathEnabled(R s) {
    return s.Int(IDC_COL_PATH) == 1 && s.Int(IDC_PATH_SEPARATE) == 1;
}
// Ending the path with a separator needs the split-path conditions met and splitting itself off.
bool EndPathEnabled(R s) {
    return SplitPathEnabled(s) && s.Int(IDC_SPLIT_PATH) != 1;
}

// Behavior page.
bool GroupLevelEnabled(R s) {
    // The grouping level is used only when directory rows are shown and grouping is on.
    return s.Int(IDC_DIRECTORY_ROWS) == 1 && s.Int(IDC_GROUP_DIRS) == 1;
}

// Output type page.
bool AutoWidthsEnabled(R s) {
    return s.OutputType() == OUTPUT_TEXT || s.OutputType() == OUTPUT_XLSX;
}
// Wrapping is only for text listings without automatic widths.
bool WrapEnabled(R s) {
    return s.OutputType() == OUTPUT_TEXT && s.Int(IDC_AUTO_WIDTHS) != 1;
}
bool CsvTabEnabled(R s) {
    return s.OutputType() == OUTPUT_CSV;
}
// The separator edit is disabled when Tab is checked, because the tab then replaces its text.
bool CsvSeparatorEnabled(R s) {
    return s.OutputType() == OUTPUT_CSV && s.Int(IDC_CSV_TAB) != 1;
}
bool DatabaseEnabled(R s) {
    return s.OutputType() == OUTPUT_DATABASE;
}
// Every output type but database and XLSX offers an encoding choice.
bool EncodingEnabled(R s) {
    return s.OutputType() != OUTPUT_DATABASE && s.OutputType() != OUTPUT_XLSX;
}

// HTML page: every control only for HTML listings.
bool HtmlActive(R s) {
    return s.OutputType() == OUTPUT_HTML;
}
// The link format options need HTML and at least one of the two link boxes checked.
bool HtmlLinkOptions(R s) {
    return HtmlActive(s) && (s.Int(IDC_LINKS_TO_FILES) == 1 || s.Int(IDC_LINKS_TO_DIRS) == 1);
}
bool HtmlLinksInside(R s) {
    return HtmlActive(s) && s.Int(IDC_LINKS_TO_DIRS) == 1;
}
bool HtmlCssPath(R s) {
    return HtmlActive(s) && s.Int(IDC_EXTERNAL_CSS) == 1;
}
// Explorer mode disables the preview box while UpdateEnabling forces it on.
bool HtmlBrowserPreview(R s) {
    return HtmlActive(s) && s.Int(IDC_EXPLORER_MODE) != 1;
}
bool HtmlLockHeader(R s) {
    return HtmlActive(s) && s.Int(IDC_EXPLORER_MODE) != 1;
}
// Index 0 of the element list disables the size spin; UpdateEnabling then shows 8 in it.
bool HtmlElementSize(R s) {
    return HtmlActive(s) && s.Int(IDC_ELEMENT) != 0;
}

// Program page.
bool ShellIntegrationEnabled(R s) {
    // Reads the portable flag of the state instead of any option value.
    return !s.IsPortable();
}

// The controls that the file and the folder filter pages both have, one struct per page.
struct FileFilterRows {
    static constexpr P page = P::FileFilters;
    static constexpr int include = IDC_FILE_INCLUDE, exclude = IDC_FILE_EXCLUDE,
                         dateKind = IDC_FILE_DATE_CREATION, after = IDC_FILE_AFTER,
                         afterDate = IDC_FILE_AFTER_DATE, before = IDC_FILE_BEFORE,
                         beforeDate = IDC_FILE_BEFORE_DATE, older = IDC_FILE_OLDER, newer = IDC_FILE_NEWER,
                         moreThan = IDC_FILE_MORE_THAN, lessThan = IDC_FILE_LESS_THAN;
    // Each pair below is an edit id followed by its spin button id, in the order that Spin takes
    // them.
    static constexpr int dateKinds[3] = {IDC_FILE_DATE_CREATION, 1496, 1497};
    static constexpr int olderAmount[2] = {1558, 1559}, newerAmount[2] = {1560, 1561}, ageUnit = 1562;
    static constexpr int attributes[5] = {1502, 1503, 1504, 1506, 1505};
    static constexpr int moreAmount[2] = {1316, 1367}, lessAmount[2] = {1507, 1508}, sizeUnit = 1501;
    static constexpr OptionTarget fills[12] = {
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_strInclude),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_strExclude),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nDateKind),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_bAfter),
        FillFilterDate<&ListingOptions::m_fileFilter, &FilterOptions::m_ftAfter, IDC_FILE_AFTER_DATE>,
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_bBefore),
        FillFilterDate<&ListingOptions::m_fileFilter, &FilterOptions::m_ftBefore, IDC_FILE_BEFORE_DATE>,
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_bOlderThan),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nOlderThan),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_bNewerThan),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nNewerThan),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nAgeUnit)};
    // Entry k passes k as the attribute index to SetAttribute, so this order has to follow the
    // attributes array.
    static constexpr OptionFill attributeFills[5] = {FillFileAttribute<0>, FillFileAttribute<1>,
                                                     FillFileAttribute<2>, FillFileAttribute<3>,
                                                     FillFileAttribute<4>};
    // Order: more-than flag, more-than amount, less-than flag, less-than amount, size unit.
    static constexpr OptionTarget sizeFills[5] = {
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_bSizeMore),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nSizeMore),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_bSizeLess),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nSizeLess),
        InFilter(&ListingOptions::m_fileFilter, &FilterOptions::m_nSizeUnit)};
};

// Same shape as the file struct, but with folder control ids, and every fill targets m_dirFilter.
struct FolderFilterRows {
    static constexpr P page = P::FolderFilters;
    static constexpr int include = IDC_DIR_INCLUDE, exclude = IDC_DIR_EXCLUDE,
                         dateKind = IDC_DIR_DATE_CREATION, after = IDC_DIR_AFTER,
                         afterDate = IDC_DIR_AFTER_DATE, before = IDC_DIR_BEFORE,
                         beforeDate = IDC_DIR_BEFORE_DATE, older = IDC_DIR_OLDER, newer = IDC_DIR_NEWER,
                         moreThan = IDC_DIR_MORE_THAN, lessThan = IDC_DIR_LESS_THAN;
    static constexpr int dateKinds[3] = {IDC_DIR_DATE_CREATION, 1656, 1657};
    static constexpr int olderAmount[2] = {1663, 1664}, newerAmount[2] = {1666, 1667}, ageUnit = 1668;
    static constexpr int attributes[5] = {1670, 1671, 1672, 1673, 1674};
    static constexpr int moreAmount[2] = {1677, 1678}, lessAmount[2] = {1680, 1681}, sizeUnit = 1682;
    static constexpr OptionTarget fills[12] = {
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_strInclude),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_strExclude),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nDateKind),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bAfter),
        FillFilterDate<&ListingOptions::m_dirFilter, &FilterOptions::m_ftAfter, IDC_DIR_AFTER_DATE>,
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bBefore),
        FillFilterDate<&ListingOptions::m_dirFilter, &FilterOptions::m_ftBefore, IDC_DIR_BEFORE_DATE>,
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bOlderThan),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nOlderThan),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bNewerThan),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nNewerThan),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nAgeUnit)};
    static constexpr OptionFill attributeFills[5] = {FillDirAttribute<0>, FillDirAttribute<1>,
                                                     FillDirAttribute<2>, FillDirAttribute<3>,
                                                     FillDirAttribute<4>};
    static constexpr OptionTarget sizeFills[5] = {
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bSizeMore),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nSizeMore),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bSizeLess),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nSizeLess),
        InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nSizeUnit)};
};

// Name masks, dates, ages, attributes and sizes of a filter page.
template <typename F> void AddFilterRows(std::vector<OptionDef>& t) {
    const P page = F::page;
    t.push_back(Combo(F::include, page, "*.*", F::fills[0]));
    t.push_back(Combo(F::exclude, page, "", F::fills[1]));
    t.push_back(Radio(F::dateKinds[0], page, F::dateKind, 0, false, F::fills[2]));
    t.push_back(Radio(F::dateKinds[1], page, F::dateKind, 1, true));
    t.push_back(Radio(F::dateKinds[2], page, F::dateKind, 2, false));
    t.push_back(Check(F::after, page, "0", S::Gated, nullptr, F::fills[3]));
    t.push_back(Date(F::afterDate, page, WhileOn<F::after>, F::fills[4]));
    t.push_back(Check(F::before, page, "0", S::Gated, nullptr, F::fills[5]));
    t.push_back(Date(F::beforeDate, page, WhileOn<F::before>, F::fills[6]));
    t.push_back(Check(F::older, page, "0", S::Gated, nullptr, F::fills[7]));
    t.push_back(
        Spin(F::olderAmount[0], F::olderAmount[1], page, "0", 0, 999999, WhileOn<F::older>, F::fills[8]));
    t.push_back(Check(F::newer, page, "0", S::Gated, nullptr, F::fills[9]));
    t.push_back(
        Spin(F::newerAmount[0], F::newerAmount[1], page, "0", 0, 999999, WhileOn<F::newer>, F::fills[10]));
    // The age unit list has 8 entries and is used by both the older and the newer conditions.
    t.push_back(List(F::ageUnit, page, "0", 8, F::fills[11], WhileEither<F::older, F::newer>));
    // The five attribute conditions start at "2" and are collected through SetAttribute with their
    // index.
    for (int k = 0; k < 5; ++k)
        t.push_back(Tri(F::attributes[k], page, F::attributeFills[k]));
    t.push_back(Check(F::moreThan, page, "0", S::Gated, nullptr, F::sizeFills[0]));
    t.push_back(Spin(F::moreAmount[0], F::moreAmount[1], page, "0", 0, 999999, WhileOn<F::moreThan>,
                     F::sizeFills[1]));
    t.push_back(Check(F::lessThan, page, "0", S::Gated, nullptr, F::sizeFills[2]));
    t.push_back(Spin(F::lessAmount[0], F::lessAmount[1], page, "1", 0, 999999, WhileOn<F::lessThan>,
                     F::sizeFills[3]));
    t.push_back(List(F::sizeUnit, page, "0", 4, F::sizeFills[4], WhileEither<F::moreThan, F::lessThan>));
}

// Row order matters. FindOption returns the first row with an id, and RadioGroupMembers lists
// members in push order, which is the order in which RadioIndex checks them. Most column pages
// pair a box, whose fill marks the column shown, with its width spin.
std::vector<OptionDef> BuildTable() {
    std::vector<OptionDef> t;
    // Standard columns: the box, then its width edit with the spin button.
    const P sc = P::StandardColumns;
    t.push_back(Check(IDC_COL_NUMBER, sc, "0", S::Gated, nullptr, FillShown<COL_NUMBER>));
    t.push_back(Spin(1724, 1725, sc, "3", 1, 10, WidthOf<IDC_COL_NUMBER>, FillWidth<COL_NUMBER>));
    t.push_back(Check(IDC_COL_PATH, sc, "0", S::Gated, nullptr, FillShown<COL_PATH>));
    t.push_back(Spin(1726, 1727, sc, "60", 1, 2048, WidthOf<IDC_COL_PATH>, FillWidth<COL_PATH>));
    // The Name box saves Plain with the Never rule. It is never enabled, but its value, which
    // UpdateEnabling keeps at 1, is still collected.
    t.push_back(Check(IDC_COL_NAME, sc, "1", S::Plain, Never, FillShown<COL_NAME>));
    // The Name width has a minimum of 8 where the other columns allow 1.
    t.push_back(Spin(1281, 1315, sc, "60", 8, 2048, WidthOf<IDC_COL_NAME>, FillNameWidth));
    t.push_back(Check(IDC_COL_EXTENSION, sc, "1", S::Gated, nullptr, FillShown<COL_EXTENSION>));
    t.push_back(Spin(1728, 1729, sc, "4", 3, 100, WidthOf<IDC_COL_EXTENSION>, FillWidth<COL_EXTENSION>));
    t.push_back(Check(1224, sc, "0", S::Gated, nullptr, FillShown<COL_TYPE>));
    t.push_back(Spin(1289, 1337, sc, "30", 1, 80, WidthOf<1224>, FillWidth<COL_TYPE>));
    t.push_back(Check(1391, sc, "1", S::Gated, nullptr, FillShown<COL_SIZE>));
    t.push_back(Spin(1282, 1336, sc, "14", 1, 24, WidthOf<1391>, FillWidth<COL_SIZE>));
    t.push_back(Check(1613, sc, "0", S::Gated, nullptr, FillShown<COL_TOTAL_FILE_COUNT>));
    t.push_back(Spin(1611, 1612, sc, "8", 1, 100, WidthOf<1613>, FillWidth<COL_TOTAL_FILE_COUNT>));
    // The date columns and the attributes column have no width row.
    t.push_back(Check(1392, sc, "0", S::Gated, nullptr, FillShown<COL_CREATION_DATE>));
    t.push_back(Check(1215, sc, "1", S::Gated, nullptr, FillShown<COL_LAST_WRITE_DATE>));
    t.push_back(Check(1216, sc, "0", S::Gated, nullptr, FillShown<COL_LAST_ACCESS_DATE>));
    t.push_back(Check(1220, sc, "1", S::Gated, nullptr, FillShown<COL_ATTRIBUTES>));
    t.push_back(Check(1226, sc, "0", S::Gated, nullptr, FillShown<COL_OWNER>));
    t.push_back(Spin(1299, 1338, sc, "30", 1, 100, WidthOf<1226>, FillWidth<COL_OWNER>));
    t.push_back(Check(1563, sc, "0", S::Gated, nullptr, FillShown<COL_DRIVE_VOLUME>));
    t.push_back(Spin(1569, 1570, sc, "8", 1, 32, WidthOf<1563>, FillWidth<COL_DRIVE_VOLUME>));

    // Other columns: version information with widths, then the checksums.
    const P oc = P::OtherColumns;
    t.push_back(Check(1217, oc, "0", S::Gated, nullptr, FillShown<COL_FILE_VERSION>));
    t.push_back(Spin(1288, 1339, oc, "8", 1, 100, WidthOf<1217>, FillWidth<COL_FILE_VERSION>));
    t.push_back(Check(1256, oc, "0", S::Gated, nullptr, FillShown<COL_PRODUCT_VERSION>));
    t.push_back(Spin(1296, 1398, oc, "8", 1, 100, WidthOf<1256>, FillWidth<COL_PRODUCT_VERSION>));
    t.push_back(Check(1478, oc, "0", S::Gated, nullptr, FillShown<COL_PRODUCT_NAME>));
    t.push_back(Spin(1397, 1401, oc, "15", 1, 100, WidthOf<1478>, FillWidth<COL_PRODUCT_NAME>));
    t.push_back(Check(1221, oc, "0", S::Gated, nullptr, FillShown<COL_DESCRIPTION>));
    t.push_back(Spin(1290, 1340, oc, "20", 1, 100, WidthOf<1221>, FillWidth<COL_DESCRIPTION>));
    t.push_back(Check(1222, oc, "0", S::Gated, nullptr, FillShown<COL_COPYRIGHT>));
    t.push_back(Spin(1291, 1341, oc, "15", 1, 100, WidthOf<1222>, FillWidth<COL_COPYRIGHT>));
    t.push_back(Check(1223, oc, "0", S::Gated, nullptr, FillShown<COL_COMPANY>));
    t.push_back(Spin(1292, 1342, oc, "15", 1, 100, WidthOf<1223>, FillWidth<COL_COMPANY>));
    t.push_back(Check(1279, oc, "0", S::Gated, nullptr, FillShown<COL_LANGUAGE>));
    t.push_back(Spin(1294, 1344, oc, "20", 1, 100, WidthOf<1279>, FillWidth<COL_LANGUAGE>));
    t.push_back(Check(1225, oc, "0", S::Gated, nullptr, FillShown<COL_COMMENTS>));
    t.push_back(Spin(1293, 1343, oc, "20", 1, 100, WidthOf<1225>, FillWidth<COL_COMMENTS>));
    // The checksum columns have boxes only, with no width spins.
    t.push_back(Check(1218, oc, "0", S::Gated, nullptr, FillShown<COL_CRC32>));
    t.push_back(Check(1219, oc, "0", S::Gated, nullptr, FillShown<COL_MD5>));
    t.push_back(Check(1280, oc, "0", S::Gated, nullptr, FillShown<COL_SHA1>));
    t.push_back(Check(1684, oc, "0", S::Gated, nullptr, FillShown<COL_SHA2_256>));
    t.push_back(Check(1683, oc, "0", S::Gated, nullptr, FillShown<COL_SHA2_512>));
    t.push_back(Check(1718, oc, "0", S::Gated, nullptr, FillShown<COL_SHA3_256>));
    t.push_back(Check(1717, oc, "0", S::Gated, nullptr, FillShown<COL_SHA3_512>));
    t.push_back(Check(1548, oc, "0", S::Gated, nullptr, FillShown<COL_WHIRLPOOL>));

    // Document columns.
    const P dc = P::DocumentColumns;
    t.push_back(Check(IDC_COL_DOC_TITLE, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_TITLE>));
    t.push_back(Spin(1307, 1357, dc, "15", 1, 100, WidthOf<IDC_COL_DOC_TITLE>, FillWidth<COL_DOC_TITLE>));
    t.push_back(Check(1231, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_SUBJECT>));
    t.push_back(Spin(1308, 1358, dc, "15", 1, 100, WidthOf<1231>, FillWidth<COL_DOC_SUBJECT>));
    t.push_back(Check(1227, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_AUTHOR>));
    t.push_back(Spin(1309, 1359, dc, "15", 1, 100, WidthOf<1227>, FillWidth<COL_DOC_AUTHOR>));
    t.push_back(Check(1232, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_KEYWORDS>));
    t.push_back(Spin(1310, 1360, dc, "30", 1, 200, WidthOf<1232>, FillWidth<COL_DOC_KEYWORDS>));
    t.push_back(Check(IDC_COL_DOC_COMMENTS, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_COMMENTS>));
    t.push_back(
        Spin(1311, 1361, dc, "20", 1, 100, WidthOf<IDC_COL_DOC_COMMENTS>, FillWidth<COL_DOC_COMMENTS>));
    t.push_back(Check(1269, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_TEMPLATE>));
    t.push_back(Spin(1312, 1362, dc, "15", 1, 100, WidthOf<1269>, FillWidth<COL_DOC_TEMPLATE>));
    t.push_back(Check(1593, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_COMPANY>));
    t.push_back(Spin(1594, 1595, dc, "20", 1, 100, WidthOf<1593>, FillWidth<COL_DOC_COMPANY>));
    t.push_back(Check(1270, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_LAST_AUTHOR>));
    t.push_back(Spin(1313, 1363, dc, "15", 1, 100, WidthOf<1270>, FillWidth<COL_DOC_LAST_AUTHOR>));
    t.push_back(Check(1271, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_REVISION>));
    t.push_back(Spin(1314, 1365, dc, "5", 1, 100, WidthOf<1271>, FillWidth<COL_DOC_REVISION>));
    t.push_back(Check(1272, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_LAST_PRINTED>));
    t.push_back(Check(IDC_COL_DOC_CREATED, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_CREATED>));
    t.push_back(Check(1274, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_LAST_SAVED>));
    t.push_back(Check(1539, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_EDIT_TIME>));
    t.push_back(Spin(1601, 1602, dc, "5", 1, 100, WidthOf<1539>, FillWidth<COL_DOC_EDIT_TIME>));
    t.push_back(Check(1596, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_MANAGER>));
    t.push_back(Spin(1597, 1598, dc, "20", 1, 100, WidthOf<1596>, FillWidth<COL_DOC_MANAGER>));
    t.push_back(Check(1230, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_PAGE_COUNT>));
    t.push_back(Spin(1317, 1369, dc, "5", 1, 100, WidthOf<1230>, FillWidth<COL_DOC_PAGE_COUNT>));
    t.push_back(Check(1275, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_WORD_COUNT>));
    t.push_back(Spin(1318, 1370, dc, "7", 1, 100, WidthOf<1275>, FillWidth<COL_DOC_WORD_COUNT>));
    t.push_back(Check(1276, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_CHAR_COUNT>));
    t.push_back(Spin(1319, 1371, dc, "7", 1, 100, WidthOf<1276>, FillWidth<COL_DOC_CHAR_COUNT>));
    t.push_back(Check(1277, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_APP_NAME>));
    t.push_back(Spin(1320, 1372, dc, "15", 1, 100, WidthOf<1277>, FillWidth<COL_DOC_APP_NAME>));
    t.push_back(Check(1229, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_CATEGORY>));
    t.push_back(Spin(1321, 1373, dc, "10", 1, 100, WidthOf<1229>, FillWidth<COL_DOC_CATEGORY>));
    t.push_back(Check(1278, dc, "0", S::Gated, nullptr, FillShown<COL_DOC_SECURITY>));
    t.push_back(Spin(1322, 1374, dc, "10", 1, 100, WidthOf<1278>, FillWidth<COL_DOC_SECURITY>));
    t.push_back(Check(1395, dc, "0", S::Gated, nullptr, FillShown<COL_ARTIST>));
    t.push_back(Spin(1297, 1348, dc, "30", 1, 100, WidthOf<1395>, FillWidth<COL_ARTIST>));
    t.push_back(Check(1259, dc, "0", S::Gated, nullptr, FillShown<COL_ALBUM>));
    t.push_back(Spin(1295, 1349, dc, "30", 1, 100, WidthOf<1259>, FillWidth<COL_ALBUM>));
    t.push_back(Check(1393, dc, "0", S::Gated, nullptr, FillShown<COL_TRACK>));
    // The Track width's default (30) lies outside the spin range of the dialog (1..3); the range here
    // keeps the default valid.
    t.push_back(Spin(1298, 1345, dc, "30", 1, 100, WidthOf<1393>, FillWidth<COL_TRACK>));
    t.push_back(Check(1260, dc, "0", S::Gated, nullptr, FillShown<COL_YEAR>));
    t.push_back(Check(1261, dc, "0", S::Gated, nullptr, FillShown<COL_GENRE>));
    t.push_back(Spin(1300, 1350, dc, "30", 1, 100, WidthOf<1261>, FillWidth<COL_GENRE>));
    // The five hidden music-tag rows: no column, but a set one makes the engine read tags.
    t.push_back(Check(1263, dc, "0", S::Gated, nullptr, FillTagFlag<0>));
    t.push_back(Spin(1302, 1352, dc, "30", 1, 100, WidthOf<1263>, FillTagWidth<0>));
    t.push_back(Check(1264, dc, "0", S::Gated, nullptr, FillTagFlag<1>));
    t.push_back(Spin(1303, 1353, dc, "30", 1, 100, WidthOf<1264>, FillTagWidth<1>));
    t.push_back(Check(1265, dc, "0", S::Gated, nullptr, FillTagFlag<2>));
    t.push_back(Spin(1304, 1354, dc, "30", 1, 100, WidthOf<1265>, FillTagWidth<2>));
    t.push_back(Check(1266, dc, "0", S::Gated, nullptr, FillTagFlag<3>));
    t.push_back(Spin(1305, 1355, dc, "30", 1, 100, WidthOf<1266>, FillTagWidth<3>));
    t.push_back(Check(1267, dc, "0", S::Gated, nullptr, FillTagFlag<4>));
    t.push_back(Spin(1306, 1356, dc, "30", 1, 100, WidthOf<1267>, FillTagWidth<4>));

    // Multimedia columns.
    const P mc = P::MultimediaColumns;
    t.push_back(Check(1245, mc, "0", S::Gated, nullptr, FillShown<COL_VIDEO_FORMAT>));
    t.push_back(Spin(1323, 1375, mc, "10", 1, 100, WidthOf<1245>, FillWidth<COL_VIDEO_FORMAT>));
    t.push_back(Check(1283, mc, "0", S::Gated, nullptr, FillShown<COL_WIDTH>));
    t.push_back(Spin(1324, 1376, mc, "5", 1, 100, WidthOf<1283>, FillWidth<COL_WIDTH>));
    t.push_back(Check(1284, mc, "0", S::Gated, nullptr, FillShown<COL_HEIGHT>));
    t.push_back(Spin(1325, 1377, mc, "5", 1, 100, WidthOf<1284>, FillWidth<COL_HEIGHT>));
    t.push_back(Check(1287, mc, "0", S::Gated, nullptr, FillShown<COL_BPP>));
    t.push_back(Spin(1328, 1380, mc, "3", 1, 100, WidthOf<1287>, FillWidth<COL_BPP>));
    t.push_back(Check(1241, mc, "0", S::Gated, nullptr, FillShown<COL_FRAMES>));
    t.push_back(Spin(1329, 1381, mc, "7", 1, 100, WidthOf<1241>, FillWidth<COL_FRAMES>));
    t.push_back(Check(1243, mc, "0", S::Gated, nullptr, FillShown<COL_FPS>));
    t.push_back(Spin(1330, 1382, mc, "3", 1, 100, WidthOf<1243>, FillWidth<COL_FPS>));
    t.push_back(Check(1604, mc, "0", S::Gated, nullptr, FillShown<COL_VIDEO_BITRATE>));
    t.push_back(Spin(1606, 1608, mc, "10", 1, 100, WidthOf<1604>, FillWidth<COL_VIDEO_BITRATE>));
    t.push_back(Check(1623, mc, "0", S::Gated, nullptr, FillShown<COL_HORZ_RESOLUTION>));
    t.push_back(Spin(1624, 1625, mc, "10", 1, 100, WidthOf<1623>, FillWidth<COL_HORZ_RESOLUTION>));
    t.push_back(Check(1285, mc, "0", S::Gated, nullptr, FillShown<COL_VERT_RESOLUTION>));
    t.push_back(Spin(1326, 1378, mc, "10", 1, 100, WidthOf<1285>, FillWidth<COL_VERT_RESOLUTION>));
    t.push_back(Check(1233, mc, "0", S::Gated, nullptr, FillShown<COL_AUDIO_FORMAT>));
    t.push_back(Spin(1331, 1383, mc, "10", 1, 100, WidthOf<1233>, FillWidth<COL_AUDIO_FORMAT>));
    t.push_back(Check(1235, mc, "0", S::Gated, nullptr, FillShown<COL_FREQUENCY>));
    t.push_back(Spin(1332, 1384, mc, "7", 1, 100, WidthOf<1235>, FillWidth<COL_FREQUENCY>));
    t.push_back(Check(1254, mc, "0", S::Gated, nullptr, FillShown<COL_BPC>));
    t.push_back(Spin(1333, 1385, mc, "3", 1, 100, WidthOf<1254>, FillWidth<COL_BPC>));
    t.push_back(Check(1237, mc, "0", S::Gated, nullptr, FillShown<COL_CHANNELS>));
    t.push_back(Spin(1334, 1386, mc, "3", 1, 100, WidthOf<1237>, FillWidth<COL_CHANNELS>));
    t.push_back(Check(IDC_COL_AUDIO_BITRATE, mc, "0", S::Gated, nullptr, FillShown<COL_AUDIO_BITRATE>));
    t.push_back(
        Spin(1607, 1609, mc, "10", 1, 100, WidthOf<IDC_COL_AUDIO_BITRATE>, FillWidth<COL_AUDIO_BITRATE>));
    t.push_back(Check(IDC_COL_LENGTH, mc, "0", S::Gated, nullptr, FillShown<COL_LENGTH>));
    t.push_back(Spin(1335, 1387, mc, "8", 1, 100, WidthOf<IDC_COL_LENGTH>, FillWidth<COL_LENGTH>));
    t.push_back(Check(1617, mc, "0", S::Gated, nullptr, FillShown<COL_CAMERA>));
    t.push_back(Spin(1618, 1619, mc, "20", 1, 100, WidthOf<1617>, FillWidth<COL_CAMERA>));
    t.push_back(Check(1627, mc, "0", S::Gated, nullptr, FillShown<COL_LENS>));
    t.push_back(Spin(1630, 1633, mc, "20", 1, 100, WidthOf<1627>, FillWidth<COL_LENS>));
    t.push_back(Check(1635, mc, "0", S::Gated, nullptr, FillShown<COL_APERTURE>));
    t.push_back(Spin(1639, 1643, mc, "6", 1, 100, WidthOf<1635>, FillWidth<COL_APERTURE>));
    t.push_back(Check(1636, mc, "0", S::Gated, nullptr, FillShown<COL_EXPOSURE>));
    t.push_back(Spin(1640, 1644, mc, "16", 1, 100, WidthOf<1636>, FillWidth<COL_EXPOSURE>));
    t.push_back(Check(1637, mc, "0", S::Gated, nullptr, FillShown<COL_FOCAL_LENGTH>));
    t.push_back(Spin(1641, 1645, mc, "7", 1, 100, WidthOf<1637>, FillWidth<COL_FOCAL_LENGTH>));
    t.push_back(Check(1638, mc, "0", S::Gated, nullptr, FillShown<COL_ISO_SPEED>));
    t.push_back(Spin(1642, 1646, mc, "5", 1, 100, WidthOf<1638>, FillWidth<COL_ISO_SPEED>));
    t.push_back(Check(1626, mc, "0", S::Gated, nullptr, FillShown<COL_BODY_SERIAL>));
    t.push_back(Spin(1629, 1632, mc, "10", 1, 100, WidthOf<1626>, FillWidth<COL_BODY_SERIAL>));
    t.push_back(Check(1628, mc, "0", S::Gated, nullptr, FillShown<COL_LENS_SERIAL>));
    t.push_back(Spin(1631, 1634, mc, "10", 1, 100, WidthOf<1628>, FillWidth<COL_LENS_SERIAL>));

    // Display.
    const P dp = P::Display;
    // Directory rows save Plain so that the value forced in Explorer mode is kept when the box is
    // disabled.
    t.push_back(Check(IDC_DIRECTORY_ROWS, dp, "1", S::Plain, DirectoryRowsEnabled,
                      &ListingOptions::m_bDirectoryRows));
    t.push_back(Check(IDC_FILE_ROWS, dp, "1", S::Gated, nullptr, &ListingOptions::m_bFileRows));
    // Subdirectories need file rows, and showing them in front needs both boxes on.
    t.push_back(Check(IDC_SUBDIRECTORIES, dp, "0", S::Gated, WhileOn<IDC_FILE_ROWS>,
                      &ListingOptions::m_bSubdirectories));
    t.push_back(Check(IDC_SUBDIRS_IN_FRONT, dp, "1", S::Gated, WhileBoth<IDC_SUBDIRECTORIES, IDC_FILE_ROWS>,
                      &ListingOptions::m_bSubdirsFirst));
    t.push_back(Check(IDC_HIDE_EMPTY_DIRS, dp, "0", S::Gated, nullptr, &ListingOptions::m_bHideEmptyDirs));
    t.push_back(Check(IDC_HIDE_EMPTY_PARENTS, dp, "0", S::Gated, HideEmptyParentsEnabled,
                      &ListingOptions::m_bHideEmptyParentDirs));
    t.push_back(Check(IDC_SURROUND_SUBDIRS, dp, "1", S::Gated, nullptr, &ListingOptions::m_bSurroundSubdirs));
    t.push_back(
        Check(IDC_VOLUME_LABEL, dp, "0", S::Gated, nullptr, &ListingOptions::m_bVolumeLabelForDrives));
    t.push_back(Check(IDC_FILE_COUNT_IN_DIR_ROW, dp, "1", S::Gated, WhileOn<IDC_DIRECTORY_ROWS>,
                      &ListingOptions::m_bFileCountInDirRow));
    t.push_back(Check(IDC_SHOW_TIME, dp, "1", S::Gated, nullptr, &ListingOptions::m_bShowTimeInDates));
    t.push_back(Check(IDC_END_DIRS_WITH_SEPARATOR, dp, "1", S::Gated, WhileOn<IDC_DIRECTORY_ROWS>,
                      &ListingOptions::m_bEndDirsWithSeparator));
    t.push_back(Check(IDC_DRAW_TREE, dp, "0", S::Gated, nullptr, &ListingOptions::m_bDrawDirsTree));
    // The path display mode is a list of 7 entries, collected as the index.
    t.push_back(List(IDC_PATH_MODE, dp, "0", 7, &ListingOptions::m_nPathDisplay));
    t.push_back(Check(IDC_VBR_SUFFIX, dp, "0", S::Gated, WhileOn<IDC_COL_AUDIO_BITRATE>,
                      &ListingOptions::m_bDisplayVbr));
    t.push_back(Check(IDC_LEADING_ZEROS, dp, "0", S::Gated, WhileOn<IDC_COL_NUMBER>,
                      &ListingOptions::m_bLeadingZeros));
    t.push_back(Check(IDC_NUMBER_SEPARATE, dp, "0", S::Gated, WhileOn<IDC_COL_NUMBER>,
                      &ListingOptions::m_bNumberSeparateColumn));
    t.push_back(Check(IDC_EXTENSION_SEPARATE, dp, "0", S::Gated, WhileOn<IDC_COL_EXTENSION>,
                      &ListingOptions::m_bExtensionSeparateColumn));
    t.push_back(Check(IDC_PATH_SEPARATE, dp, "0", S::Gated, WhileOn<IDC_COL_PATH>,
                      &ListingOptions::m_bPathSeparateColumn));
    t.push_back(Check(IDC_SPLIT_PATH, dp, "0", S::Gated, SplitPathEnabled, &ListingOptions::m_bSplitPath));
    t.push_back(Check(IDC_END_PATH_WITH_SEPARATOR, dp, "0", S::Gated, EndPathEnabled,
                      &ListingOptions::m_bEndPathWithSeparator));
    t.push_back(Check(IDC_DISPLAY_SUMMARY, dp, "1", S::Gated, nullptr, &ListingOptions::m_bDisplaySummary));
    // The summary position group is keyed by its top radio. The index goes to m_nSummaryPosition:
    // 0 for top, 1 for bottom. Both radios are disabled while the summary box is off.
    t.push_back(Radio(IDC_SUMMARY_TOP, dp, IDC_SUMMARY_TOP, 0, true, &ListingOptions::m_nSummaryPosition,
                      WhileOn<IDC_DISPLAY_SUMMARY>));
    t.push_back(
        Radio(IDC_SUMMARY_BOTTOM, dp, IDC_SUMMARY_TOP, 1, false, nullptr, WhileOn<IDC_DISPLAY_SUMMARY>));
    t.push_back(Check(IDC_COLUMN_NAMES_IN_HEADER, dp, "1", S::Gated, nullptr,
                      &ListingOptions::m_bColumnNamesInHeader));
    // The title edit accepts up to 512 characters, and FillTitle computes what is stored from the
    // state.
    t.push_back(Edit(IDC_TITLE, dp, "Ambrelon listing", 512, nullptr, FillTitle));
    // The program information box saves Plain, so it keeps its value even where a gated box would
    // give 0.
    t.push_back(Check(IDC_PROGRAM_INFO, dp, "1", S::Plain, nullptr, &ListingOptions::m_bProgramInfoInHeader));

    // Behavior.
    const P bp = P::Behavior;
    // Listing all files together is offered only when directory rows are off.
    t.push_back(Check(IDC_FILES_TOGETHER, bp, "0", S::Gated, WhileOff<IDC_DIRECTORY_ROWS>,
                      &ListingOptions::m_bFilesAllTogether));
    t.push_back(Check(IDC_ARCHIVES_AS_DIRS, bp, "0", S::Gated, nullptr, &ListingOptions::m_bArchivesAsDirs));
    t.push_back(Check(IDC_LINKS_AS_DIRS, bp, "0", S::Gated, nullptr, &ListingOptions::m_bDirLinksAsDirs));
    t.push_back(
        Check(IDC_NTFS_PROPERTIES, bp, "0", S::Gated, nullptr, &ListingOptions::m_bCompoundProperties));
    t.push_back(Check(IDC_NUMERIC_SORT, bp, "1", S::Gated, nullptr, &ListingOptions::m_bNumericSort));
    t.push_back(
        Check(IDC_LISTING_IN_EACH_DIR, bp, "0", S::Gated, nullptr, &ListingOptions::m_bListingInEachDir));
    // The listing name edit is enabled only while a listing is written into each directory.
    t.push_back(Edit(IDC_LISTING_NAME, bp, "_thisdir", 255, WhileOn<IDC_LISTING_IN_EACH_DIR>,
                     &ListingOptions::m_strListingName));
    t.push_back(Check(IDC_LIMIT_RECURSION, bp, "0", S::Gated, nullptr, &ListingOptions::m_bLimitRecursion));
    // The recursion and display levels range from 0 to 100 and are enabled by their limit boxes.
    t.push_back(Spin(IDC_RECURSION_LEVEL, 1461, bp, "0", 0, 100, WhileOn<IDC_LIMIT_RECURSION>,
                     &ListingOptions::m_nRecursionLevel));
    t.push_back(Check(IDC_LIMIT_DISPLAY, bp, "0", S::Gated, nullptr, &ListingOptions::m_bLimitDisplayLevel));
    t.push_back(Spin(IDC_DISPLAY_LEVEL, 1574, bp, "0", 0, 100, WhileOn<IDC_LIMIT_DISPLAY>,
                     &ListingOptions::m_nDisplayLevel));
    t.push_back(
        Check(IDC_GROUP_DIRS, bp, "0", S::Gated, WhileOn<IDC_DIRECTORY_ROWS>, &ListingOptions::m_bGroupDirs));
    t.push_back(
        Spin(IDC_GROUP_LEVEL, 1692, bp, "0", 0, 100, GroupLevelEnabled, &ListingOptions::m_nGroupDirsLevel));
    t.push_back(Check(IDC_DIR_HASHES, bp, "0", S::Gated, nullptr, &ListingOptions::m_bDirHashes));
    t.push_back(
        Check(IDC_DIR_LENGTHS, bp, "0", S::Gated, WhileOn<IDC_COL_LENGTH>, &ListingOptions::m_bDirLengths));

    // Format and sorting.
    const P fp = P::Format;
    // The date format and both separator lists have null defaults, so DefaultOptionValue takes
    // them from the user's locale when the state is built.
    t.push_back(List(IDC_DATE_FORMAT, fp, nullptr, 4, FillDateFormat));
    t.push_back(List(IDC_TIME_FORMAT, fp, "0", 3, FillTimeFormat));
    t.push_back(List(IDC_SIZE_DISPLAY, fp, "0", 5, &ListingOptions::m_nSizeDisplay));
    t.push_back(List(IDC_SIZE_PRECISION, fp, "0", 5, &ListingOptions::m_nSizePrecision,
                     [](R s) { return s.Int(IDC_SIZE_DISPLAY) != 0; }));
    t.push_back(List(IDC_THOUSAND_SEPARATOR, fp, nullptr, 5, FillThousandSeparator));
    t.push_back(List(IDC_DECIMAL_SEPARATOR, fp, nullptr, 2, FillDecimalSeparator));
    t.push_back(List(IDC_LENGTH_FORMAT, fp, "0", 10, &ListingOptions::m_nLengthFormat));
    // One extra entry stands for "Not sorted". Example: 20 sortable file columns give a 21-entry
    // list with indices 0 to 20, which SortKeyForIndex turns into column ids. The first keys
    // default to index 1 and the others to 0.
    const int fileKeys = static_cast<int>(ColumnList::SortColumns(true).size()) + 1;
    const int folderKeys = static_cast<int>(ColumnList::SortColumns(false).size()) + 1;
    t.push_back(List(IDC_FILE_SORT1, fp, "1", fileKeys, FillFileSort<0>));
    t.push_back(List(IDC_FILE_SORT2, fp, "0", fileKeys, FillFileSort<1>));
    t.push_back(List(IDC_FILE_SORT3, fp, "0", fileKeys, FillFileSort<2>));
    // The descending boxes save Plain and have no rule, so their values are collected as they are.
    t.push_back(Check(IDC_FILE_DESC1, fp, "0", S::Plain, nullptr, FillFileDescending<0>));
    t.push_back(Check(IDC_FILE_DESC2, fp, "0", S::Plain, nullptr, FillFileDescending<1>));
    t.push_back(Check(IDC_FILE_DESC3, fp, "0", S::Plain, nullptr, FillFileDescending<2>));
    t.push_back(List(IDC_DIR_SORT1, fp, "1", folderKeys, FillFolderSort<0>));
    t.push_back(List(IDC_DIR_SORT2, fp, "0", folderKeys, FillFolderSort<1>));
    t.push_back(List(IDC_DIR_SORT3, fp, "0", folderKeys, FillFolderSort<2>));
    t.push_back(Check(IDC_DIR_DESC1, fp, "0", S::Plain, nullptr, FillFolderDescending<0>));
    t.push_back(Check(IDC_DIR_DESC2, fp, "0", S::Plain, nullptr, FillFolderDescending<1>));
    t.push_back(Check(IDC_DIR_DESC3, fp, "0", S::Plain, nullptr, FillFolderDescending<2>));

    // Output type.
    const P op = P::OutputType;
    // The output type group is keyed by the text radio and starts on HTML, index 1. Its indices
    // match OutputType: 0 text, 1 HTML, 2 CSV, 3 database, 4 XLSX. Only the first member fills
    // m_nOutputType.
    t.push_back(Radio(IDC_TYPE_TEXT, op, IDC_TYPE_TEXT, 0, false, &ListingOptions::m_nOutputType));
    t.push_back(Radio(IDC_TYPE_HTML, op, IDC_TYPE_TEXT, 1, true));
    t.push_back(Radio(IDC_TYPE_CSV, op, IDC_TYPE_TEXT, 2, false));
    t.push_back(Radio(IDC_TYPE_DATABASE, op, IDC_TYPE_TEXT, 3, false));
    t.push_back(Radio(IDC_TYPE_EXCEL, op, IDC_TYPE_TEXT, 4, false));
    // The encoding list has 3 entries and starts at index 1.
    t.push_back(List(IDC_ENCODING, op, "1", 3, &ListingOptions::m_nEncoding, EncodingEnabled));
    t.push_back(
        Check(IDC_AUTO_WIDTHS, op, "0", S::Gated, AutoWidthsEnabled, &ListingOptions::m_bAutoColumnWidths));
    t.push_back(Check(IDC_WRAP_COLUMNS, op, "0", S::Gated, WrapEnabled, &ListingOptions::m_bWrapColumns));
    // The separator accepts one character. accepts and takes are set after Edit, which has no
    // parameters for them: accepts holds the IsCsvSeparator check and takes the text describing
    // what the edit accepts.
    OptionDef separator = Edit(IDC_CSV_SEPARATOR, op, ";", 1, CsvSeparatorEnabled, FillCsvSeparator);
    separator.accepts = IsCsvSeparator;
    separator.takes = "one character, neither a double quote nor a line break";
    t.push_back(separator);
    // The Tab box has no fill of its own; FillCsvSeparator reads it from the state.
    t.push_back(Check(IDC_CSV_TAB, op, "0", S::Plain, CsvTabEnabled));
    // The database rows are enabled only for database output. Their edits have a maximum length of
    // 0.
    t.push_back(
        Edit(IDC_CONNECTION_STRING, op, "", 0, DatabaseEnabled, &ListingOptions::m_strConnectionString));
    t.push_back(
        Edit(IDC_TABLE_NAME, op, "amq%Y%m%d%H%M%S", 0, DatabaseEnabled, &ListingOptions::m_strTableName));
    t.push_back(Check(IDC_DROP_TABLE, op, "0", S::Gated, DatabaseEnabled, &ListingOptions::m_bDropTable));
    t.push_back(Check(IDC_DO_NOT_CREATE_TABLE, op, "0", S::Gated, DatabaseEnabled,
                      &ListingOptions::m_bDoNotCreateTable));
    t.push_back(Check(IDC_FOLDER_INFORMATION, op, "0", S::Gated, DatabaseEnabled,
                      &ListingOptions::m_bIncludeFolderInfo));

    // HTML.
    const P hp = P::Html;
    // Every HTML row is disabled outside HTML output, and the gated boxes among them then collect
    // 0.
    t.push_back(Check(IDC_LINKS_TO_FILES, hp, "0", S::Gated, HtmlActive, &ListingOptions::m_bLinksToFiles));
    t.push_back(Check(IDC_LINKS_TO_DIRS, hp, "0", S::Gated, HtmlActive, &ListingOptions::m_bLinksToDirs));
    t.push_back(
        Check(IDC_FILE_URL_LINKS, hp, "0", S::Gated, HtmlLinkOptions, &ListingOptions::m_bFilePrefixInLinks));
    t.push_back(
        Check(IDC_LINKS_INSIDE, hp, "0", S::Gated, HtmlLinksInside, &ListingOptions::m_bLinksInsideListing));
    // The link pattern defaults to "<LINK>" and is enabled only while some link is made.
    t.push_back(Edit(IDC_LINK_PATTERN, hp, "<LINK>", 0, HtmlLinkOptions, &ListingOptions::m_strLinkPattern));
    t.push_back(Check(IDC_EXPLORER_MODE, hp, "0", S::Gated, HtmlActive, &ListingOptions::m_bExplorerMode));
    t.push_back(
        Check(IDC_LOCK_HEADER, hp, "0", S::Gated, HtmlLockHeader, &ListingOptions::m_bLockTableHeader));
    t.push_back(Check(IDC_EXTERNAL_CSS, hp, "0", S::Gated, HtmlActive, &ListingOptions::m_bExternalCss));
    t.push_back(Edit(IDC_CSS_PATH, hp, "", 16384, HtmlCssPath, &ListingOptions::m_strExternalCssPath));
    // The element list has 7 entries, matching UpdateEnabling's cases 0 to 6. It has no fill and
    // selects which element the size spin shows.
    t.push_back(List(IDC_ELEMENT, hp, "0", 7, nullptr, HtmlActive));
    // The size spin has a null default, so DefaultOptionValue gives "8". It has no fill, because
    // UpdateEnabling overwrites it from the chosen element.
    t.push_back(Spin(IDC_ELEMENT_SIZE, 1437, hp, nullptr, 1, 100, HtmlElementSize));
    t.push_back(Check(IDC_BROWSER_PREVIEW, hp, "1", S::Plain, HtmlBrowserPreview,
                      &ListingOptions::m_bBrowserPreview));
    // The record rows carry the HTML styles. They have no rule, so they are always enabled, and
    // their default text comes from DefaultOptionValue.
    t.push_back(Record(IDC_HTML_BACKGROUND, FillHtmlBackground));
    t.push_back(Record(105, FillHtmlFrameColor));
    t.push_back(Record(IDC_HTML_FRAME_WIDTH, FillHtmlFrameWidth));
    t.push_back(Record(IDC_HTML_HEADER, FillHtmlElement<IDC_HTML_HEADER>));
    t.push_back(Record(IDC_HTML_DIRECTORY, FillHtmlElement<IDC_HTML_DIRECTORY>));
    t.push_back(Record(IDC_HTML_ODD_ROW, FillHtmlElement<IDC_HTML_ODD_ROW>));
    t.push_back(Record(IDC_HTML_EVEN_ROW, FillHtmlElement<IDC_HTML_EVEN_ROW>));
    t.push_back(Record(IDC_HTML_COLUMN_NAMES, FillHtmlElement<IDC_HTML_COLUMN_NAMES>));

    // File and directory filters.
    AddFilterRows<FileFilterRows>(t);
    AddFilterRows<FolderFilterRows>(t);
    const P df = P::FolderFilters;
    // The total-size box starts checked and is enabled while either size bound is on. It is gated,
    // so it collects 0 when both bounds are off.
    t.push_back(Check(1709, df, "1", S::Gated, WhileEither<IDC_DIR_MORE_THAN, IDC_DIR_LESS_THAN>,
                      InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bTotalSize)));
    // The file count bounds work like the size bounds: each box enables its 0 to 999999 spin, and
    // the upper count starts at "1".
    t.push_back(Check(IDC_DIR_COUNT_MORE, df, "0", S::Gated, nullptr,
                      InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bCountMore)));
    t.push_back(Spin(1704, 1706, df, "0", 0, 999999, WhileOn<IDC_DIR_COUNT_MORE>,
                     InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nCountMore)));
    t.push_back(Check(IDC_DIR_COUNT_LESS, df, "0", S::Gated, nullptr,
                      InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bCountLess)));
    t.push_back(Spin(1705, 1707, df, "1", 0, 999999, WhileOn<IDC_DIR_COUNT_LESS>,
                     InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_nCountLess)));
    t.push_back(Check(1708, df, "0", S::Gated, WhileEither<IDC_DIR_COUNT_MORE, IDC_DIR_COUNT_LESS>,
                      InFilter(&ListingOptions::m_dirFilter, &FilterOptions::m_bTotalCount)));

    // Column order: the list itself, and the alignment radios of its selected item.
    OptionDef columns{IDC_COLUMN_LIST, OptionKind::ColumnList, P::ColumnOrder, nullptr, S::Plain,
                      nullptr,         FillColumnOrder};
    // The column list row has a null default, so DefaultOptionValue gives the formatted default
    // column items.
    t.push_back(columns);
    // The alignment radios have no fill and start on left. FillColumnOrder reads the column
    // alignments from the state.
    t.push_back(Radio(IDC_ALIGN_LEFT, P::ColumnOrder, IDC_ALIGN_LEFT, 0, true));
    t.push_back(Radio(1447, P::ColumnOrder, IDC_ALIGN_LEFT, 1, false));
    t.push_back(Radio(1448, P::ColumnOrder, IDC_ALIGN_LEFT, 2, false));

    // Program options.
    const P pp = P::Program;
    // The program options save Plain. Most fill CAmDocumentOptions fields, but the preview limit
    // and media-info rows fill ListingOptions.
    t.push_back(
        Check(IDC_REMEMBER_SELECTION, pp, "1", S::Plain, nullptr, &CAmDocumentOptions::m_bRememberSelection));
    t.push_back(Check(IDC_SAVE_ON_EXIT, pp, "1", S::Plain, nullptr, &CAmDocumentOptions::m_bSaveOnExit));
    // The shell integration box has no fill and is disabled in portable mode.
    t.push_back(Check(IDC_SHELL_INTEGRATION, pp, "0", S::Plain, ShellIntegrationEnabled));
    t.push_back(Check(IDC_AUTO_REFRESH, pp, "1", S::Plain, nullptr, &CAmDocumentOptions::m_bAutoRefresh));
    t.push_back(Check(IDC_UPDATE_CHECK, pp, "1", S::Plain, nullptr, &CAmDocumentOptions::m_bUpdateCheck));
    t.push_back(Check(IDC_TOOL_TIPS, pp, "1", S::Plain, nullptr, &CAmDocumentOptions::m_bToolTips));
    t.push_back(Check(IDC_LIMIT_PREVIEW, pp, "1", S::Plain, nullptr, &ListingOptions::m_bLimitHtmlPreview));
    t.push_back(
        Check(IDC_FOLDER_ICONS, pp, "1", S::Plain, nullptr, &CAmDocumentOptions::m_bCustomFolderIcons));
    t.push_back(Check(IDC_USE_MEDIAINFO, pp, "0", S::Plain, nullptr, &ListingOptions::m_bUseMediaInfo));

    // Folder pane.
    t.push_back(Check(IDC_WITH_SUBDIRS, P::FolderPane, "1", S::Plain));
    return t;
}

} // namespace

// The table is built once, on first use. It is never modified afterwards, so the pointers that
// FindOption returns stay valid.
const std::vector<OptionDef>& OptionTable() {
    static const std::vector<OptionDef> table = BuildTable();
    return table;
}

// This is a linear scan that returns the first row with the id, or nullptr for an id the table
// does not hold.
const OptionDef* FindOption(int id) {
    for (const OptionDef& def : OptionTable()) {
        if (def.id == id)
            return &def;
    }
    return nullptr;
}

// Members come back in table order. An id that keys no group gives an empty list, and RadioIndex
// then returns -1.
std::vector<int> RadioGroupMembers(int groupFirst) {
    std::vector<int> members;
    for (const OptionDef& def : OptionTable()) {
        if (def.kind == OptionKind::Radio && def.groupFirst == groupFirst)
            members.push_back(def.id);
    }
    return members;
}

namespace {

// Every element starts from one base record: 8 points at the given DPI with weight 400. Each case
// overrides colors, and the header and column names also override weight, the header its height
// (10 points) as well. An id without a case keeps the base record, and the result is the record's
// text form.
QString ElementDefault(int id, int dpi) {
    CAmElementRecord r;
    r.m_strFaceName = QStringLiteral("Tahoma");
    r.m_nWeight = 400;
    r.m_clrBackground = 0x000000;
    r.m_clrText = 0x808080;
    r.m_nHeight = CAmElementRecord::HeightForPoints(8, dpi);
    switch (id) {
    case IDC_HTML_HEADER:
        r.m_clrBackground = 0xBA7E0A;
        r.m_clrText = 0xFFFFFF;
        r.m_nHeight = CAmElementRecord::HeightForPoints(10, dpi);
        r.m_nWeight = 700;
        break;
    case IDC_HTML_DIRECTORY:
        r.m_clrBackground = 0x03C47F;
        r.m_clrText = 0xFFFFFF;
        break;
    case IDC_HTML_EVEN_ROW:
        r.m_clrBackground = 0xFFFFFF;
        r.m_clrText = 0x02A87E;
        break;
    case IDC_HTML_ODD_ROW:
        r.m_clrBackground = 0xFFFFFF;
        r.m_clrText = 0xA47806;
        break;
    case IDC_HTML_COLUMN_NAMES:
        r.m_clrBackground = 0xFFFFFF;
        r.m_clrText = 0x7A604C;
        r.m_nWeight = 700;
        break;
    default:
        break;
    }
    return r.Format();
}

} // namespace

// A literal default always wins, so only rows with a null default reach the switch. The locale
// values are read at call time.
QString DefaultOptionValue(const OptionDef& def) {
    if (def.defaultValue)
        return QString::fromLatin1(def.defaultValue);
    // The DPI is read once and is used only by the element heights.
    const int dpi = Globals().m_nScreenDpi;
    switch (def.id) {
    case IDC_DATE_FORMAT:
        return QString::number(LocaleFormatDefaults::OfUser().dateFormat);
    case IDC_THOUSAND_SEPARATOR:
        return QString::number(LocaleFormatDefaults::OfUser().thousandSeparator);
    case IDC_DECIMAL_SEPARATOR:
        return QString::number(LocaleFormatDefaults::OfUser().decimalSeparator);
    case IDC_COLUMN_LIST:
        return ColumnList::Format(ColumnList::DefaultItems());
    case IDC_ELEMENT_SIZE:
        return QStringLiteral("8");
    // The color is stored as its decimal text.
    case IDC_HTML_BACKGROUND:
        return QString::number(0xFFFFFFu);
    case IDC_HTML_FRAME_COLOR:
        return QStringLiteral("0");
    case IDC_HTML_FRAME_WIDTH:
        return QStringLiteral("1");
    case IDC_HTML_HEADER:
    case IDC_HTML_DIRECTORY:
    case IDC_HTML_ODD_ROW:
    case IDC_HTML_EVEN_ROW:
    case IDC_HTML_COLUMN_NAMES:
        return ElementDefault(def.id, dpi);
    default:
        break;
    }
    // Date pickers start at the current time in seconds. Any other row gets an empty string, which
    // Int reads as 0 because ParseInteger finds no digit.
    if (def.kind == OptionKind::DatePicker)
        return QString::number(QDateTime::currentSecsSinceEpoch());
    return QString();
}
