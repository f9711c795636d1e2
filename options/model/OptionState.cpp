/*
 * Keeps every option control's value as text in one hash keyed by control id, seeded from the
 * option table's defaults. Reads parse that text through ParseInteger and clamp it to the int
 * range. Radio groups are resolved through RadioGroupMembers and FindOption, so each id the state
 * asks about must be a table row. CollectedInt turns a stored value into what a control of its
 * kind could show. UpdateEnabling re-applies the forced values and updates only when called, so it
 * has to run again after values change for those values to hold.
 */
#include "options/model/OptionState.h"

#include "model/Globals.h"
#include "options/model/ColumnList.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"

#include <limits>

namespace {

int ScreenDpi() {
    return Globals().m_nScreenDpi;
}

} // namespace

// Rows are inserted in table order, so a later row with a repeated id would replace an earlier
// default. UpdateEnabling then runs so the forced values hold from the start.
CAmOptionState::CAmOptionState() {
    for (const OptionDef& def : OptionTable())
        m_values.insert(def.id, DefaultOptionValue(def));
    UpdateEnabling();
}

// Values outside the int range are clamped rather than wrapped: "5000000000" reads as 2147483647,
// and a text with no digits reads as 0.
int CAmOptionState::Int(int id) const {
    const qint64 v = ParseInteger(m_values.value(id));
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

void CAmOptionState::SetValue(int id, const QString& value) {
    m_values.insert(id, value);
}

// Members are checked in table order and the first whose value is exactly 1 wins. Its FindOption
// result cannot be null because the member ids come from the table itself.
int CAmOptionState::RadioIndex(int groupFirst) const {
    for (int id : RadioGroupMembers(groupFirst)) {
        if (Int(id) == 1)
            return FindOption(id)->groupIndex;
    }
    return -1;
}

// An unknown id or a row that is not a radio changes nothing. Otherwise every member of the group
// is rewritten, the given one as "1".
void CAmOptionState::CheckRadio(int id) {
    const OptionDef* def = FindOption(id);
    if (!def || def->kind != OptionKind::Radio)
        return;
    for (int member : RadioGroupMembers(def->groupFirst))
        m_values.insert(member, member == id ? QStringLiteral("1") : QStringLiteral("0"));
}

int CAmOptionState::OutputType() const {
    return RadioIndex(IDC_TYPE_TEXT);
}

bool CAmOptionState::IsEnabled(int id) const {
    const OptionDef* def = FindOption(id);
    return def && (!def->enabled || def->enabled(*this));
}

int CAmOptionState::CollectedInt(const OptionDef& def) const {
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::ThreeState: {
        // A value the box cannot show counts as clear, as the box shows it.
        int v = Int(def.id);
        if (v < 0 || v > (def.kind == OptionKind::ThreeState ? 2 : 1))
            v = 0;
        // The range check runs before the gate. A gated box whose rule says disabled gives 0
        // whatever its value, while a Plain box keeps its value even when disabled.
        if (def.save == OptionSave::Gated && def.enabled && !def.enabled(*this))
            return 0;
        return v;
    }
    case OptionKind::Radio:
        return RadioIndex(def.groupFirst);
    case OptionKind::DropList: {
        // A list always has an item selected: a value it does not list counts as its default.
        const int v = Int(def.id);
        if (InOptionRange(def, v))
            return v;
        // Example: a list of 3 entries holding "7" falls back to its default. If that default is
        // also outside the range, the list's minimum is used.
        const qint64 fallback = ParseInteger(DefaultOptionValue(def));
        return InOptionRange(def, fallback) ? static_cast<int>(fallback) : def.minimum;
    }
    case OptionKind::SpinEdit: {
        const int v = Int(def.id);
        return v < def.minimum ? def.minimum : (v > def.maximum ? def.maximum : v);
    }
    default:
        return Int(def.id);
    }
}

void CAmOptionState::UpdateEnabling() {
    // The Name column is always listed: its box stays checked.
    SetInt(IDC_COL_NAME, 1);
    // Explorer-mode HTML always has directory rows.
    if (OutputType() == 1 && Int(IDC_EXPLORER_MODE) == 1)
        SetInt(IDC_DIRECTORY_ROWS, 1);
    // Explorer mode previews in the browser control.
    if (OutputType() == 1 && Int(IDC_EXPLORER_MODE) == 1)
        SetInt(IDC_BROWSER_PREVIEW, 1);
    // The size box shows the size of the element chosen in the element list.
    int size = 8;
    // Index 0, and any index without a case, keeps 8. Index 5 takes the frame width as a plain
    // number; the other cases take the point size of their element record at the screen DPI.
    switch (Int(IDC_ELEMENT)) {
    case 1:
        size = CAmElementRecord::Parse(Value(IDC_HTML_HEADER)).PointSize(ScreenDpi());
        break;
    case 2:
        size = CAmElementRecord::Parse(Value(IDC_HTML_DIRECTORY)).PointSize(ScreenDpi());
        break;
    case 3:
        size = CAmElementRecord::Parse(Value(IDC_HTML_EVEN_ROW)).PointSize(ScreenDpi());
        break;
    case 4:
        size = CAmElementRecord::Parse(Value(IDC_HTML_ODD_ROW)).PointSize(ScreenDpi());
        break;
    case 5:
        size = Int(IDC_HTML_FRAME_WIDTH);
        break;
    case 6:
        size = CAmElementRecord::Parse(Value(IDC_HTML_COLUMN_NAMES)).PointSize(ScreenDpi());
        break;
    default:
        break;
    }
    SetInt(IDC_ELEMENT_SIZE, size);
}

qint64 CAmOptionState::ParseInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || (text.at(i) >= u'\t' && text.at(i) <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Accumulated as a negative number, so that the minimum fits.
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (saturated)
            continue;
        // The bound is tested before multiplying, so value * 10 - digit never goes below the
        // 64-bit minimum. Once the bound is exceeded, the remaining digits are still consumed but
        // ignored.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // Example: "9223372036854775808" accumulates to exactly the minimum, which has no positive
    // counterpart, so it gives the maximum. "-9223372036854775808" returns the minimum as it is.
    if (!negative)
        return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
    return value;
}
