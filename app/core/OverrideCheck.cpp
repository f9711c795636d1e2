#include "app/core/OverrideCheck.h"

#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Keys of a configuration that name no control.
const QStringList kNamedKeys = {QStringLiteral("Window"), QStringLiteral("Splitters"),
                                QStringLiteral("Language"), QStringLiteral("Version")};

bool IsInteger(const QString& value, qint64& number) {
    bool ok = false;
    number = value.toLongLong(&ok);
    return ok;
}

// Numbered keys of a configuration that name no option: the save dialog's box, and keys of older
// configurations that are still read. Each holds a whole number.
bool IsNumberedKey(int id) {
    switch (id) {
    case IDC_OPEN_AFTER_CREATION:
    case KEY_LEGACY_CSV_LAYOUT:
    case KEY_LEGACY_DOC_CREATED:
    case KEY_LEGACY_DOC_COMMENTS:
    case KEY_LEGACY_DOC_TITLE:
        return true;
    default:
        return false;
    }
}

QString Allowed(const OptionDef& def) {
    if (def.takes)
        return QString::fromUtf8(def.takes);
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::Radio:
        return QStringLiteral("0 or 1");
    case OptionKind::ThreeState:
        return QStringLiteral("0, 1 or 2");
    case OptionKind::DropList:
    case OptionKind::SpinEdit:
        return QStringLiteral("a number from %1 to %2").arg(def.minimum).arg(def.maximum);
    case OptionKind::DatePicker:
        return QStringLiteral("a number of seconds since 1970");
    case OptionKind::ColumnList:
        return QStringLiteral("column,alignment pairs joined by |");
    case OptionKind::Edit:
        return QStringLiteral("a text of at most %1 characters").arg(def.maxLength);
    case OptionKind::Record:
        return QStringLiteral("a number");
    default:
        return QString();
    }
}

// Whether loading an empty value changes the control: a box, a list or a number would stay as it is, so a
// pair without a value would be dropped.
bool TakesEmpty(const OptionDef& def) {
    switch (def.kind) {
    case OptionKind::Edit:
    case OptionKind::DropCombo:
    case OptionKind::SpinEdit:
        return true;
    case OptionKind::Record:
        return def.id != IDC_HTML_FRAME_COLOR && def.id != IDC_HTML_BACKGROUND &&
               def.id != IDC_HTML_FRAME_WIDTH;
    default:
        return false;
    }
}

bool Fits(const OptionDef& def, const QString& value) {
    qint64 n = 0;
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::Radio:
        return value == QLatin1String("0") || value == QLatin1String("1");
    case OptionKind::ThreeState:
        return value == QLatin1String("0") || value == QLatin1String("1") || value == QLatin1String("2");
    case OptionKind::DropList:
        return IsInteger(value, n) && InOptionRange(def, n);
    case OptionKind::SpinEdit:
        return IsInteger(value, n) && (def.minimum >= def.maximum || (n >= def.minimum && n <= def.maximum));
    case OptionKind::DatePicker:
        return IsInteger(value, n);
    case OptionKind::ColumnList: {
        static const QRegularExpression pairs(QStringLiteral("^\\d+,\\d+(\\|\\d+,\\d+)*$"));
        return pairs.match(value).hasMatch();
    }
    case OptionKind::Edit:
        return def.maxLength <= 0 || value.size() <= def.maxLength;
    case OptionKind::DropCombo:
    case OptionKind::Record:
        return true;
    }
    return true;
}

// The pair as a message shows it: a line break or another control character stands as an escape, so that
// the message names the value on one line.
QString Visible(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

QString CheckOverride(const QString& key, const QString& value, bool hasEquals) {
    if (kNamedKeys.contains(key))
        return QString();
    bool numeric = false;
    const int id = key.toInt(&numeric);
    numeric = numeric && key == QString::number(id);
    // The pair as given, to name it.
    const QString given = Visible(hasEquals ? key + u'=' + value : key);
    if (numeric && IsNumberedKey(id)) {
        qint64 n = 0;
        // The save dialog's box keeps its state for an empty value; the older keys read it as 0.
        if (IsInteger(value, n) || (value.isEmpty() && id != IDC_OPEN_AFTER_CREATION))
            return QString();
        return QStringLiteral("-c %1: the key takes a whole number").arg(given);
    }
    const OptionDef* def = numeric ? FindOption(id) : nullptr;
    if (!def)
        return QStringLiteral("-c %1: \"%2\" names no option or configuration key").arg(given, Visible(key));
    const bool accepted = def->accepts ? def->accepts(value) : true;
    if (accepted && (value.isEmpty() ? TakesEmpty(*def) : Fits(*def, value)))
        return QString();
    return QStringLiteral("-c %1: the option takes %2").arg(given, Allowed(*def));
}
