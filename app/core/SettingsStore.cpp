#include "app/core/SettingsStore.h"

#include "app/core/CmdLineInfo.h"
#include "options/model/OptionState.h"
#include "platform/UnicodeTextFile.h"

#include <algorithm>

namespace {

// The text with each lone surrogate as U+FFFD; a pair stays.
QString WithoutLoneSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

bool CAmSettingsStore::LoadKeyValueFile(const QString& path, QString* errorText) {
    m_values.clear();
    QString text;
    if (!ReadUnicodeTextFile(path, text, errorText, kMaxProgramFileSize))
        return false;
    // Binary bytes are no settings: the file is refused rather than read as whatever "=" it happens to hold.
    const auto binary = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n';
    });
    if (binary != text.cend()) {
        if (errorText)
            *errorText = QStringLiteral("It is no text file: it holds the control character U+%1.")
                             .arg(binary->unicode(), 4, 16, QLatin1Char('0'));
        return false;
    }
    // Lone surrogates of a UTF-16 file read as a UTF-8 file's invalid bytes do (U+FFFD): keys that differ
    // only in them are one key, as they are once saved.
    for (const QString& line : SplitTextLines(WithoutLoneSurrogates(text))) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        m_values.insert(line.left(eq), line.mid(eq + 1));
    }
    return true;
}

bool CAmSettingsStore::HasSetting(const QString& key) const {
    QString unused;
    return m_values.contains(key) || (m_cmdLine && m_cmdLine->FindOverride(key, unused));
}

QString CAmSettingsStore::GetStringSetting(const QString& key, const QString& def) const {
    QString value = m_values.value(key, def);
    if (m_cmdLine)
        m_cmdLine->FindOverride(key, value);
    return value;
}

bool CAmSettingsStore::GetIntSetting(const QString& key, qint64& value, qint64 def) const {
    const QString text = GetStringSetting(key);
    if (text.isEmpty()) {
        value = def;
        return false;
    }
    value = CAmOptionState::ParseInteger(text);
    return true;
}

bool CAmSettingsStore::GetIntSetting(int key, qint64& value, qint64 def) const {
    return GetIntSetting(QString::number(key), value, def);
}

bool CAmSettingsStore::FindOverride(const QString& key, QString& value) const {
    return m_cmdLine && m_cmdLine->FindOverride(key, value);
}

QStringList CAmSettingsStore::OverrideKeys() const {
    return m_cmdLine ? m_cmdLine->OverrideKeys() : QStringList();
}
