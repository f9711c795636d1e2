#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class CAmCmdLineInfo;

// The flat settings store filled from a configuration file: key -> value, keys compared exactly. Every
// lookup made after the command line was parsed lets a -c pair for the key win.
class CAmSettingsStore {
public:
    // Empties the store and fills it from the file: each line split at its first "=", nothing trimmed,
    // sections ignored, a later key replacing an earlier one, lone surrogates read as U+FFFD. False (store
    // empty, errorText set) when it cannot be read or holds a control character other than tab and line
    // breaks (binary data); only a regular file of at most kMaxProgramFileSize bytes is read.
    bool LoadKeyValueFile(const QString& path, QString* errorText = nullptr);
    void Clear() { m_values.clear(); }
    void SetValue(const QString& key, const QString& value) { m_values.insert(key, value); }

    // The command line whose override pairs apply to the lookups; null for none.
    void SetOverrides(const CAmCmdLineInfo* cmdLine) { m_cmdLine = cmdLine; }

    // True when the store or an override pair has the key.
    bool HasSetting(const QString& key) const;
    // True when an override pair gives the key (value set).
    bool FindOverride(const QString& key, QString& value) const;
    // The keys of the override pairs, in the order the command line last gave them.
    QStringList OverrideKeys() const;
    QString GetStringSetting(const QString& key, const QString& def = QString()) const;
    // The decimal value of a non-empty text (true); else def (false).
    bool GetIntSetting(const QString& key, qint64& value, qint64 def) const;
    bool GetIntSetting(int key, qint64& value, qint64 def) const;

    const QHash<QString, QString>& Values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
    const CAmCmdLineInfo* m_cmdLine = nullptr;
};
