#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// A language file: lines "English=translation" in the program folder, named by the language.
namespace LanguageFile {

using Map = QHash<QString, QString>;

// The text of a language file's bytes: a UTF-8 or UTF-16LE byte-order mark decides; without one the
// bytes are UTF-16LE.
QString Decode(const QByteArray& bytes);

// The map of a language file's text: each line (ended by CR LF, LF or CR) split at its first "=", neither
// part trimmed; lines without "=" are skipped; a later line with the same English text wins.
Map Parse(const QString& text);

// Reads and parses a language file; false (map empty, errorText set) when it cannot be read or holds more
// than kMaxProgramFileSize bytes.
bool Load(const QString& path, Map& map, QString* errorText = nullptr);

// A caption or hint translated: each "|" part replaced by its translation when the map holds it
// (compared exactly), the parts joined again, then every "%am" replaced by the product name.
QString TranslateText(const QString& text, const Map& map);

} // namespace LanguageFile
