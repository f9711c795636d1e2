/*
 * Loads a language for the program: Read resolves the language file and Reference.ini under a
 * program folder, checks that the file exists and yields at least one translation, then adopts its
 * map and loads the reference with the command-line overrides. LoadWithoutWindow builds on Read,
 * translating the global text table through the reference's hints and renaming the global columns
 * from the column list's caption. Caption and Hint lookups give translated text only after Read
 * has loaded the map and the reference.
 */
#include "app/core/Language.h"

#include "app/core/ProgramFolders.h"
#include "model/ColumnInfo.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <cerrno>
#include <sys/stat.h>

QString CAmLanguage::ReferencePath(const QString& programFolder) {
    return JoinPath(programFolder, QStringLiteral("Reference.ini"));
}

QString CAmLanguage::FilePath(const QString& programFolder, const QString& name) {
    return ProgramFolders::LanguageFilePath(programFolder, name);
}

bool CAmLanguage::Read(const QString& programFolder, const QString& name, QString* errorText, bool required) {
    if (name.isEmpty())
        return false;
    m_strReferenceIni = ReferencePath(programFolder);
    const QString path = FilePath(programFolder, name);
    if (path.isEmpty()) {
        if (required && errorText)
            *errorText = Globals().Text(IDS_NO_LANGUAGE_NAME).arg(name, programFolder);
        return false;
    }
    // Only a file that is not there at all is left out quietly; one that is there is read (without
    // waiting on a FIFO), and what it is instead of a text file is said.
    struct stat st {};
    // A stat failure other than ENOENT does not stop here: the path goes on to LanguageFile::Load,
    // and if that fails, its own error is what errorText reports.
    if (stat(EncodeFileName(path).c_str(), &st) != 0 && errno == ENOENT) {
        if (required && errorText)
            *errorText = Globals().Text(IDS_NO_LANGUAGE_FILE).arg(path);
        return false;
    }
    LanguageFile::Map map;
    QString error;
    if (!LanguageFile::Load(path, map, &error)) {
        if (errorText)
            *errorText = Globals().Text(IDS_LANGUAGE_FILE_UNREADABLE).arg(path, error);
        return false;
    }
    // A file without a single line "English=translation" (empty, or bytes of another kind) is no language.
    if (map.isEmpty()) {
        if (errorText)
            *errorText = Globals().Text(IDS_NOT_A_LANGUAGE_FILE).arg(path);
        return false;
    }
    // The map is swapped in only after every check has passed, so a failed read keeps the previous
    // translations.
    m_map = std::move(map);
    m_reference.SetOverrides(m_pOverrides);
    m_reference.Load(m_strReferenceIni);
    return true;
}

bool CAmLanguage::LoadWithoutWindow(const QString& programFolder, const QString& name, QString* errorText,
                                    bool required) {
    if (!Read(programFolder, name, errorText, required))
        return false;
    // The columns need the reference and map that Read loaded, so they are renamed only after it
    // succeeds; the name is adopted last.
    SetColumnNames(Globals().m_columns, Caption(kColumnListId));
    TranslateTextTable(Globals().m_texts);
    m_strName = name;
    return true;
}

void CAmLanguage::TranslateTextTable(CAmTextTable& texts) const {
    for (const uint32_t id : texts.Ids()) {
        const QString hint = m_reference.Hint(static_cast<int>(id));
        if (!hint.isEmpty())
            texts.SetText(id, Translate(hint));
    }
}

void CAmLanguage::SetColumnNames(std::vector<CColumnInfo>& columns, const QString& caption) {
    if (caption.isEmpty())
        return;
    const QStringList parts = caption.split(u'|');
    // For example, the caption "Name|Size" over three columns gives "Name", "Size" and an empty
    // third name.
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].m_strName =
            i < static_cast<size_t>(parts.size()) ? parts.at(static_cast<qsizetype>(i)) : QString();
}
