// Listing speed against the tools that print the same things, each peer run interleaved with ambrelon.
//
//   bench_listing [--shape wide|bushy|deep ...] [--files N] [--folder PATH ...] [--zip-entries Z]
//                 [--hash-mib H] [--peak-files P] [--rounds R] [--keep] [--hash-only]
//
// In a temporary folder: a tree of about N files (default 200,000) for each shape asked (default all three:
// wide, a few folders of 5,000 files; bushy, about 20 files a folder in a random tree of folders, names of 3
// to 60 characters, some not ASCII; deep, chains of 200 nested folders), grown from a fixed seed; a folder
// holding one ZIP archive of Z entries (default 70,000) and a folder holding one file of H MiB (default
// 1,024). A --folder given lists that folder as well (only it, without a --shape). Each row runs ambrelon and
// its peer one after the other, R times (default 3), and keeps the fastest wall time and the least CPU time
// (user and system time of the child) of each:
//   CSV listing (path, name, extension, size, last write, attributes)  find -printf '%P,%s,%T@\n'
//   HTML listing (name with extension, size, date)                       tree -H . -s -D
//   text listing (name with extension, size, date)                       tree -s -D
//   the ZIP folder with archives treated as folders (CSV, path, name, size, date)   zipinfo -1, zipinfo -l
//   the eight digests of the big file (CSV)                              rhash --sha3-512
// Last, a CSV listing of a bushy tree of P files (default 1,000,000; 0 skips it) and find on it: time per
// file and peak memory.
// Prints the load average before and after: ratios from a busy machine are not the program's.
// --hash-only makes and runs only the big file's row (no tree, no ZIP, no peak memory).

#include "BenchTools.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Column switches shared by the rows: name with its extension, size, last write date with the time; no
// attributes.
const std::vector<std::string> kNameSizeDate = {"1389=1", "1390=1", "1719=0", "1391=1",
                                                "1215=1", "1220=0", "1441=1", "1236=1"};

// A CSV listing of file rows only: the path in a column of its own, then name, size and date.
std::vector<std::string> CsvListing(const std::string& program, const std::string& folder,
                                    const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {program,  "-l",     folder,   out,      "-c",
                                     "1414=1", "1388=1", "1720=1", "1402=0", "1514=0"};
    args.insert(args.end(), kNameSizeDate.begin(), kNameSizeDate.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A CSV listing with the default columns and the path: folder and file rows, path, name, extension, size,
// last write date and attributes.
std::vector<std::string> CsvWithPath(const std::string& program, const std::string& folder,
                                     const std::string& out) {
    return {program,  "-l", folder,   out,  "-c",     "1414=1", "-c",
            "1388=1", "-c", "1389=1", "-c", "1390=1", "-c",     "1391=1"};
}

std::vector<std::string> Listing(const std::string& program, const std::string& folder,
                                 const std::string& out, const std::string& type) {
    std::vector<std::string> args = {program, "-l", folder, out, "-c", type};
    args.insert(args.end(), kNameSizeDate.begin(), kNameSizeDate.end());
    return args;
}

struct Peer {
    std::string name;
    std::vector<std::string> args;
    RunResult best;
};

struct Row {
    Row(std::string w, std::string t, std::vector<std::string> a, std::vector<Peer> p, std::vector<double> wt,
        double ct)
        : work(std::move(w)), tree(std::move(t)), ambrelon(std::move(a)), peers(std::move(p)),
          wallTargets(std::move(wt)), cpuTarget(ct) {}
    std::string work;
    std::string tree; // the shape or folder listed
    std::vector<std::string> ambrelon;
    std::vector<Peer> peers;
    std::vector<double> wallTargets; // one per peer
    double cpuTarget;                // against the first peer; 0: none
    RunResult best;
    bool failed = false;
};

void Keep(RunResult& best, const RunResult& run, bool first) {
    if (first || run.seconds < best.seconds)
        best.seconds = run.seconds;
    if (first || run.cpuSeconds < best.cpuSeconds)
        best.cpuSeconds = run.cpuSeconds;
    best.maxRssKb = std::max(best.maxRssKb, run.maxRssKb);
    best.status = run.status;
}

// The CSV, HTML and text rows of one tree.
void AddTreeRows(std::vector<Row>& rows, const std::string& program, const std::string& tree,
                 const std::string& label, const std::string& out) {
    rows.push_back(Row("CSV listing, path, name, extension, size, date, attributes", label,
                       CsvWithPath(program, tree, out + ".csv"),
                       {{"find -printf '%P,%s,%T@\\n'",
                         {"/usr/bin/find", tree, "-type", "f", "-printf", "%P,%s,%T@\n"},
                         {}}},
                       {2.0}, 2.5));
    rows.push_back(
        Row("HTML listing, name, size, date", label, Listing(program, tree, out + ".html", "1413=1"),
            {{"tree -H . -s -D", {"/usr/bin/tree", "-H", ".", "-s", "-D", tree}, {}}}, {1.0}, 1.0));
    rows.push_back(Row("text listing, name, size, date", label,
                       Listing(program, tree, out + ".txt", "1411=1"),
                       {{"tree -s -D", {"/usr/bin/tree", "-s", "-D", tree}, {}}}, {1.0}, 1.0));
}

double Ratio(double a, double b, bool& ok, double target) {
    const double r = b > 0 ? a / b : 0.0;
    ok = target <= 0 || r <= target;
    return r;
}

// A ZIP archive of count small stored entries in count / 100 folders, without folder entries (written by
// Python's zipfile, which no code here shares).
bool MakeZip(const std::string& path, long count) {
    const std::string script =
        "import sys, zipfile\n"
        "n = int(sys.argv[2])\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for i in range(n):\n"
        "        z.writestr('d%d/s%d/file%d.dat' % (i % 20, i % max(1, n // 100), i),\n"
        "                   b'x' * (i % 64))\n";
    const RunResult r =
        RunProgram({"/usr/bin/python3", "-c", script, path, std::to_string(count)}, "/dev/null");
    return r.status == 0;
}

bool MakeBigFile(const std::string& path, long mib) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::mt19937_64 generator(7);
    std::vector<uint64_t> block(1 << 17); // 1 MiB
    bool ok = true;
    for (long i = 0; i < mib && ok; ++i) {
        for (uint64_t& v : block)
            v = generator();
        ok = std::fwrite(block.data(), 8, block.size(), f) == block.size();
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    long files = 200000;
    long zipEntries = 70000;
    long hashMib = 1024;
    long peakFiles = 1000000;
    long roundCount = 3;
    bool keep = false;
    bool hashOnly = false;
    std::vector<TreeShape> shapes;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const auto number = [&](long& target) {
            if (i + 1 >= argc)
                return false;
            target = std::atol(argv[++i]);
            return true;
        };
        bool ok = true;
        if (!std::strcmp(argv[i], "--files"))
            ok = number(files);
        else if (!std::strcmp(argv[i], "--shape")) {
            TreeShape shape{};
            ok = i + 1 < argc && ParseTreeShape(argv[++i], shape);
            if (ok)
                shapes.push_back(shape);
        } else if (!std::strcmp(argv[i], "--folder")) {
            ok = i + 1 < argc;
            if (ok)
                folders.push_back(std::filesystem::absolute(argv[++i]).lexically_normal().string());
        } else if (!std::strcmp(argv[i], "--zip-entries"))
            ok = number(zipEntries);
        else if (!std::strcmp(argv[i], "--hash-mib"))
            ok = number(hashMib);
        else if (!std::strcmp(argv[i], "--peak-files"))
            ok = number(peakFiles);
        else if (!std::strcmp(argv[i], "--rounds"))
            ok = number(roundCount);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--hash-only"))
            hashOnly = true;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "usage: %s [--shape wide|bushy|deep ...] [--files N] [--folder PATH ...] "
                         "[--zip-entries Z] [--hash-mib H] [--peak-files P] [--rounds R] [--keep] "
                         "[--hash-only]\n",
                         argv[0]);
            return 2;
        }
    }
    if (files < 1 || zipEntries < 1 || hashMib < 1 || peakFiles < 0 || roundCount < 1) {
        std::fprintf(stderr, "counts must be at least 1 (the peak files at least 0)\n");
        return 2;
    }
    if (shapes.empty() && folders.empty())
        shapes = {TreeShape::Wide, TreeShape::Bushy, TreeShape::Deep};
    if (hashOnly) {
        shapes.clear();
        folders.clear();
        peakFiles = 0;
    }

    const int rounds = static_cast<int>(std::min(roundCount, 100L));
    const std::string work = MakeWorkFolder();
    const std::string zipFolder = work + "/zip";
    const std::string hashFolder = work + "/hash";
    for (const std::string& folder : {zipFolder, hashFolder})
        mkdir(folder.c_str(), 0755);
    for (const TreeShape shape : shapes) {
        std::printf("Generating a %s tree of %ld files under %s ...\n", TreeShapeName(shape), files,
                    work.c_str());
        std::fflush(stdout);
        MakeShapedTree(work + "/" + TreeShapeName(shape), files, shape, 4242);
    }
    std::printf("Generating %sa file of %ld MiB ...\n",
                hashOnly ? "" : ("a ZIP of " + std::to_string(zipEntries) + " entries and ").c_str(),
                hashMib);
    std::fflush(stdout);
    const std::string zip = zipFolder + "/archive.zip";
    const std::string big = hashFolder + "/big.bin";
    if ((!hashOnly && !MakeZip(zip, zipEntries)) || !MakeBigFile(big, hashMib)) {
        std::fprintf(stderr, "could not write the ZIP archive or the big file\n");
        return 1;
    }

    UseHeadlessProgram(work);
    const std::string program = ProgramPath(argv[0]);
    const std::string out = work + "/out";
    const std::string peerOut = work + "/peer.txt";

    std::vector<Row> rows;
    for (const TreeShape shape : shapes)
        AddTreeRows(rows, program, work + "/" + TreeShapeName(shape), TreeShapeName(shape), out);
    for (const std::string& folder : folders)
        AddTreeRows(rows, program, folder, folder, out);
    if (!hashOnly) {
        rows.push_back(Row("ZIP of " + std::to_string(zipEntries) + " entries as a folder (CSV)", "zip",
                           CsvListing(program, zipFolder, out + ".csv", {"1518=1"}),
                           {{"zipinfo -1", {"/usr/bin/zipinfo", "-1", zip}, {}},
                            {"zipinfo -l", {"/usr/bin/zipinfo", "-l", zip}, {}}},
                           {2.0, 1.0}, 0));
    }
    rows.push_back(
        Row("eight digests of " + std::to_string(hashMib) + " MiB", "big file",
            CsvListing(program, hashFolder, out + ".csv",
                       {"1218=1", "1219=1", "1280=1", "1684=1", "1683=1", "1718=1", "1717=1", "1548=1"}),
            {{"rhash --sha3-512", {"/usr/bin/rhash", "--sha3-512", big}, {}}}, {1.1}, 0));

    const std::string loadBefore = LoadAverage();
    for (Row& row : rows) {
        std::printf("running: %s (%s) ...\n", row.work.c_str(), row.tree.c_str());
        std::fflush(stdout);
        for (int round = 0; round < rounds && !row.failed; ++round) {
            const RunResult a = RunProgram(row.ambrelon, "/dev/null");
            Keep(row.best, a, round == 0);
            row.failed = a.status != 0;
            for (Peer& peer : row.peers) {
                const RunResult p = RunProgram(peer.args, peerOut);
                Keep(peer.best, p, round == 0);
                row.failed = row.failed || p.status != 0;
            }
        }
    }
    const std::string loadAfter = LoadAverage();

    std::printf(
        "\nbest of %d interleaved runs (least wall and least CPU time); load average before %s, after "
        "%s\n",
        rounds, loadBefore.c_str(), loadAfter.c_str());
    std::printf("| work | tree | ambrelon wall | CPU | peak memory | peer | peer wall | CPU | wall ratio | "
                "CPU ratio | targets |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    bool allFine = true;
    for (const Row& row : rows) {
        if (row.failed) {
            std::printf("| %s | %s | failed (status %d) | | | | | | | | |\n", row.work.c_str(),
                        row.tree.c_str(), row.best.status);
            allFine = false;
            continue;
        }
        for (size_t k = 0; k < row.peers.size(); ++k) {
            const Peer& peer = row.peers[k];
            const double cpuTarget = k == 0 ? row.cpuTarget : 0;
            bool wallOk = true;
            bool cpuOk = true;
            const double wall = Ratio(row.best.seconds, peer.best.seconds, wallOk, row.wallTargets[k]);
            const double cpu = Ratio(row.best.cpuSeconds, peer.best.cpuSeconds, cpuOk, cpuTarget);
            char targets[64];
            if (cpuTarget > 0)
                std::snprintf(targets, sizeof targets, "wall <= %.1f, CPU <= %.1f", row.wallTargets[k],
                              cpuTarget);
            else
                std::snprintf(targets, sizeof targets, "wall <= %.1f", row.wallTargets[k]);
            std::printf(
                "| %s | %s | %.3f s | %.3f s | %.1f MiB | `%s` | %.3f s | %.3f s | %.2f | %.2f | %s%s |\n",
                row.work.c_str(), row.tree.c_str(), row.best.seconds, row.best.cpuSeconds,
                row.best.maxRssKb / 1024.0, peer.name.c_str(), peer.best.seconds, peer.best.cpuSeconds, wall,
                cpu, targets, wallOk && cpuOk ? "" : " (missed)");
        }
    }
    std::fflush(stdout);

    if (peakFiles > 0) {
        const std::string many = work + "/many";
        std::printf("\nGenerating a bushy tree of %ld files for the peak memory ...\n", peakFiles);
        std::fflush(stdout);
        MakeShapedTree(many, peakFiles, TreeShape::Bushy, 4343);
        const RunResult r = RunProgram(CsvWithPath(program, many, out + ".csv"), "/dev/null");
        const RunResult f =
            RunProgram({"/usr/bin/find", many, "-type", "f", "-printf", "%P,%s,%T@\n"}, peerOut);
        if (r.status != 0) {
            std::printf("peak memory run failed with status %d\n", r.status);
            allFine = false;
        } else {
            std::printf(
                "CSV listing of %ld files: %.1f s wall, %.1f s CPU (%.2f us CPU a file), peak memory %.1f "
                "MiB (limit 100 MB); find: %.1f s wall, %.1f s CPU (CPU ratio %.2f)\n",
                peakFiles, r.seconds, r.cpuSeconds, r.cpuSeconds * 1e6 / static_cast<double>(peakFiles),
                r.maxRssKb / 1024.0, f.seconds, f.cpuSeconds,
                f.cpuSeconds > 0 ? r.cpuSeconds / f.cpuSeconds : 0.0);
        }
    }

    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return allFine ? 0 : 1;
}
