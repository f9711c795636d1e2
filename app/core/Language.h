#pragma once

#include "app/core/LanguageFile.h"
#include "app/core/ReferenceIni.h"
#include "options/model/OptionIds.h"

#include <QString>

class CAmTextTable;
struct CColumnInfo;

// The current language: its name, its map English -> translation, and the English reference it
// translates through. The texts that need no window (the text table and the column catalog's names) are
// translated here; the main window's controls and menus by CAmFrameLanguage.
class CAmLanguage {
public:
    static constexpr int kColumnListId = IDC_COLUMN_LIST;
    static constexpr int kHelpTextId = 5000;

    // Reference.ini and the language's file in a program folder.
    static QString ReferencePath(const QString& programFolder);
    static QString FilePath(const QString& programFolder, const QString& name);

    // Reads the language's file and the reference; false, with nothing changed, for an empty name, a name
    // that is no plain file name, or a language file that is missing or cannot be read (a folder, a FIFO
    // or a device, too large: then errorText, when given, says which file and why). A missing file or a
    // name that is no plain file name is an error only when the language is required (named by the user
    // rather than by a configuration). A missing reference leaves every caption and hint empty.
    bool Read(const QString& programFolder, const QString& name, QString* errorText = nullptr,
              bool required = false);
    // Read, then the text table and the column names translated: a language for a run without a window.
    bool LoadWithoutWindow(const QString& programFolder, const QString& name, QString* errorText = nullptr,
                           bool required = false);
    // The command line whose override pairs win over the reference's values; null for none.
    void SetOverrides(const CAmCmdLineInfo* cmdLine) { m_pOverrides = cmdLine; }

    QString Translate(const QString& text) const { return LanguageFile::TranslateText(text, m_map); }
    QString Caption(int id) const { return Translate(m_reference.Caption(id)); }
    QString Hint(int id) const { return Translate(m_reference.Hint(id)); }

    // Every text-table entry whose id has a non-empty hint becomes that hint, translated; the others keep
    // their texts.
    void TranslateTextTable(CAmTextTable& texts) const;
    // The parts of a translated caption become the column names of ids 0, 1, 2, ... (empty once the parts
    // have run out). An empty caption changes nothing.
    static void SetColumnNames(std::vector<CColumnInfo>& columns, const QString& caption);

    const QString& Name() const { return m_strName; }
    void SetName(const QString& name) { m_strName = name; }
    const LanguageFile::Map& Map() const { return m_map; }
    const CAmReferenceIni& Reference() const { return m_reference; }
    const QString& ReferenceIniPath() const { return m_strReferenceIni; }

private:
    QString m_strName = QStringLiteral("English");
    LanguageFile::Map m_map;
    CAmReferenceIni m_reference;
    QString m_strReferenceIni;
    const CAmCmdLineInfo* m_pOverrides = nullptr;
};
