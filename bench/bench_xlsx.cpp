// Times an XLSX listing of a generated tree against the CSV listing of the same tree compressed with
// gzip -6, and compares peak memory for a tree a quarter of the size.
//
//   bench_xlsx [--files N] [--folders M] [--keep]
//
// Builds a tree of N files (default 200,000) spread over M folders (default 2,000), then runs, best of
// three each, "ambrelon -l TREE OUT.xlsx" and "ambrelon -l TREE OUT.csv" followed by "gzip -6" of the
// CSV, with the columns name, folder, size and modification time. Prints the times, their ratio and the
// peak memory of both listings; then the same peaks for a tree of N/4 files in M/4 folders.

#include "BenchTools.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

struct Measured {
    RunResult xlsx;
    RunResult csv;
    RunResult gzip;
    double csvTotal = 0; // best CSV listing plus its compression
};

std::vector<std::string> ListingCommand(const std::string& program, const std::string& tree,
                                        const std::string& output, const char* outputType) {
    // File rows only; Name, Path (its own column), Size, Last write date with the time.
    return {program,  "-l",     tree,     output,   "-c",     outputType, "1388=1", "1720=1", "1389=1",
            "1390=0", "1391=1", "1215=1", "1220=0", "1402=0", "1514=0",   "1441=1", "1236=1"};
}

bool Measure(const std::string& program, const std::string& tree, const std::string& work, Measured& m) {
    const std::string xlsx = work + "/listing.xlsx";
    const std::string csv = work + "/listing.csv";
    m.xlsx = BestOfThree(ListingCommand(program, tree, xlsx, "1713=1"), "/dev/null");
    if (m.xlsx.status != 0) {
        std::fprintf(stderr, "the XLSX listing failed with status %d\n", m.xlsx.status);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const RunResult c = RunProgram(ListingCommand(program, tree, csv, "1414=1"), "/dev/null");
        const RunResult g = RunProgram({"/bin/gzip", "-6", "-c", csv}, csv + ".gz");
        if (c.status != 0 || g.status != 0) {
            std::fprintf(stderr, "the CSV listing or gzip failed (%d, %d)\n", c.status, g.status);
            return false;
        }
        if (i == 0 || c.seconds + g.seconds < m.csvTotal) {
            m.csvTotal = c.seconds + g.seconds;
            m.csv.seconds = c.seconds;
            m.gzip.seconds = g.seconds;
        }
        m.csv.maxRssKb = std::max(m.csv.maxRssKb, c.maxRssKb);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    long files = 200000;
    long folders = 2000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--folders") && i + 1 < argc)
            folders = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--files N] [--folders M] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (files < 4 || folders < 4) {
        std::fprintf(stderr, "files and folders must be at least 4\n");
        return 2;
    }

    const std::string work = MakeWorkFolder();
    const std::string tree = work + "/tree";
    const std::string small = work + "/small";
    mkdir(tree.c_str(), 0755);
    mkdir(small.c_str(), 0755);
    std::printf("Generating %ld files in %ld folders, and a quarter of that, under %s ...\n", files, folders,
                work.c_str());
    std::fflush(stdout);
    MakeTree(tree, files, folders);
    MakeTree(small, files / 4, folders / 4);

    UseHeadlessProgram(work);

    // The program runs as installed: bin/ambrelon beside share/ambrelon, which holds the template.
    const std::string built = ProgramPath(argv[0]);
    const std::string program = work + "/bin/ambrelon";
    std::error_code ec;
    std::filesystem::create_directories(work + "/bin", ec);
    std::filesystem::create_directories(work + "/share/ambrelon", ec);
    std::filesystem::copy_file(built, program, ec);
    if (!ec)
        std::filesystem::copy_file(std::filesystem::path(built).parent_path() / "ExcelTemplate.xlsx",
                                   work + "/share/ambrelon/ExcelTemplate.xlsx", ec);
    if (ec) {
        std::fprintf(stderr, "cannot set up the program folder: %s\n", ec.message().c_str());
        return 1;
    }
    Measured big;
    Measured quarter;
    if (!Measure(program, tree, work, big) || !Measure(program, small, work, quarter))
        return 1;

    std::printf("files: %ld, folders: %ld\n", files, folders);
    std::printf("XLSX listing:          %.3f s (best of 3), peak memory %.1f MiB\n", big.xlsx.seconds,
                big.xlsx.maxRssKb / 1024.0);
    std::printf("CSV listing + gzip -6: %.3f s (best of 3: %.3f + %.3f), peak memory %.1f MiB\n",
                big.csvTotal, big.csv.seconds, big.gzip.seconds, big.csv.maxRssKb / 1024.0);
    std::printf("ratio XLSX/(CSV+gzip): %.2f\n", big.csvTotal > 0 ? big.xlsx.seconds / big.csvTotal : 0.0);
    std::printf("peak memory at %ld files: XLSX %.1f MiB, CSV %.1f MiB\n", files / 4,
                quarter.xlsx.maxRssKb / 1024.0, quarter.csv.maxRssKb / 1024.0);
    std::printf("peak memory growth from %ld to %ld files: XLSX %+.1f MiB, CSV %+.1f MiB\n", files / 4, files,
                (big.xlsx.maxRssKb - quarter.xlsx.maxRssKb) / 1024.0,
                (big.csv.maxRssKb - quarter.csv.maxRssKb) / 1024.0);
    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return 0;
}
