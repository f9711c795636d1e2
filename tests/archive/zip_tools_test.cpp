#include "archive/ZipReader.h"
#include "tests/support/zip_test_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace ziptest;

namespace {

// One entry as a tool or our reader sees it, times in UTC as zipinfo -T shows them (YYYYMMDD.HHMMSS);
// a time the row's tools do not show is left empty on both sides.
struct SeenEntry {
    bool folder = false;
    uint64_t size = 0;
    QString modified;
    QString accessed;
    QString created;

    bool operator==(const SeenEntry& other) const {
        return folder == other.folder && size == other.size && modified == other.modified &&
               accessed == other.accessed && created == other.created;
    }
};

// Entries by name, a folder's without its trailing '/'.
using SeenArchive = std::map<QString, SeenEntry>;

void PrintTo(const SeenEntry& e, std::ostream* os) {
    *os << (e.folder ? "folder " : "file ") << e.size << " m=" << e.modified.toStdString()
        << " a=" << e.accessed.toStdString() << " c=" << e.created.toStdString();
}

QString UtcText(FileTime time) {
    SystemTime utc;
    if (!FileTimeToUtcSystemTime(time, utc))
        return QStringLiteral("?");
    return QString::asprintf("%04u%02u%02u.%02u%02u%02u", utc.year, utc.month, utc.day, utc.hour, utc.minute,
                             utc.second);
}

// A program run under the time zone TZ=zone, in workDir (the current folder when empty); the test fails
// when it cannot run or ends with an error.
QByteArray RunInZone(const char* zone, const QString& workDir, const QStringList& command) {
    int code = -1;
    const QByteArray out =
        RunProgram(QStringLiteral("env"), QStringList{QStringLiteral("TZ=") + QLatin1String(zone)} + command,
                   workDir, &code);
    EXPECT_EQ(code, 0) << command.join(QLatin1Char(' ')).toStdString();
    return out;
}

// Who names the entries: bsdtar reads '\' as a folder separator (whatever the host system), zipinfo (as
// unzip extracts them on a Unix-made archive) keeps every name as stored.
enum class NameTool { kZipinfo, kBsdtar };
// Who gives the times: zipinfo -T the modification time (UT field, else the DOS date and time); unzip
// also the access time it gives the files it extracts; 7z the three NTFS times.
enum class TimeTool { kZipinfo, kUnzip, k7z };

struct NamedEntry {
    QString name;
    bool folder = false;
    uint64_t size = 0;
};

NamedEntry Named(QString name, bool folder, uint64_t size) {
    NamedEntry entry;
    entry.folder = folder || name.endsWith(QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    entry.name = name;
    entry.size = size;
    return entry;
}

// zipinfo -T: "-rw-r--r--  3.0 unx  3 tx stor 20240305.233007 name", in the order of the central directory.
std::vector<std::pair<NamedEntry, QString>> ZipinfoShort(const QString& archive) {
    static const QRegularExpression line(
        QStringLiteral(R"(^(\S)\S*\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\S+\s+(\d{8}\.\d{6}) (.*)$)"));
    std::vector<std::pair<NamedEntry, QString>> entries;
    const QString out = QString::fromUtf8(
        RunInZone("UTC", QString(), {QStringLiteral("zipinfo"), QStringLiteral("-T"), archive}));
    for (const QString& text : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            entries.emplace_back(
                Named(m.captured(4), m.captured(1) == QLatin1String("d"), m.captured(2).toULongLong()),
                m.captured(3));
    }
    return entries;
}

// 7z l -slt: the Modified, Accessed and Created lines of each entry, in the order of the archive.
std::vector<SeenEntry> SevenZipTimes(const QString& archive) {
    std::vector<SeenEntry> entries;
    const QString out = QString::fromUtf8(RunInZone(
        "UTC", QString(), {QStringLiteral("7z"), QStringLiteral("l"), QStringLiteral("-slt"), archive}));
    const auto asZipinfo = [](const QString& value) {
        // "2024-07-01 06:15:00.0000000" -> "20240701.061500"
        return value.left(19)
            .remove(QLatin1Char('-'))
            .remove(QLatin1Char(':'))
            .replace(QLatin1Char(' '), QLatin1Char('.'));
    };
    bool inEntries = false;
    for (const QString& text : out.split(QLatin1Char('\n'))) {
        if (text.startsWith(QLatin1String("----------")))
            inEntries = true;
        if (!inEntries)
            continue;
        const QString value = text.section(QLatin1String(" = "), 1);
        if (text.startsWith(QLatin1String("Path = ")))
            entries.emplace_back();
        else if (entries.empty())
            continue;
        else if (text.startsWith(QLatin1String("Modified = ")))
            entries.back().modified = asZipinfo(value);
        else if (text.startsWith(QLatin1String("Accessed = ")))
            entries.back().accessed = asZipinfo(value);
        else if (text.startsWith(QLatin1String("Created = ")))
            entries.back().created = asZipinfo(value);
    }
    return entries;
}

// The access times unzip gives what it extracts, by entry name. Each is looked at by its path, never by
// reading its folder, which would set a folder's access time anew (relatime: unzip set it before its ctime).
std::map<QString, QString> UnzipAccessTimes(const QString& archive, const QString& into,
                                            const std::vector<NamedEntry>& names) {
    RunInZone("UTC", QString(),
              {QStringLiteral("unzip"), QStringLiteral("-q"), archive, QStringLiteral("-d"), into});
    std::map<QString, QString> times;
    for (const NamedEntry& entry : names) {
        const QDateTime accessed = QFileInfo(into + u'/' + entry.name).fileTime(QFileDevice::FileAccessTime);
        times[entry.name] = accessed.toUTC().toString(QStringLiteral("yyyyMMdd.HHmmss"));
    }
    return times;
}

// What the row's tools read in the archive.
SeenArchive ToolsRead(const QString& archive, NameTool nameTool, TimeTool timeTool, const QString& scratch) {
    const std::vector<std::pair<NamedEntry, QString>> zipinfo = ZipinfoShort(archive);
    std::vector<NamedEntry> names;
    if (nameTool == NameTool::kBsdtar) {
        for (const ListedEntry& listed : BsdtarVerbose(archive))
            names.push_back(Named(listed.name, false, listed.uncompressedSize));
    } else {
        for (const auto& [entry, modified] : zipinfo)
            names.push_back(entry);
    }
    std::vector<SeenEntry> times;
    if (timeTool == TimeTool::k7z) {
        times = SevenZipTimes(archive);
    } else {
        for (const auto& [entry, modified] : zipinfo) {
            SeenEntry seen;
            seen.modified = modified;
            times.push_back(seen);
        }
    }
    EXPECT_EQ(names.size(), zipinfo.size());
    EXPECT_EQ(times.size(), zipinfo.size());
    std::map<QString, QString> accessed;
    if (timeTool == TimeTool::kUnzip)
        accessed = UnzipAccessTimes(archive, scratch, names);
    SeenArchive seen;
    for (size_t i = 0; i < names.size() && i < times.size(); ++i) {
        SeenEntry entry = times[i];
        entry.folder = names[i].folder;
        entry.size = names[i].size;
        if (timeTool == TimeTool::kUnzip)
            entry.accessed = accessed[names[i].name];
        seen[names[i].name] = entry;
    }
    return seen;
}

// What our reader lists, with the times the row's tools show.
SeenArchive OurReading(const QString& archive, TimeTool timeTool) {
    ZipReader reader;
    EXPECT_TRUE(reader.Open(archive));
    SeenArchive seen;
    for (const auto& [name, info] : reader.Entries()) {
        SeenEntry entry;
        entry.folder = name.endsWith(QLatin1Char('/')) || (info.externalAttributes & 0x10) != 0;
        entry.size = info.uncompressedSize;
        entry.modified = UtcText(info.lastWriteTime);
        if (timeTool != TimeTool::kZipinfo)
            entry.accessed = UtcText(info.lastAccessTime);
        if (timeTool == TimeTool::k7z)
            entry.created = UtcText(info.creationTime);
        seen[name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name] = entry;
    }
    return seen;
}

// Entries of the made archives. Info-ZIP: a tree whose paths end in '/' for folders, every time set in
// UTC with touch. Python: make_zip.py's entries (JSON).
struct Row {
    const char* label;
    const char* makerZone; // TZ of the program that makes the archive: its DOS times are local there
    bool infoZip;
    const char* entries;  // Info-ZIP: paths separated by '|'; python: JSON
    const char* modified; // Info-ZIP: every path's modification time
    const char* accessed; // Info-ZIP: the files' access time
    NameTool names;
    TimeTool times;
};

const Row kRows[] = {
    // UTC+14: the DOS time is the next day's afternoon.
    {"info-zip east of UTC", "Pacific/Kiritimati", true, "d/|d/sub/|d/a.txt|d/sub/b.bin",
     "2024-03-05 23:30:07 UTC", "2024-02-01 10:00:01 UTC", NameTool::kZipinfo, TimeTool::kUnzip},
    // UTC-7 in summer: the DOS time is the evening before; a backslash is part of a Unix name.
    {"info-zip west of UTC", "America/Los_Angeles", true, "w/|w/back\\slash.txt", "2024-07-01 06:15:00 UTC",
     "2024-07-02 00:00:00 UTC", NameTool::kZipinfo, TimeTool::kUnzip},
    // Unix seconds past 2038 fill the sign bit; before 1970 they are not taken, the DOS date is 1980.
    {"info-zip after 2038", "Pacific/Kiritimati", true, "late.txt", "2040-01-01 00:30:00 UTC",
     "2040-01-01 00:30:00 UTC", NameTool::kZipinfo, TimeTool::kUnzip},
    {"info-zip before 1970", "UTC", true, "early.txt", "1969-12-31 23:00:00 UTC", "1969-12-31 23:00:00 UTC",
     NameTool::kZipinfo, TimeTool::kUnzip},
    {"ms-dos names with backslashes", "UTC", false,
     R"([{"name": "arc\\test", "text": "test", "host": 0},
         {"name": "arc\\sub\\x.txt", "text": "deeper", "host": 0},
         {"name": "arc\\empty\\", "text": "", "host": 0},
         {"name": "top.txt", "text": "top", "host": 0}])",
     nullptr, nullptr, NameTool::kBsdtar, TimeTool::kZipinfo},
    {"vfat names with backslashes", "UTC", false, R"([{"name": "v\\a.txt", "text": "vfat", "host": 14}])",
     nullptr, nullptr, NameTool::kBsdtar, TimeTool::kZipinfo},
    // A Windows tool at UTC-7: NTFS times in UTC, the DOS time local, just before midnight.
    {"ntfs times and backslashes", "America/Los_Angeles", false,
     R"([{"name": "win\\doc.txt", "text": "document", "host": 11, "ntfs": true,
          "date_time": [2024, 6, 30, 23, 15, 0]},
         {"name": "win\\sub\\", "text": "", "host": 11, "ntfs": true, "date_time": [2024, 1, 1, 0, 0, 2]}])",
     nullptr, nullptr, NameTool::kBsdtar, TimeTool::k7z},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.label;
}

// The DOS times of archives without UTC times are read as local time: here UTC, as the tools run.
class ZipToolsTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const char* old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        m_oldZone = old ? old : "";
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadZone)
            setenv("TZ", m_oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Makes the row's archive and returns its path.
    QString Make(const Row& row) {
        const QString archive = m_dir.filePath(QStringLiteral("made.zip"));
        if (!row.infoZip) {
            RunInZone(row.makerZone, QString(),
                      {QStringLiteral("python3"), QStringLiteral(AM_SOURCE_DIR "/tests/tools/make_zip.py"),
                       archive, QString::fromUtf8(row.entries)});
            return archive;
        }
        const QString tree = m_dir.filePath(QStringLiteral("tree"));
        QDir().mkpath(tree);
        const QStringList paths = QString::fromUtf8(row.entries).split(QLatin1Char('|'));
        QStringList files;
        for (const QString& path : paths) {
            if (path.endsWith(QLatin1Char('/'))) {
                QDir(tree).mkpath(path);
            } else {
                WriteFile(tree + QLatin1Char('/') + path, path.toUtf8());
                files << path;
            }
        }
        // Access times first: setting the folders' times last keeps them as set.
        RunInZone("UTC", tree,
                  QStringList{QStringLiteral("touch"), QStringLiteral("-a"), QStringLiteral("-d"),
                              QLatin1String(row.accessed)} +
                      files);
        RunInZone("UTC", tree,
                  QStringList{QStringLiteral("touch"), QStringLiteral("-m"), QStringLiteral("-d"),
                              QLatin1String(row.modified)} +
                      paths);
        RunInZone(row.makerZone, tree,
                  {QStringLiteral("zip"), QStringLiteral("-q"), QStringLiteral("-r"), archive,
                   QStringLiteral(".")});
        return archive;
    }

    QTemporaryDir m_dir;
    bool m_hadZone = false;
    std::string m_oldZone;
};

// Names, folders, sizes and times of archives made by their own tools, as the tools that read them see them.
TEST_P(ZipToolsTest, EntriesReadAsTheirToolsReadThem) {
    const Row& row = GetParam();
    const QString archive = Make(row);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const SeenArchive expected =
        ToolsRead(archive, row.names, row.times, m_dir.filePath(QStringLiteral("out")));
    ASSERT_FALSE(expected.empty());
    const SeenArchive ours = OurReading(archive, row.times);
    QStringList expectedNames;
    for (const auto& [name, entry] : expected)
        expectedNames << name;
    QStringList ourNames;
    for (const auto& [name, entry] : ours)
        ourNames << name;
    EXPECT_EQ(ourNames.join(QLatin1Char('|')).toStdString(),
              expectedNames.join(QLatin1Char('|')).toStdString());
    for (const auto& [name, entry] : expected) {
        const auto it = ours.find(name);
        if (it != ours.end()) {
            EXPECT_EQ(it->second, entry) << name.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Made, ZipToolsTest, ::testing::ValuesIn(kRows), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.label);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return name.toStdString();
});

} // namespace

namespace {

// A name as its shape: each byte of a folder or file name an 'x', each separator a '/'.
QByteArray Shape(const QByteArray& bytes) {
    QByteArray shape = bytes;
    for (char& c : shape) {
        if (c != '/')
            c = 'x';
    }
    return shape;
}

// bsdtar -tf's names as bytes: it writes a backslash as "\\" and a byte it cannot show as "\ooo".
QByteArray UnescapeBsdtar(const QByteArray& line) {
    QByteArray bytes;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (line[i] == '\\' && i + 3 < line.size()) {
            bytes += static_cast<char>(line.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            bytes += line[i];
        }
    }
    return bytes;
}

QList<QByteArray> SortedShapes(QList<QByteArray> names) {
    for (QByteArray& name : names)
        name = Shape(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Names whose backslashes unzip (on extracting) and bsdtar read as separators or as characters. unzip takes
// them as separators in names from MS-DOS hosts without a '/'; bsdtar in names without a '/' that it can
// decode, whatever the host.
struct BackslashRow {
    const char* label;
    const char* entries; // make_zip.py's JSON
    bool unzip;          // unzip and bsdtar each compared where they read the name as we do
    bool bsdtar;
};

const BackslashRow kBackslashRows[] = {
    {"ms-dos backslashes only", R"([{"name_hex": "6469725c7375625c612e747874", "host": 0, "text": "a"}])",
     true, true},
    {"ms-dos slash and backslash", R"([{"name_hex": "6469722f7375625c612e747874", "host": 0, "text": "a"}])",
     true, true},
    {"ms-dos utf-8 flagged", R"([{"name_hex": "64c3a95c612e747874", "utf8": true, "host": 0, "text": "a"}])",
     true, true},
    // Shift-JIS folder names whose second byte is 0x5C, as a Japanese Windows tool writes them.
    {"ntfs shift-jis under a folder",
     R"([{"name_hex": "955c82be82e62f88ea9797955c2e747874", "host": 11, "text": "Hello"},
         {"name_hex": "955c82be82e62f8abf8e9a2e747874", "host": 11, "text": "kanji"}])",
     true, true},
    // Without a '/', unzip cuts it at 0x5C; bsdtar cannot decode it in a UTF-8 locale and keeps it.
    {"ms-dos shift-jis without a folder", R"([{"name_hex": "955c835c2e747874", "host": 0, "text": "a"}])",
     true, false},
};

void PrintTo(const BackslashRow& row, std::ostream* os) {
    *os << row.label;
}

class ZipBackslashTest : public ::testing::TestWithParam<BackslashRow> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(ZipBackslashTest, SeparatorsAsTheToolsRead) {
    const BackslashRow& row = GetParam();
    ASSERT_TRUE(m_dir.isValid());
    const QString archive = m_dir.filePath(QStringLiteral("names.zip"));
    int made = -1;
    RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral(AM_SOURCE_DIR "/tests/tools/make_zip.py"), archive, QString::fromUtf8(row.entries)},
        QString(), &made);
    ASSERT_EQ(made, 0);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    const bool utf8 = QByteArray(row.entries).contains("\"utf8\"");
    QList<QByteArray> ours;
    for (const auto& [name, info] : reader.Entries()) {
        // A name not flagged UTF-8 is read as code page 437, one character a byte: its Latin-1 form has
        // the stored name's length and separators.
        ours << (utf8 ? name.toUtf8() : name.toLatin1());
    }
    ours = SortedShapes(ours);
    if (row.unzip) {
        const QString into = m_dir.filePath(QStringLiteral("out"));
        int code = -1;
        RunProgram(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), into},
                   QString(), &code);
        EXPECT_TRUE(code == 0 || code == 1) << code; // 1: a warning that backslashes were taken as separators
        const QByteArray found =
            RunProgram(QStringLiteral("find"),
                       {QStringLiteral("."), QStringLiteral("-type"), QStringLiteral("f"),
                        QStringLiteral("-printf"), QStringLiteral("%P\\0")},
                       into, &code);
        // QTemporaryDir cannot remove names that are not UTF-8.
        RunProgram(QStringLiteral("rm"), {QStringLiteral("-rf"), into}, QString(), &code);
        QList<QByteArray> extracted = found.split('\0');
        extracted.removeAll(QByteArray());
        EXPECT_EQ(ours, SortedShapes(extracted)) << "unzip";
    }
    if (row.bsdtar) {
        int code = -1;
        const QByteArray out =
            RunProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}, QString(), &code);
        EXPECT_EQ(code, 0);
        QList<QByteArray> listed;
        for (const QByteArray& line : out.split('\n')) {
            if (!line.isEmpty())
                listed << UnescapeBsdtar(line);
        }
        EXPECT_EQ(ours, SortedShapes(listed)) << "bsdtar";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ZipBackslashTest, ::testing::ValuesIn(kBackslashRows), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.label);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return name.toStdString();
});

} // namespace
