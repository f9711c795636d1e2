#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The values of a configuration being saved, by section and key, written whole by FlushSettings.
class CAmSettingsCache {
public:
    void SetFlushPath(const QString& path) { m_strFlushPath = path; }
    const QString& FlushPath() const { return m_strFlushPath; }

    void SetSettingValue(const QString& section, const QString& key, const QString& value);
    bool HasSettingValue(const QString& section, const QString& key) const {
        return m_sections.value(section).contains(key);
    }

    // The file's bytes: UTF-8 with a byte-order mark, CR LF, sections and keys in ordinal order.
    QByteArray BuildText() const;

    // Writes the cache to the flush path through a temporary file renamed over the old one, then empties
    // the cache and the flush path. False (errorText set) when the file could not be written; the old
    // file is then untouched.
    bool FlushSettings(QString* errorText = nullptr);

    bool IsEmpty() const { return m_sections.isEmpty(); }

private:
    // QMap orders QString keys by UTF-16 code units: the ordinal order the file wants.
    QMap<QString, QMap<QString, QString>> m_sections;
    QString m_strFlushPath;
};
