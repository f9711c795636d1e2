/*
 * Runs outside tools for zip tests and reads their output back into ListedEntry records.
 * RunProgram is the single launcher used by the others. ZipinfoVerbose parses the `zipinfo -v`
 * output field by field, and BsdtarVerbose matches the `bsdtar -tv` lines with a regular
 * expression. The formatting helpers print a FileTime the way zipinfo prints times, in UTC or
 * local time depending on whether the listed entry had an extended timestamp, so tests can compare
 * text with text. ReadEntry drains one entry through a ZipReader in fixed-size pieces.
 */
#include "tests/support/zip_test_helpers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace ziptest {

QByteArray RunProgram(const QString& program, const QStringList& args, const QString& workDir, int* exitCode,
                      const QString& stdoutFile) {
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed C.UTF-8 locale keeps the tools' text and number output the same whatever the user's
    // environment sets, and the parsers below depend on that format.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    // The program gets up to 10 s to start and 120 s to finish. A timeout, a failed start or a
    // crash all give exit code -1.
    const bool ran = process.waitForStarted(10000) && process.waitForFinished(120000);
    if (exitCode)
        *exitCode = ran && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // When stdoutFile is set, the output went to that file, so nothing is returned here.
    return stdoutFile.isEmpty() ? process.readAllStandardOutput() : QByteArray();
}

bool HaveProgram(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

bool RunPython(const QString& script, const QStringList& args, const QString& workDir) {
    int code = -1;
    // The script runs with python3 -c; the extra arguments follow it and reach the script as
    // sys.argv[1] onward.
    RunProgram(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args, workDir, &code);
    return code == 0;
}

void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<ListedEntry> ZipinfoVerbose(const QString& archive) {
    int code = -1;
    const QByteArray out =
        RunProgram(QStringLiteral("zipinfo"), {QStringLiteral("-v"), archive}, QString(), &code);
    std::vector<ListedEntry> entries;
    const QList<QByteArray> lines = out.split('\n');
    // Returns everything after the first colon, trimmed. With no colon, indexOf gives -1 and the
    // whole trimmed line is kept.
    auto valueOf = [](const QByteArray& line) { return line.mid(line.indexOf(':') + 1).trimmed(); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith("Central directory entry #")) {
            // The name is the last line before the local header offset (zipinfo may put remarks first).
            qsizetype j = i + 2;
            while (j < lines.size() && !lines[j].trimmed().startsWith("offset of local header"))
                ++j;
            // Steps back from the line before the offset line over empty lines, never past i + 1;
            // mid(2) then drops the two characters that come before the name.
            qsizetype nameLine = j - 1;
            while (nameLine > i + 1 && lines[nameLine].isEmpty())
                --nameLine;
            ListedEntry entry;
            entry.name = QString::fromUtf8(lines[nameLine].mid(2));
            entries.push_back(entry);
            // Jumping to the offset line skips the name block, so a name can never be read as a
            // field line.
            i = j;
            continue;
        }
        // Lines before the first entry header belong to no entry and are ignored.
        if (entries.empty())
            continue;
        ListedEntry& entry = entries.back();
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("32-bit CRC value (hex):"))
            entry.crc32 = valueOf(trimmed).toUInt(nullptr, 16);
        else if (trimmed.startsWith("compressed size:"))
            entry.compressedSize = valueOf(trimmed).split(' ').first().toULongLong();
        else if (trimmed.startsWith("uncompressed size:"))
            entry.uncompressedSize = valueOf(trimmed).split(' ').first().toULongLong();
        else if (trimmed.startsWith("Unix file attributes ("))
            entry.unixMode = trimmed.mid(22, trimmed.indexOf(' ', 22) - 22).toInt(nullptr, 8);
        else if (trimmed.startsWith("MS-DOS file attributes ("))
            entry.dosAttributes = trimmed.mid(24, trimmed.indexOf(' ', 24) - 24).toInt(nullptr, 16);
        else if (trimmed.startsWith("file last modified on (DOS date/time):"))
            entry.dosTime = QString::fromLatin1(trimmed.mid(trimmed.indexOf("):") + 2).trimmed());
        else if (trimmed.startsWith("file last modified on (UT extra field modtime):") &&
                 trimmed.endsWith(" UTC"))
            entry.utcTime = QString::fromLatin1(trimmed.mid(trimmed.indexOf("):") + 2).chopped(4).trimmed());
    }
    return entries;
}

std::vector<ListedEntry> BsdtarVerbose(const QString& archive) {
    // "drwxr-xr-x  0 0      0           0 Mar  5  2024 name"
    static const QRegularExpression line(
        QStringLiteral(R"(^(\S)\S*\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\d+\s+\S+ (.*)$)"));
    int code = -1;
    const QString out = QString::fromUtf8(
        RunProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), archive}, QString(), &code));
    std::vector<ListedEntry> entries;
    // When bsdtar fails or is missing, the result is an empty list, never partial output.
    if (code != 0)
        return entries;
    for (const QString& text : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        ListedEntry entry;
        entry.name = m.captured(3);
        // A folder is recognised by its 'd' mode letter, so its name always ends in exactly one
        // '/'.
        if (m.captured(1) == QLatin1String("d") && !entry.name.endsWith(QLatin1Char('/')))
            entry.name += QLatin1Char('/');
        entry.uncompressedSize = m.captured(2).toULongLong();
        entries.push_back(entry);
    }
    return entries;
}

namespace {

QString FormatLikeZipinfo(const SystemTime& time) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1..12 would index past kMonths, so it gives an empty string instead.
    if (time.month < 1 || time.month > 12)
        return QString();
    // The day is not padded, but hour, minute and second are: March 5 2024 07:04:09 prints "2024
    // Mar 5 07:04:09".
    return QString::asprintf("%04u %s %u %02u:%02u:%02u", time.year, kMonths[time.month - 1], time.day,
                             time.hour, time.minute, time.second);
}

} // namespace

QString FormatLocalLikeZipinfo(FileTime utc) {
    SystemTime local;
    return FileTimeToLocalSystemTime(utc, local) ? FormatLikeZipinfo(local) : QString();
}

QString ZipinfoModified(const ListedEntry& listed) {
    // The UT time takes precedence whenever there is one, the same choice
    // FormatLikeZipinfoModified makes.
    return listed.utcTime.isEmpty() ? listed.dosTime : listed.utcTime;
}

QString FormatLikeZipinfoModified(const ListedEntry& listed, FileTime utc) {
    // Without an extended timestamp the DOS time is compared, so the file time is shown in local
    // time. With one, the same file time is shown in UTC, so the two strings compare directly.
    if (listed.utcTime.isEmpty())
        return FormatLocalLikeZipinfo(utc);
    SystemTime time;
    return FileTimeToUtcSystemTime(utc, time) ? FormatLikeZipinfo(time) : QString();
}

QByteArray ReadEntry(ZipReader& reader, const ZipEntryInfo& entry, uint32_t pieceSize, int* readCode,
                     int* closeCode) {
    QByteArray data;
    *readCode = reader.OpenEntry(entry);
    *closeCode = 0;
    // If the entry did not open, closeCode stays 0 and CloseEntry is never called.
    if (*readCode != 0)
        return data;
    QByteArray piece(static_cast<qsizetype>(pieceSize), Qt::Uninitialized);
    for (;;) {
        const int64_t n = reader.Read(piece.data(), pieceSize);
        // A negative read ends the loop and is kept as readCode, but the entry is still closed
        // below.
        if (n < 0) {
            *readCode = static_cast<int>(n);
            break;
        }
        // A read of zero bytes marks the end of the entry.
        if (n == 0)
            break;
        data.append(piece.constData(), static_cast<qsizetype>(n));
    }
    *closeCode = reader.CloseEntry();
    return data;
}

} // namespace ziptest
