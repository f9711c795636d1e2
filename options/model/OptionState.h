#pragma once

#include <QHash>
#include <QString>

struct OptionDef;

// The state of every option control as the pages would show it, keyed by control id, each value in the
// text form a configuration stores. Configuration files, -c overrides and the collect step work on it;
// the pages bind their widgets to it.
class CAmOptionState {
public:
    // Every option at its default; computed defaults (dates, locale formats) are taken now.
    CAmOptionState();

    QString Value(int id) const { return m_values.value(id); }
    // The value as a number (0 for a text that is none).
    int Int(int id) const;
    void SetValue(int id, const QString& value);
    void SetInt(int id, qint64 value) { SetValue(id, QString::number(value)); }

    // Index of the checked member of the radio group that begins with groupFirst; -1 for none.
    int RadioIndex(int groupFirst) const;
    // Checks a radio button and clears the other members of its group.
    void CheckRadio(int id);
    // Index of the checked output type (0 text, 1 HTML, 2 CSV, 3 database, 4 XLSX).
    int OutputType() const;

    // The control's enabling rule applied to the current values.
    bool IsEnabled(int id) const;
    // The number the collect step copies: a gated box that is disabled gives 0; spins are clamped to
    // their range, a list's value that it does not list gives its default.
    int CollectedInt(const OptionDef& def) const;

    // The rules that change values as the pages' enabling does: the Name box always checked, "Directory rows"
    // forced on in Explorer mode, the browser preview forced on in Explorer mode, the size box showing the
    // chosen element's size.
    void UpdateEnabling();

    // Portable mode disables the shell-integration box.
    bool IsPortable() const { return m_bPortable; }
    void SetPortable(bool portable) { m_bPortable = portable; }

    const QHash<int, QString>& Values() const { return m_values; }
    bool operator==(const CAmOptionState& other) const { return m_values == other.m_values; }

    // Decimal conversion as the runtime's: leading white space and a sign accepted, stops at the first
    // other character, no digit gives 0, values beyond the 64-bit range saturate.
    static qint64 ParseInteger(const QString& text);

private:
    QHash<int, QString> m_values;
    bool m_bPortable = false;
};
