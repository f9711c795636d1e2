/*
 * Runs rhash and Python's hashlib as external oracles over files and parses each tool's output
 * into a map from path to eight lower-case hex digests, in the digest kinds' order. Both tools
 * print one tab-separated line per file, which ParseLines turns into map entries. The same code
 * also gives the hash tests seeded random bytes, file writing and hex formatting.
 */
#include "tests/documents/hash_oracle_helpers.h"

#include <QFile>
#include <QProcess>
#include <random>
#include <stdexcept>

namespace {

// Waits up to 120 seconds. It throws with the tool's stderr on timeout, crash or nonzero exit, and
// otherwise returns stdout.
QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(
            ("tool failed: " + program + " " + process.readAllStandardError()).toStdString());
    return process.readAllStandardOutput();
}

// Lines of "path<TAB>hex hex ..." into a map.
std::map<QString, HexDigests> ParseLines(const QByteArray& output) {
    std::map<QString, HexDigests> result;
    for (const QByteArray& line : output.split('\n')) {
        // Lines without a tab, such as the empty one after the final newline, are skipped.
        const int tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QList<QByteArray> fields = line.mid(tab + 1).split(' ');
        HexDigests digests;
        // Fields the line lacks stay empty strings, and extra fields are ignored.
        for (int i = 0; i < DIGEST_COUNT && i < fields.size(); ++i)
            digests[static_cast<size_t>(i)] = fields[i].trimmed().toLower().toStdString();
        result[QString::fromUtf8(line.left(tab))] = digests;
    }
    return result;
}

} // namespace

std::map<QString, HexDigests> RhashDigests(const QStringList& files) {
    // Prints the path, a tab and eight space-separated digests in the kinds' order. The escaped
    // newline is passed through for rhash itself to expand.
    QStringList args = {"-p", "%p\t%c %m %h %{sha-256} %{sha-512} %{sha3-256} %{sha3-512} %w\\n"};
    args += files;
    return ParseLines(RunTool("rhash", args));
}

std::map<QString, HexDigests> PythonDigests(const QStringList& files) {
    // The script asks hashlib for no Whirlpool and appends an empty field in that slot. zlib.crc32
    // is formatted as 8 hex digits to match rhash.
    static const char* script = R"(
import hashlib, sys, zlib
for p in sys.argv[1:]:
    d = open(p, 'rb').read()
    h = [format(zlib.crc32(d), '08x')] + [hashlib.new(a, d).hexdigest()
         for a in ('md5', 'sha1', 'sha256', 'sha512', 'sha3_256', 'sha3_512')] + ['']
    print(p + '\t' + ' '.join(h))
)";
    QStringList args = {"-c", script};
    args += files;
    return ParseLines(RunTool(PythonProgram(), args));
}

QString PythonProgram() {
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(n);
    // Keeps the top 8 bits of each 32-bit mt19937 output, so the same size and seed always give
    // the same bytes.
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(gen() >> 24);
    return bytes;
}

void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Each byte becomes two lower-case digits, high nibble first, so 0x9E gives "9e". An empty digest
// gives an empty string.
std::string Hex(const QByteArray& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (char c : digest) {
        const auto b = static_cast<uint8_t>(c);
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}
