#pragma once

#include <QHash>
#include <QString>

class CAmCmdLineInfo;

// The English reference of the translatable texts (Reference.ini in the program folder), read as an
// ini file is read by profile lookups: section and key names compared without case, the first of
// duplicate sections and keys counts, values trimmed and a pair of enclosing quotes removed, at most
// 1023 characters of a value.
class CAmReferenceIni {
public:
    static constexpr qsizetype kMaxValue = 1023;

    // Reads the file; a file that cannot be read leaves the reference empty (false).
    bool Load(const QString& path);
    void LoadText(const QString& text);
    void Clear() { m_sections.clear(); }
    bool IsEmpty() const { return m_sections.isEmpty(); }

    // The override pairs of the command line, which win over the file for their key; null for none.
    void SetOverrides(const CAmCmdLineInfo* cmdLine) { m_cmdLine = cmdLine; }

    // The value of key in the section; def when either is missing.
    QString ReadIniString(const QString& key, const QString& section, const QString& def = QString()) const;
    QString Caption(int id) const { return ReadIniString(QStringLiteral("Caption"), QString::number(id)); }
    QString Hint(int id) const { return ReadIniString(QStringLiteral("Hint"), QString::number(id)); }

private:
    // Lower-cased section name to (lower-cased key to value).
    QHash<QString, QHash<QString, QString>> m_sections;
    const CAmCmdLineInfo* m_cmdLine = nullptr;
};
