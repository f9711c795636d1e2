// Times the document columns of single large PDF files against pdfinfo reading the same file, or against
// an ordinary PDF of the same size.
//
//   bench_pdf_load [--kind NAME]... [--count N] [--keep]
//
// Writes each kind of tests/documents/pdf/make_pdf_load_fixtures.py (default: all eight; --count
// overrides each kind's size) into a folder of its own, then runs, best of three each, "ambrelon -l
// FOLDER OUT.csv" with the document columns and its peer, and prints for each kind both times, both peak
// memories and the ratio of the times. The peer is "pdfinfo FILE", or for the chains of sections the
// same listing of a folder holding an ordinary PDF of the same size ("ordinary" of the script).

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Kind {
    const char* name;
    bool againstOrdinary; // else against pdfinfo
};

const Kind kKinds[] = {{"shared_objstm", false}, {"many_objstm", false},     {"reverse_refs", false},
                       {"big_table", false},     {"catalog_no_pages", true}, {"catalog_xmp_no_pages", true},
                       {"section_chain", true},  {"section_zigzag", true}};

// CSV, file rows only: name and the document columns (title, subject, author, keywords, comments,
// company, last author, created, last saved, pages, application).
const std::vector<std::string> kListingSettings = {
    "-c", "1414=1", "-c", "1389=1", "-c", "1391=0", "-c", "1215=0", "-c", "1220=0", "-c", "1402=0",
    "-c", "1514=0", "-c", "1228=1", "-c", "1231=1", "-c", "1227=1", "-c", "1232=1", "-c", "1268=1",
    "-c", "1593=1", "-c", "1270=1", "-c", "1273=1", "-c", "1274=1", "-c", "1230=1", "-c", "1277=1"};

const Kind* FindKind(const std::string& name) {
    for (const Kind& kind : kKinds)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

// Writes the script's kind into file; false (and why on standard error) when that fails.
bool MakePdf(const std::string& kind, const std::string& file, long count) {
    std::vector<std::string> make = {
        "/usr/bin/python3", AM_SOURCE_DIR "/tests/documents/pdf/make_pdf_load_fixtures.py", kind, file};
    if (count > 0)
        make.push_back(std::to_string(count));
    std::printf("Making %s ...\n", file.c_str());
    std::fflush(stdout);
    if (RunProgram(make, "/dev/null").status == 0)
        return true;
    std::fprintf(stderr, "making %s failed\n", file.c_str());
    return false;
}

// The listing of folder with the document columns, best of three.
bool ListDocuments(const std::string& program, const std::string& folder, const std::string& csv,
                   RunResult& result) {
    return BestOfThreeOrReport("ambrelon", Concat({program, "-l", folder, csv}, kListingSettings),
                               "/dev/null", result);
}

int Usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s [--kind NAME]... [--count N] [--keep]\n", argv0);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const Kind*> kinds;
    long count = 0;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            kinds.push_back(FindKind(argv[++i]));
            if (!kinds.back()) {
                std::fprintf(stderr, "unknown kind %s\n", argv[i]);
                return Usage(argv[0]);
            }
        } else if (!std::strcmp(argv[i], "--count") && i + 1 < argc) {
            count = std::atol(argv[++i]);
            if (count < 1)
                return Usage(argv[0]);
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else {
            return Usage(argv[0]);
        }
    }
    if (kinds.empty())
        for (const Kind& kind : kKinds)
            kinds.push_back(&kind);

    const std::string work = MakeWorkFolder();
    UseHeadlessProgram(work);
    const std::string program = ProgramPath(argv[0]);
    for (const Kind* kind : kinds) {
        const std::string name = kind->name;
        const std::string folder = work + "/" + name;
        mkdir(folder.c_str(), 0755);
        const std::string file = folder + "/" + name + ".pdf";
        if (!MakePdf(name, file, count))
            return 1;
        RunResult a;
        if (!ListDocuments(program, folder, work + "/" + name + ".csv", a))
            return 1;
        std::printf("%s:\n", name.c_str());
        std::printf("  ambrelon CSV listing with document columns: %.3f s, %ld KiB peak (best of 3)\n",
                    a.seconds, a.maxRssKb);
        if (kind->againstOrdinary) {
            struct stat made {};
            if (stat(file.c_str(), &made) != 0) {
                std::perror(file.c_str());
                return 1;
            }
            const std::string ordinary = folder + "-ordinary";
            mkdir(ordinary.c_str(), 0755);
            RunResult o;
            if (!MakePdf("ordinary", ordinary + "/ordinary.pdf", static_cast<long>(made.st_size)) ||
                !ListDocuments(program, ordinary, work + "/" + name + "-ordinary.csv", o))
                return 1;
            std::printf("  the same of an ordinary PDF of %lld bytes: %.3f s, %ld KiB peak (best of 3)\n",
                        static_cast<long long>(made.st_size), o.seconds, o.maxRssKb);
            std::printf("  ratio to the ordinary PDF:                  %.3f\n", Ratio(a.seconds, o.seconds));
        } else {
            RunResult p;
            if (!BestOfThreeOrReport("pdfinfo", {"/usr/bin/pdfinfo", file}, work + "/" + name + ".pdfinfo",
                                     p))
                return 1;
            std::printf("  pdfinfo:                                    %.3f s, %ld KiB peak (best of 3)\n",
                        p.seconds, p.maxRssKb);
            std::printf("  ratio ambrelon/pdfinfo:                     %.3f\n", Ratio(a.seconds, p.seconds));
        }
        std::fflush(stdout);
    }
    RemoveOrKeep(work, keep);
    return 0;
}
