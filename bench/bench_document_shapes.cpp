// Times the title column of a listing over packages whose property part has a hostile shape, next to
// ordinary packages whose part has the same size.
//
//   bench_document_shapes [--quick] [--keep]
//
// For each shape and size it makes a DOCX whose docProps/core.xml has that shape, a DOCX whose core.xml
// is an ordinary one of the same size (its description as long as needed) and an ODT whose meta.xml is
// the same, each alone in a folder, and lists each folder with the title column on ("ambrelon -l FOLDER
// OUT.csv -c 1228=1"), best of three. Prints the time and peak memory of each listing (the listing runs
// in a child process) and the ratios of the shaped file to the ordinary DOCX.

#include "BenchTools.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kCoreOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const char* const kMetaOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:meta><dc:title>Title</dc:title>";

struct Shape {
    const char* name;
    std::vector<long> sizes;
    std::string (*make)(long n);
};

std::string ManyAttributes(long n) {
    std::string xml = kCoreOpen;
    for (long i = 0; i < n; ++i)
        xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "><dc:title>Title</dc:title></cp:coreProperties>";
}

std::string ManyEmptyElements(long n) {
    std::string xml = std::string(kCoreOpen) + "><dc:title>Title</dc:title>";
    xml.reserve(xml.size() + size_t(n) * 4 + 32);
    for (long i = 0; i < n; ++i)
        xml += "<e/>";
    return xml + "</cp:coreProperties>";
}

std::string DeepNesting(long n) {
    std::string xml = std::string(kCoreOpen) + "><dc:title>Title</dc:title>";
    for (long i = 0; i < n; ++i)
        xml += "<e>";
    for (long i = 0; i < n; ++i)
        xml += "</e>";
    return xml + "</cp:coreProperties>";
}

// An ordinary part of about size bytes: a title and a long description.
std::string OrdinaryCore(size_t size) {
    std::string xml = std::string(kCoreOpen) + "><dc:title>Title</dc:title><dc:description>";
    const std::string tail = "</dc:description></cp:coreProperties>";
    while (xml.size() + tail.size() < size)
        xml += "The quick brown fox jumps over the lazy dog. ";
    return xml + tail;
}

std::string OrdinaryMeta(size_t size) {
    std::string xml = std::string(kMetaOpen) + "<dc:description>";
    const std::string tail = "</dc:description></office:meta></office:document-meta>";
    while (xml.size() + tail.size() < size)
        xml += "The quick brown fox jumps over the lazy dog. ";
    return xml + tail;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// A package in folder named name holding the part (deflated) beside a content-types or mimetype entry.
bool MakePackage(const std::string& folder, const std::string& name, const std::string& partName,
                 const std::string& part) {
    std::filesystem::create_directories(folder);
    const std::string partFile = folder + "/.part";
    if (!WriteFile(partFile, part))
        return false;
    const char* script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    z.writestr(sys.argv[3], sys.argv[4])\n"
                         "    z.write(sys.argv[5], sys.argv[2])\n";
    const bool odf = partName == "meta.xml";
    const bool made = RunQuietly({"/usr/bin/python3", "-c", script, folder + "/" + name, partName,
                                  odf ? "mimetype" : "[Content_Types].xml",
                                  odf ? "application/vnd.oasis.opendocument.text" : "<Types/>", partFile});
    std::filesystem::remove(partFile);
    return made;
}

struct Measured {
    RunResult run;
    bool ok = false;
};

Measured List(const std::string& program, const std::string& folder, const std::string& work) {
    Measured m;
    m.ok = BestOfThreeOrReport("ambrelon", {program, "-l", folder, work + "/listing.csv", "-c", "1228=1"},
                               "/dev/null", m.run);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    bool keep = false;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else
            return std::fprintf(stderr, "usage: %s [--quick] [--keep]\n", argv[0]), 2;
    }
    const std::vector<Shape> shapes = {
        {"attributes on one element",
         quick ? std::vector<long>{12500} : std::vector<long>{12500, 50000, 200000}, ManyAttributes},
        {"empty elements", quick ? std::vector<long>{100000} : std::vector<long>{100000, 1000000, 10000000},
         ManyEmptyElements},
        {"nesting depth", quick ? std::vector<long>{10000} : std::vector<long>{10000, 100000, 1000000},
         DeepNesting},
    };
    const std::string work = MakeWorkFolder();
    UseHeadlessProgram(work);
    const std::string program = ProgramPath(argv[0]);
    std::printf("%-26s %9s %10s %9s | %9s %8s | %9s %8s | %9s %8s | %6s %6s\n", "shape", "N", "part bytes",
                "file", "time s", "peak MB", "DOCX s", "peak MB", "ODT s", "peak MB", "t/DOCX", "m/DOCX");
    int failures = 0;
    for (const Shape& shape : shapes) {
        for (const long n : shape.sizes) {
            const std::string part = shape.make(n);
            const std::string tag = std::to_string(n);
            const std::string shaped = work + "/shaped" + tag, docx = work + "/docx" + tag,
                              odt = work + "/odt" + tag;
            if (!MakePackage(shaped, "shaped.docx", "docProps/core.xml", part) ||
                !MakePackage(docx, "ordinary.docx", "docProps/core.xml", OrdinaryCore(part.size())) ||
                !MakePackage(odt, "ordinary.odt", "meta.xml", OrdinaryMeta(part.size()))) {
                std::fprintf(stderr, "could not make the packages of %s %ld\n", shape.name, n);
                return 1;
            }
            const Measured s = List(program, shaped, work), d = List(program, docx, work),
                           o = List(program, odt, work);
            if (!s.ok || !d.ok || !o.ok) {
                ++failures;
                continue;
            }
            std::printf("%-26s %9ld %10zu %8.0fK | %9.3f %8.1f | %9.3f %8.1f | %9.3f %8.1f | %6.2f %6.2f\n",
                        shape.name, n, part.size(),
                        double(std::filesystem::file_size(shaped + "/shaped.docx")) / 1024, s.run.seconds,
                        double(s.run.maxRssKb) / 1024, d.run.seconds, double(d.run.maxRssKb) / 1024,
                        o.run.seconds, double(o.run.maxRssKb) / 1024, Ratio(s.run.seconds, d.run.seconds),
                        Ratio(double(s.run.maxRssKb), double(d.run.maxRssKb)));
            std::fflush(stdout);
        }
    }
    RemoveOrKeep(work, keep);
    return failures == 0 ? 0 : 1;
}
