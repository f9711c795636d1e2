/*
 * Collects section, key and value strings in ordered maps and writes them as one ini-style file in
 * a single atomic save. The cache then starts empty again.
 */
#include "app/core/SettingsCache.h"

#include "model/Globals.h"
#include "platform/UnicodeTextFile.h"

void CAmSettingsCache::SetSettingValue(const QString& section, const QString& key, const QString& value) {
    // operator[] creates the section on first use, and a repeated key replaces the earlier value.
    m_sections[section].insert(key, value);
}

QByteArray CAmSettingsCache::BuildText() const {
    QString text;
    for (auto section = m_sections.cbegin(); section != m_sections.cend(); ++section) {
        text += QLatin1Char('[') + section.key() + QLatin1String("]\r\n");
        for (auto it = section->cbegin(); it != section->cend(); ++it)
            text += it.key() + QLatin1Char('=') + it.value() + QLatin1String("\r\n");
    }
    // The UTF-8 byte-order mark goes before the encoded text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool CAmSettingsCache::FlushSettings(QString* errorText) {
    bool ok = false;
    if (m_strFlushPath.isEmpty()) {
        if (errorText)
            *errorText = Globals().Text(IDS_NO_FILE_TO_WRITE);
    } else {
        ok = SaveFileAtomically(m_strFlushPath, BuildText(), errorText);
    }
    // The values and the path are cleared even when the write fails. A second flush without a new
    // path then reports that there is no file.
    m_sections.clear();
    m_strFlushPath.clear();
    return ok;
}
