#pragma once

#include "model/ColumnInfo.h"
#include "model/TextTable.h"
#include "platform/Event.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

// What every subsystem of the program reads and nobody owns. One instance lives for the whole
// process (Globals()); start-up fills it before any listing engine exists.
class CAmGlobals {
public:
    CAmGlobals() = default;
    CAmGlobals(const CAmGlobals&) = delete;
    CAmGlobals& operator=(const CAmGlobals&) = delete;

    // Fills the text table with the built-in English texts and the column catalog.
    void InitTextTableAndColumns();

    // Fill the codec-name maps from FourCC.txt and TwoCC.txt in the program folder (UTF-8, an optional
    // byte-order mark, LF or CR LF line ends). A missing file leaves its map empty.
    void LoadFourCCNames();
    void LoadTwoCCNames();

    // Catalog entry of a column id; throws std::out_of_range outside the catalog.
    const CColumnInfo& Column(int id) const { return m_columns.at(static_cast<size_t>(id)); }
    // Text of an id; empty (and the table unchanged) for an id the table lacks.
    QString Text(uint32_t id) const { return m_texts.Text(id); }

    std::vector<CColumnInfo> m_columns;     // the column catalog, by column id
    CAmTextTable m_texts;                   // text id to text
    QHash<uint32_t, QString> m_fourCCNames; // video codec names by FourCC
    QHash<uint16_t, QString> m_twoCCNames;  // audio format names by format tag
    QString m_strProgramFolder;             // folder of the program, without a trailing separator
    int32_t m_nScreenDpi = 96;
    std::shared_mutex m_progressLock; // guards the engine's progress record
};

// The process-wide instance. It is never destroyed, so that a worker abandoned at exit never
// meets a destroyed object.
CAmGlobals& Globals();

// Default file extension of an output type: 0 ".txt", 1 ".html", 2 ".csv", 3 ".txt" (the log of a
// database run), 4 ".xlsx"; empty for any other value.
QString GetOutputExtension(int outputType);
// Whether a file name ends with an extension of the output type, in any case: its default one, or ".htm"
// for HTML.
bool HasOutputExtension(const QString& name, int outputType);
