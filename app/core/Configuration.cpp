#include "app/core/Configuration.h"

#include "app/core/SettingsCache.h"
#include "app/core/SettingsStore.h"
#include "options/model/ColumnList.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"
#include "platform/UnicodeTextFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kVersion = QStringLiteral(AM_VERSION);

bool IsStyleKey(int id) {
    switch (id) {
    case IDC_HTML_FRAME_COLOR:
    case IDC_HTML_BACKGROUND:
    case IDC_HTML_FRAME_WIDTH:
    case IDC_HTML_HEADER:
    case IDC_HTML_DIRECTORY:
    case IDC_HTML_ODD_ROW:
    case IDC_HTML_EVEN_ROW:
    case IDC_HTML_COLUMN_NAMES:
    case IDC_EXTERNAL_CSS:
    case IDC_CSS_PATH:
        return true;
    default:
        return false;
    }
}

// A stored date: seconds since 1970 of a time from the year 1900 on; anything else shows no time.
QString NormalisedDate(qint64 seconds) {
    if (seconds == 0)
        return QStringLiteral("0");
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
    if (!time.isValid() || time.date().year() < 1900)
        return QStringLiteral("0");
    return QString::number(seconds);
}

// The text a control stores, by its kind.
QString StoredValue(const CAmOptionState& state, const OptionDef& def) {
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::ThreeState:
    case OptionKind::Radio: {
        const int v = state.Int(def.id);
        return QString::number(v < 0 || v > 2 ? 0 : v);
    }
    case OptionKind::DropList:
        return QString::number(state.CollectedInt(def));
    case OptionKind::DatePicker:
        return NormalisedDate(CAmOptionState::ParseInteger(state.Value(def.id)));
    default:
        return state.Value(def.id);
    }
}

// Keys this program writes: every control id (numbers, old ones included: a load maps them) and the
// settings of the window and the program folder.
bool IsOwnedKey(const QString& key) {
    static const QStringList names{QStringLiteral("Window"),   QStringLiteral("Splitters"),
                                   QStringLiteral("Language"), QStringLiteral("Version"),
                                   QStringLiteral("Portable"), QStringLiteral("UseLocalTemp")};
    bool number = false;
    key.toInt(&number);
    return number || names.contains(key);
}

} // namespace

void CAmConfiguration::LoadControl(const OptionDef& def, const CAmSettingsStore& store) {
    const QString key = QString::number(def.id);
    if (!store.HasSetting(key))
        return;
    const QString value = store.GetStringSetting(key);
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::ThreeState:
        if (!value.isEmpty())
            m_state.SetInt(def.id, CAmOptionState::ParseInteger(value));
        break;
    case OptionKind::Radio:
        if (CAmOptionState::ParseInteger(value) == 1)
            m_state.CheckRadio(def.id);
        break;
    case OptionKind::DropList: {
        // An index the list does not have leaves the list as it was.
        const qint64 index = CAmOptionState::ParseInteger(value);
        if (!value.isEmpty() && InOptionRange(def, index))
            m_state.SetInt(def.id, index);
        break;
    }
    case OptionKind::Edit: {
        const QString text = def.maxLength > 0 ? value.left(def.maxLength) : value;
        // A text the control cannot hold leaves it as it was.
        if (!def.accepts || def.accepts(text))
            m_state.SetValue(def.id, text);
        break;
    }
    case OptionKind::DropCombo:
    case OptionKind::SpinEdit:
        m_state.SetValue(def.id, value);
        break;
    case OptionKind::DatePicker:
        if (!value.isEmpty())
            m_state.SetValue(def.id, NormalisedDate(CAmOptionState::ParseInteger(value)));
        break;
    case OptionKind::ColumnList:
        if (!value.isEmpty()) {
            const bool hasVersion = !store.GetStringSetting(QStringLiteral("Version")).isEmpty();
            m_state.SetValue(def.id,
                             ColumnList::Format(ColumnList::Apply(ColumnList::Migrate(value, hasVersion))));
        }
        break;
    case OptionKind::Record:
        if (def.id == IDC_HTML_FRAME_COLOR || def.id == IDC_HTML_BACKGROUND) {
            if (!value.isEmpty())
                m_state.SetInt(def.id, static_cast<uint32_t>(CAmOptionState::ParseInteger(value)));
        } else if (def.id == IDC_HTML_FRAME_WIDTH) {
            if (!value.isEmpty())
                m_state.SetInt(def.id, static_cast<int32_t>(CAmOptionState::ParseInteger(value)));
        } else {
            m_state.SetValue(def.id, CAmElementRecord::Parse(value).Format());
        }
        break;
    }
}

void CAmConfiguration::ApplyStore(const CAmSettingsStore& store) {
    for (const OptionDef& def : OptionTable())
        LoadControl(def, store);
    // A radio button that an override pair checks wins over the group's member checked by the file, so
    // that "-c 1411=1" selects text output whatever the file holds; of two members of one group checked by
    // override pairs, the one given last wins.
    for (const QString& key : store.OverrideKeys()) {
        const OptionDef* def = FindOption(key.toInt());
        QString value;
        if (def && QString::number(def->id) == key && def->kind == OptionKind::Radio &&
            store.FindOverride(key, value) && CAmOptionState::ParseInteger(value) == 1)
            m_state.CheckRadio(def->id);
    }

    auto has = [&](int key) { return store.HasSetting(QString::number(key)); };
    auto number = [&](int key) {
        qint64 v = 0;
        store.GetIntSetting(QString::number(key), v, 0);
        return v;
    };

    // CSV listings of older files: the path and extension layout from the old split-path options.
    if (has(IDC_TYPE_CSV) && number(IDC_TYPE_CSV) == 1 && has(KEY_LEGACY_CSV_LAYOUT) && has(IDC_SPLIT_PATH)) {
        const int i = (number(IDC_SPLIT_PATH) != 0 ? 1 : 0) + (number(KEY_LEGACY_CSV_LAYOUT) != 0 ? 2 : 0);
        static const int layout[4][3] = {{1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 1}};
        m_state.SetInt(IDC_EXTENSION_SEPARATE, layout[i][0]);
        m_state.SetInt(IDC_PATH_SEPARATE, layout[i][1]);
        m_state.SetInt(IDC_SPLIT_PATH, layout[i][2]);
        m_state.SetInt(IDC_END_PATH_WITH_SEPARATOR, 1);
        m_state.SetInt(IDC_NUMBER_SEPARATE, 1);
    }
    // Document-column boxes that older files kept under two keys.
    static const struct {
        int oldKey;
        int control;
    } merged[] = {{KEY_LEGACY_DOC_CREATED, IDC_COL_DOC_CREATED},
                  {KEY_LEGACY_DOC_COMMENTS, IDC_COL_DOC_COMMENTS},
                  {KEY_LEGACY_DOC_TITLE, IDC_COL_DOC_TITLE}};
    for (const auto& m : merged) {
        const QString own = QString::number(m.control);
        if (has(m.oldKey) && store.HasSetting(own)) {
            qint64 ownValue = 0;
            store.GetIntSetting(own, ownValue, 0);
            m_state.SetInt(m.control, number(m.oldKey) | ownValue);
        }
    }

    const QString window = store.GetStringSetting(QStringLiteral("Window"));
    if (!window.isEmpty())
        m_strWindow = window;
    const QString splitters = store.GetStringSetting(QStringLiteral("Splitters"));
    if (!splitters.isEmpty())
        m_strSplitters = splitters;
    const QString language = store.GetStringSetting(QStringLiteral("Language"));
    if (!language.isEmpty())
        m_strLanguage = language;
    qint64 openAfter = m_bOpenAfterCreation;
    store.GetIntSetting(QString::number(IDC_OPEN_AFTER_CREATION), openAfter, m_bOpenAfterCreation);
    m_bOpenAfterCreation = static_cast<int>(openAfter);
}

bool CAmConfiguration::LoadSettings(const QString& path, const CAmCmdLineInfo* overrides,
                                    QString* errorText) {
    CAmSettingsStore store;
    store.SetOverrides(overrides);
    const bool read = store.LoadKeyValueFile(path, errorText);
    ApplyStore(store);
    m_state.UpdateEnabling();
    if (path.right(4).toLower() != QStringLiteral(".amh"))
        m_strPathName = path;
    m_bModified = false;
    return read;
}

QByteArray CAmConfiguration::SettingsText(const QString& path, bool full) const {
    CAmSettingsCache cache;
    for (const OptionDef& def : OptionTable()) {
        if (full || IsStyleKey(def.id))
            cache.SetSettingValue(kSection, QString::number(def.id), StoredValue(m_state, def));
    }
    if (full) {
        if (!m_strWindow.isEmpty())
            cache.SetSettingValue(kSection, QStringLiteral("Window"), m_strWindow);
        if (!m_strSplitters.isEmpty())
            cache.SetSettingValue(kSection, QStringLiteral("Splitters"), m_strSplitters);
        cache.SetSettingValue(kSection, QStringLiteral("Language"), m_strLanguage);
        cache.SetSettingValue(kSection, QString::number(IDC_OPEN_AFTER_CREATION),
                              QString::number(m_bOpenAfterCreation));
        cache.SetSettingValue(kSection, QStringLiteral("Version"), kVersion);
        // In portable mode the default configuration is the program's own ini, which must stay portable.
        if (m_bPortable && path.endsWith(QStringLiteral(".ini")) && !m_strProgramFolder.isEmpty() &&
            path.startsWith(m_strProgramFolder)) {
            cache.SetSettingValue(kSection, QStringLiteral("Portable"), QStringLiteral("1"));
            if (!m_bUseLocalTemp)
                cache.SetSettingValue(kSection, QStringLiteral("UseLocalTemp"), QStringLiteral("0"));
        }
    }
    // Keys of the file that the program does not own (addresses an administrator put there, say) stay.
    CAmSettingsStore existing;
    if (QFileInfo(path).isFile() && existing.LoadKeyValueFile(path)) {
        for (auto it = existing.Values().cbegin(); it != existing.Values().cend(); ++it) {
            if (!IsOwnedKey(it.key()) && !cache.HasSettingValue(kSection, it.key()))
                cache.SetSettingValue(kSection, it.key(), it.value());
        }
    }
    return cache.BuildText();
}

bool CAmConfiguration::SaveSettings(const QString& path, bool full, QString* errorText) {
    // A connection string with a password makes the whole file a secret: only its owner may read it.
    static const QRegularExpression password(QStringLiteral("(^|;)\\s*(PWD|PASSWORD)\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    const bool secret = password.match(m_state.Value(IDC_CONNECTION_STRING)).hasMatch();
    if (!SaveFileAtomically(path, SettingsText(path, full), errorText, secret))
        return false;
    if (full) {
        m_strPathName = path;
        m_bModified = false;
    }
    return true;
}
