#pragma once

#include "writers/odbc/DriverPassage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// Whether a connection string may be handed to the driver manager. It is judged in the form its passage
// gives it (see DriverPassage) as the strictest of its readers would read it (unixODBC's driver manager,
// which honours braces and reads a wide string by the low byte of each character, and the drivers that
// split at every ";"), so that no reader finds a key the judgement missed.
namespace ConnectionStringGuard {

// The longest connection string, in bytes of UTF-8, that every reader takes whole: the SQLite ODBC driver
// copies it into a buffer of 4,096 bytes, the PostgreSQL driver and the driver manager take 32,767. A
// longer string would reach a driver cut short, as a text the judgement never saw.
constexpr qsizetype kLongestConnectionString = 4095;

// Whether a driver of that name (its bytes as the driver manager reads them) is registered with a library
// (OdbcRegistry::DriverLibrary): the driver manager loads a name it does not find as a library file.
using DriverLookup = std::function<bool(const QByteArray& name)>;

// Why the string may not be used, empty when it may: longer than kLongestConnectionString or holding a
// NUL (either cuts it short on its way to a driver), a driver given as a library path or by a name the
// driver manager would not find registered (compared byte for byte as it compares them: a blank or a
// letter of another alphabet makes another name), neither a data source nor a driver named (the driver
// manager assumes no default), a wide string whose low bytes name another one, a character that would not
// reach the driver as written (half of a surrogate pair; any character beyond ASCII when the passage is
// unknown), or a key by which the driver manager or a driver would load code, read further keys from a file
// or write a file (a key that is present but switched off, such as an empty "LoadExt=" or "Debug=0" as
// drivers complete a string, is no reason).
QString Refusal(const QString& text, const DriverLookup& isRegistered, DriverPassage passage);

// A text of the refusals in the language chosen, the built-in English one where the table has none (so
// that a refusal is never empty).
QString Said(uint32_t textId);

} // namespace ConnectionStringGuard
