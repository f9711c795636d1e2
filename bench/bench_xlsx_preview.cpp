// Times the preview's sheet reader on workbooks shaped to cost an XML reader more than their size, next to
// an ordinary workbook of the same file size, each read in a process of its own (its peak memory from
// wait4).
//
//   bench_xlsx_preview [--quick] [--keep]
//
// Shapes, each at three sizes (--quick: the two smaller): attributes on one element, nesting that declares
// a namespace at each level, a sheet of blanks, a row of empty cells, a document type inside the root
// citing a 4,000-character entity, the same through UTF-7. The ordinary workbook holds rows of a file
// listing (name, folder, size, date) up to the shaped workbook's size. Prints for each the file sizes,
// times, peaks, their ratios and what the reader made of the shaped one.

#include "BenchTools.h"
#include "app/window/preview/XlsxSheetReader.h"
#include "archive/ZipWriter.h"
#include "model/Globals.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kNs[] = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Writes a part in pieces.
using PartWriter = std::function<bool(const std::function<bool(const std::string&)>& write)>;

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

// An archive holding its content types, stored: the writer appends to an archive.
std::string ContentTypes() {
    const std::string name = "[Content_Types].xml";
    const std::string data =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"xml\" "
        "ContentType=\"application/xml\"/></Types>";
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    std::string out;
    const auto common = [&] {
        Put(out, 20, 2);       // version needed
        Put(out, 0, 2);        // flags
        Put(out, 0, 2);        // stored
        Put(out, 0x210000, 4); // 1980-01-01 00:00
        Put(out, crc, 4);
        Put(out, uint32_t(data.size()), 4);
        Put(out, uint32_t(data.size()), 4);
        Put(out, uint32_t(name.size()), 2);
        Put(out, 0, 2); // extra field
    };
    Put(out, 0x04034b50, 4);
    common();
    out += name + data;
    const uint32_t central = uint32_t(out.size());
    Put(out, 0x02014b50, 4);
    Put(out, 20, 2); // version made by
    common();
    Put(out, 0, 2); // comment
    Put(out, 0, 2); // disk
    Put(out, 0, 2); // internal attributes
    Put(out, 0, 4); // external attributes
    Put(out, 0, 4); // local header offset
    out += name;
    const uint32_t centralSize = uint32_t(out.size()) - central;
    Put(out, 0x06054b50, 4);
    Put(out, 0, 4); // disks
    Put(out, 1, 2);
    Put(out, 1, 2);
    Put(out, centralSize, 4);
    Put(out, central, 4);
    Put(out, 0, 2);
    return out;
}

// A workbook of one sheet at path, its sheet part written by sheet.
bool WriteWorkbook(const std::string& path, const PartWriter& sheet) {
    static const std::string start = ContentTypes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(start.data(), 1, start.size(), f) != start.size() || std::fclose(f) != 0)
        return false;
    ZipWriter zip;
    const size_t slash = path.rfind('/');
    if (!zip.OpenAppend(QString::fromStdString(path.substr(0, slash)),
                        QString::fromStdString(path.substr(slash + 1))))
        return false;
    const auto write = [&zip](const std::string& text) {
        return zip.WriteUtf8(text.data(), text.size()) == 0;
    };
    const std::string workbook = std::string("<workbook ") + kNs +
                                 " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>";
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                             "relationships\"><Relationship Id=\"rId1\" Type=\"worksheet\" "
                             "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    return zip.AddEntry(QStringLiteral("xl/workbook.xml"), {}, QString()) == 0 && write(workbook) &&
           zip.AddEntry(QStringLiteral("xl/_rels/workbook.xml.rels"), {}, QString()) == 0 && write(rels) &&
           zip.AddEntry(QStringLiteral("xl/worksheets/sheet1.xml"), {}, QString()) == 0 && sheet(write) &&
           zip.Close(QString()) == 0;
}

// Writes text count times, in pieces of about a megabyte.
bool Repeat(const std::function<bool(const std::string&)>& write, const std::string& text, long count) {
    const long perPiece = std::max(1L, long((1 << 20) / std::max<size_t>(text.size(), 1)));
    std::string piece;
    for (long i = 0; i < perPiece; ++i)
        piece += text;
    for (long done = 0; done < count; done += perPiece) {
        if (!write(done + perPiece <= count ? piece : piece.substr(0, (count - done) * text.size())))
            return false;
    }
    return true;
}

const std::string kHead =
    std::string("<worksheet ") + kNs +
    "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>shown</t></is></c></row>";
const std::string kTail = "</sheetData></worksheet>";

struct Shape {
    const char* name;
    std::vector<long> sizes;
    std::function<PartWriter(long)> sheet;
};

std::vector<Shape> Shapes() {
    return {
        {"attributes",
         {12500, 50000, 200000},
         [](long n) {
             return [n](const auto& write) {
                 std::string text = "<worksheet";
                 for (long i = 0; i < n; ++i)
                     text += " a" + std::to_string(i) + "=\"1\"";
                 return write(text + "/>");
             };
         }},
        {"namespace nesting",
         {25000, 100000, 400000},
         [](long n) {
             return [n](const auto& write) {
                 std::string text;
                 for (long i = 0; i < n; ++i)
                     text += "<a xmlns:p" + std::to_string(i) + "=\"u\">";
                 return write(text) && Repeat(write, "</a>", n);
             };
         }},
        {"blanks (MiB)",
         {16, 128, 500},
         [](long n) {
             return [n](const auto& write) {
                 return write(kHead) && Repeat(write, " ", n << 20) && write(kTail);
             };
         }},
        {"empty cells",
         {1000000, 10000000, 47000000},
         [](long n) {
             return [n](const auto& write) {
                 return write(kHead + "<row r=\"2\">") && Repeat(write, "<c/>", n) && write("</row>" + kTail);
             };
         }},
        {"doctype in root",
         {10000, 100000, 1000000},
         [](long n) {
             return [n](const auto& write) {
                 return write("<worksheet><!DOCTYPE x [<!ENTITY e \"" + std::string(4000, 'X') +
                              "\">]><sheetData><row><c t=\"inlineStr\"><is><t>") &&
                        Repeat(write, "&e;", n) && write("</t></is></c></row></sheetData></worksheet>");
             };
         }},
        {"UTF-7 entity",
         {10000, 100000, 200000},
         [](long n) {
             return [n](const auto& write) {
                 return write("<?xml version=\"1.0\" encoding=\"UTF-7\"?><worksheet>+ADw-!DOCTYPE x "
                              "+AFs-+ADw-!ENTITY "
                              "e +ACI-" +
                              std::string(4000, 'X') + "+ACI-+AD4-+AF0-+AD4-+ADw-a+AD4-") &&
                        Repeat(write, "+ACY-e+ADs-", n) && write("+ADw-/a+AD4-</worksheet>");
             };
         }},
    };
}

// An ordinary sheet of rows rows: a file listing's name, folder, size and date.
PartWriter OrdinarySheet(long rows) {
    return [rows](const auto& write) {
        if (!write(std::string("<worksheet ") + kNs + "><sheetData>"))
            return false;
        std::string piece;
        unsigned seed = 12345;
        for (long r = 1; r <= rows; ++r) {
            seed = seed * 1103515245u + 12345u;
            const std::string row = std::to_string(r);
            piece += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>file" +
                     std::to_string(seed % 100000) + ".dat</t></is></c><c r=\"B" + row +
                     "\" t=\"inlineStr\"><is><t>/home/user/folder" + std::to_string(seed % 97) +
                     "</t></is></c><c r=\"C" + row + "\"><v>" + std::to_string(seed % 4096) +
                     "</v></c><c r=\"D" + row + "\" s=\"0\"><v>" + std::to_string(40000 + seed % 5000) + "." +
                     std::to_string(seed % 1000) + "</v></c></row>";
            if (piece.size() > (1 << 20)) {
                if (!write(piece))
                    return false;
                piece.clear();
            }
        }
        return write(piece) && write("</sheetData></worksheet>");
    };
}

long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// An ordinary workbook at path of about size bytes.
bool WriteOrdinary(const std::string& path, long size) {
    const long probeRows = 20000;
    if (!WriteWorkbook(path, OrdinarySheet(probeRows)))
        return false;
    const double perRow = double(FileSize(path)) / probeRows;
    return WriteWorkbook(path, OrdinarySheet(std::max(1L, long(size / perRow))));
}

// Reads the workbook in this process: what the reader made of it on standard output.
int ReadOne(const char* path) {
    Globals().InitTextTableAndColumns();
    CAmXlsxSheetReader reader;
    QString error;
    if (reader.Read(QString::fromLocal8Bit(path), &error))
        std::printf("read %zu cells\n", reader.Cells().size());
    else
        std::printf("refused: %s\n", error.toUtf8().constData());
    return 0;
}

std::string FirstLine(const std::string& path) {
    std::string line;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, f))
            line = buffer;
        std::fclose(f);
    }
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line.size() > 70 ? line.substr(0, 67) + "..." : line;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--read"))
        return ReadOne(argv[2]);
    bool quick = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--keep]\n", argv[0]);
            return 2;
        }
    }
    const std::string work = MakeWorkFolder();
    const std::string self = "/proc/self/exe";
    char program[4096] = {};
    if (readlink(self.c_str(), program, sizeof program - 1) <= 0) {
        std::perror("readlink");
        return 1;
    }
    std::printf("%-18s %10s %9s %9s %9s | %9s %9s %9s | %7s %7s | %s\n", "shape", "size", "file KB", "time s",
                "peak MiB", "ord. KB", "time s", "peak MiB", "time x", "peak x", "shaped workbook read as");
    for (const Shape& shape : Shapes()) {
        for (size_t k = 0; k < shape.sizes.size() - (quick ? 1 : 0); ++k) {
            const long n = shape.sizes[k];
            const std::string shaped = work + "/shaped.xlsx";
            const std::string ordinary = work + "/ordinary.xlsx";
            if (!WriteWorkbook(shaped, shape.sheet(n)) || !WriteOrdinary(ordinary, FileSize(shaped))) {
                std::fprintf(stderr, "cannot write the workbooks of %s %ld\n", shape.name, n);
                return 1;
            }
            RunResult a;
            RunResult b;
            if (!BestOfThreeOrReport(shape.name, {program, "--read", shaped}, work + "/shaped.txt", a) ||
                !BestOfThreeOrReport("ordinary", {program, "--read", ordinary}, work + "/ordinary.txt", b))
                return 1;
            std::printf("%-18s %10ld %9.1f %9.3f %9.1f | %9.1f %9.3f %9.1f | %7.2f %7.2f | %s\n", shape.name,
                        n, FileSize(shaped) / 1024.0, a.seconds, a.maxRssKb / 1024.0,
                        FileSize(ordinary) / 1024.0, b.seconds, b.maxRssKb / 1024.0,
                        Ratio(a.seconds, b.seconds), Ratio(double(a.maxRssKb), double(b.maxRssKb)),
                        FirstLine(work + "/shaped.txt").c_str());
            std::fflush(stdout);
        }
    }
    RemoveOrKeep(work, keep);
    return 0;
}
