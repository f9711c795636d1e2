#pragma once

#include <QString>

#include <cstddef>
#include <vector>

class CAmOptionState;
struct CAmDocumentOptions;
struct FilterOptions;
struct ListingOptions;

// The thirteen option pages and the folder pane, whose controls the table lists.
enum class OptionPage {
    StandardColumns,
    DocumentColumns,
    MultimediaColumns,
    OtherColumns,
    Display,
    Behavior,
    Format,
    OutputType,
    Html,
    FileFilters,
    FolderFilters,
    ColumnOrder,
    Program,
    FolderPane,
};

// How a control keeps its value; also how a configuration stores it.
enum class OptionKind {
    CheckBox,   // "0" or "1"
    ThreeState, // "0" clear, "1" set, "2" indeterminate
    Radio,      // one member of a radio group: "1" checked, "0" not
    DropList,   // selected index, minimum..maximum (every list has one item selected)
    DropCombo,  // drop-down combo with presets: its text
    Edit,       // its text
    SpinEdit,   // the edit box of a spin button: the position as text
    DatePicker, // seconds since 1970-01-01 UTC of the local date and time shown; "0" for none
    ColumnList, // "id,alignment|..." in display order
    Record,     // a value of the HTML page that is no control: colour, frame width or font record
};

// How the collect step copies a check box: plain = unchanged, gated = 0 while the control is disabled.
enum class OptionSave { Plain, Gated };

using OptionRule = bool (*)(const CAmOptionState&);
// Whether a control can hold a text at all, beyond what its kind takes.
using OptionAccept = bool (*)(const QString& value);
// Copies the collected value into its target; value is the control's number (0 for a gated control that
// is disabled), text its text.
using OptionFill = void (*)(ListingOptions&, CAmDocumentOptions&, const CAmOptionState&, int value);

// A field of one of the listing options' two filters.
struct FilterField {
    FilterOptions ListingOptions::*filter = nullptr;
    int FilterOptions::*number = nullptr;
    QString FilterOptions::*text = nullptr;
};

// Where a collected value goes: a field that takes it as it is (a number, or the control's text), or a fill
// function that computes what it stores.
struct OptionTarget {
    constexpr OptionTarget() = default;
    constexpr OptionTarget(std::nullptr_t) {}
    constexpr OptionTarget(OptionFill function) : fill(function) {}
    constexpr OptionTarget(int ListingOptions::*field) : number(field) {}
    constexpr OptionTarget(QString ListingOptions::*field) : text(field) {}
    constexpr OptionTarget(int CAmDocumentOptions::*field) : document(field) {}
    constexpr OptionTarget(FilterField field) : filter(field) {}

    // False when the value reaches no engine or document field.
    explicit operator bool() const {
        return fill || number || text || document || filter.number || filter.text;
    }
    // Copies the collected value of the control id (its number; text fields take its text).
    void Apply(ListingOptions& options, CAmDocumentOptions& document, const CAmOptionState& state, int id,
               int value) const;

    OptionFill fill = nullptr;
    int ListingOptions::*number = nullptr;
    QString ListingOptions::*text = nullptr;
    int CAmDocumentOptions::*document = nullptr;
    FilterField filter;
};

struct OptionDef {
    int id; // control id: the configuration key and the hover-help text id
    OptionKind kind;
    OptionPage page;
    const char* defaultValue; // configuration text of the default; null when computed (DefaultOptionValue)
    OptionSave save = OptionSave::Plain;
    OptionRule enabled = nullptr; // null: always enabled
    OptionTarget fill;            // empty: the value reaches no engine or document field
    int minimum = 0;              // spin range, or list indexes 0..maximum
    int maximum = 0;
    int maxLength = 0;  // edits: at most this many characters (0: no limit)
    int groupFirst = 0; // radio members: the group's first control id
    int groupIndex = 0; // radio members: index within the group
    int partner = 0;    // spin edits: the spin button's id
    // Null: every value of its kind. Else the texts the control can hold: -c refuses another, a
    // configuration's other text leaves the control as it was, the page keeps the last one it took.
    OptionAccept accepts = nullptr;
    const char* takes = nullptr; // what accepts takes, in words, for a refusal
};

// Every option control, in page order.
const std::vector<OptionDef>& OptionTable();
// The entry of a control id; null when the id is no option control.
const OptionDef* FindOption(int id);
// The default's configuration text (computed defaults: locale formats, dates, column list, HTML records).
QString DefaultOptionValue(const OptionDef& def);
// Whether a drop-down list (or spin box) has the value: minimum to maximum.
inline bool InOptionRange(const OptionDef& def, qint64 value) {
    return value >= def.minimum && value <= def.maximum;
}
// The ids of a radio group's members, by the group's first id.
std::vector<int> RadioGroupMembers(int groupFirst);
