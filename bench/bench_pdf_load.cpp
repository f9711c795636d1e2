// Times the document columns of single large PDF files against pdfinfo reading the same file.
//
//   bench_pdf_load [--kind NAME]... [--count N] [--keep]
//
// Writes each kind of tests/documents/pdf/make_pdf_load_fixtures.py (default: all four; --count
// overrides each kind's size) into a folder of its own, then runs, best of three each, "ambrelon -l
// FOLDER OUT.csv" with the document columns and "pdfinfo FILE", and prints for each kind both times, both
// peak memories and the ratio of the times.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kKinds[] = {"shared_objstm", "many_objstm", "reverse_refs", "big_table"};

// CSV, file rows only: name and the document columns (title, subject, author, keywords, comments,
// company, last author, created, last saved, pages, application).
const std::vector<std::string> kListingSettings = {
    "-c", "1414=1", "-c", "1389=1", "-c", "1391=0", "-c", "1215=0", "-c", "1220=0", "-c", "1402=0",
    "-c", "1514=0", "-c", "1228=1", "-c", "1231=1", "-c", "1227=1", "-c", "1232=1", "-c", "1268=1",
    "-c", "1593=1", "-c", "1270=1", "-c", "1273=1", "-c", "1274=1", "-c", "1230=1", "-c", "1277=1"};

int Usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s [--kind NAME]... [--count N] [--keep]\n", argv0);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> kinds;
    long count = 0;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            kinds.emplace_back(argv[++i]);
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
        kinds.assign(std::begin(kKinds), std::end(kKinds));

    const std::string work = MakeWorkFolder();
    UseHeadlessProgram(work);
    const std::string program = ProgramPath(argv[0]);
    for (const std::string& kind : kinds) {
        const std::string folder = work + "/" + kind;
        mkdir(folder.c_str(), 0755);
        const std::string file = folder + "/" + kind + ".pdf";
        std::vector<std::string> make = {
            "/usr/bin/python3", AM_SOURCE_DIR "/tests/documents/pdf/make_pdf_load_fixtures.py", kind, file};
        if (count > 0)
            make.push_back(std::to_string(count));
        std::printf("Making %s ...\n", file.c_str());
        std::fflush(stdout);
        if (RunProgram(make, "/dev/null").status != 0) {
            std::fprintf(stderr, "making %s failed (an unknown kind?)\n", kind.c_str());
            return 1;
        }
        RunResult a;
        RunResult p;
        if (!BestOfThreeOrReport(
                "ambrelon", Concat({program, "-l", folder, work + "/" + kind + ".csv"}, kListingSettings),
                "/dev/null", a) ||
            !BestOfThreeOrReport("pdfinfo", {"/usr/bin/pdfinfo", file}, work + "/" + kind + ".pdfinfo", p))
            return 1;
        std::printf("%s:\n", kind.c_str());
        std::printf("  ambrelon CSV listing with document columns: %.3f s, %ld KiB peak (best of 3)\n",
                    a.seconds, a.maxRssKb);
        std::printf("  pdfinfo:                                    %.3f s, %ld KiB peak (best of 3)\n",
                    p.seconds, p.maxRssKb);
        std::printf("  ratio ambrelon/pdfinfo:                     %.3f\n", Ratio(a.seconds, p.seconds));
        std::fflush(stdout);
    }
    RemoveOrKeep(work, keep);
    return 0;
}
