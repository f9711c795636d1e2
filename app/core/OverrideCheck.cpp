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
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::Radio:
        return QStringLiteral("0 or 1");
    case OptionKind::ThreeState:
        return QStringLiteral("0, 1 or 2");
    case OptionKind::DropList:
        return QStringLiteral("a number from -1 to %1").arg(def.maximum);
    case OptionKind::SpinEdit:
        return QStringLiteral("a number from %1 to %2").arg(def.minimum).arg(def.maximum);
    case OptionKind::DatePicker:
        return QStringLiteral("a number of seconds since 1970");
    case OptionKind::ColumnList:
        return QStringLiteral("column,alignment pairs joined by |");
    case OptionKind::Edit:
        return QStringLiteral("a text of at most %1 characters").arg(def.maxLength);
    default:
        return QString();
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
        return IsInteger(value, n) && n >= -1 && n <= def.maximum;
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

} // namespace

QString CheckOverride(const QString& key, const QString& value) {
    if (kNamedKeys.contains(key))
        return QString();
    bool numeric = false;
    const int id = key.toInt(&numeric);
    numeric = numeric && key == QString::number(id);
    if (numeric && IsNumberedKey(id)) {
        qint64 n = 0;
        if (value.isEmpty() || IsInteger(value, n))
            return QString();
        return QStringLiteral("-c %1=%2: the key takes a whole number").arg(key, value);
    }
    const OptionDef* def = numeric ? FindOption(id) : nullptr;
    if (!def)
        return QStringLiteral("-c %1: \"%1\" names no option or configuration key").arg(key);
    if (value.isEmpty() || Fits(*def, value))
        return QString();
    return QStringLiteral("-c %1=%2: the option takes %3").arg(key, value, Allowed(*def));
}
