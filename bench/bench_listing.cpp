// Listing speed against the tools that print the same things, each peer run interleaved with ambrelon.
//
//   bench_listing [--files N] [--folders M] [--zip-entries Z] [--hash-mib H] [--peak-files P] [--rounds R]
//                 [--keep] [--hash-only]
//
// In a temporary folder: a tree of N files (default 200,000) in M folders (default 2,000), a folder holding
// one ZIP archive of Z entries (default 70,000) and a folder holding one file of H MiB (default 1,024). Each
// row runs ambrelon and its peer one after the other, R times (default 3), and keeps the fastest of each:
//   CSV listing (path, name with extension, size, last write date)  find -printf '%P,%s,%T@\n'
//   HTML listing (name with extension, size, date)                    tree -H . -s -D
//   text listing (name with extension, size, date)                    tree -s -D
//   the ZIP folder with archives treated as folders (CSV as above)     zipinfo -1, zipinfo -l
//   the eight digests of the big file (CSV)                           rhash --sha3-512
// Last, the peak memory of one CSV listing of a tree of P files (default 1,000,000; 0 skips it).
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
    Row(std::string w, std::vector<std::string> a, std::vector<Peer> p, std::vector<double> t)
        : work(std::move(w)), ambrelon(std::move(a)), peers(std::move(p)), targets(std::move(t)) {}
    std::string work;
    std::vector<std::string> ambrelon;
    std::vector<Peer> peers;
    std::vector<double> targets; // one per peer
    RunResult best;
    bool failed = false;
};

void Keep(RunResult& best, const RunResult& run, bool first) {
    if (first || run.seconds < best.seconds)
        best.seconds = run.seconds;
    best.maxRssKb = std::max(best.maxRssKb, run.maxRssKb);
    best.status = run.status;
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
    long folders = 2000;
    long zipEntries = 70000;
    long hashMib = 1024;
    long peakFiles = 1000000;
    long roundCount = 3;
    bool keep = false;
    bool hashOnly = false;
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
        else if (!std::strcmp(argv[i], "--folders"))
            ok = number(folders);
        else if (!std::strcmp(argv[i], "--zip-entries"))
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
            std::fprintf(
                stderr,
                "usage: %s [--files N] [--folders M] [--zip-entries Z] [--hash-mib H] [--peak-files P] "
                "[--rounds R] [--keep] [--hash-only]\n",
                argv[0]);
            return 2;
        }
    }
    if (files < 1 || folders < 1 || zipEntries < 1 || hashMib < 1 || peakFiles < 0 || roundCount < 1) {
        std::fprintf(stderr, "counts must be at least 1 (the peak files at least 0)\n");
        return 2;
    }

    const int rounds = static_cast<int>(std::min(roundCount, 100L));
    const std::string work = MakeWorkFolder();
    const std::string tree = work + "/tree";
    const std::string zipFolder = work + "/zip";
    const std::string hashFolder = work + "/hash";
    for (const std::string& folder : {tree, zipFolder, hashFolder})
        mkdir(folder.c_str(), 0755);
    if (hashOnly)
        std::printf("Generating a file of %ld MiB under %s ...\n", hashMib, work.c_str());
    else
        std::printf(
            "Generating %ld files in %ld folders, a ZIP of %ld entries and a file of %ld MiB under %s ...\n",
            files, folders, zipEntries, hashMib, work.c_str());
    std::fflush(stdout);
    if (hashOnly)
        peakFiles = 0;
    else
        MakeTree(tree, files, folders);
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
    if (!hashOnly) {
        rows.push_back(Row("CSV listing, path, name, size, date", CsvListing(program, tree, out + ".csv"),
                           {{"find -printf '%P,%s,%T@\\n'",
                             {"/usr/bin/find", tree, "-type", "f", "-printf", "%P,%s,%T@\n"},
                             {}}},
                           {2.0}));
        rows.push_back(Row("HTML listing, name, size, date", Listing(program, tree, out + ".html", "1413=1"),
                           {{"tree -H . -s -D", {"/usr/bin/tree", "-H", ".", "-s", "-D", tree}, {}}}, {1.0}));
        rows.push_back(Row("text listing, name, size, date", Listing(program, tree, out + ".txt", "1411=1"),
                           {{"tree -s -D", {"/usr/bin/tree", "-s", "-D", tree}, {}}}, {1.0}));
        rows.push_back(Row("ZIP of " + std::to_string(zipEntries) + " entries as a folder (CSV)",
                           CsvListing(program, zipFolder, out + ".csv", {"1518=1"}),
                           {{"zipinfo -1", {"/usr/bin/zipinfo", "-1", zip}, {}},
                            {"zipinfo -l", {"/usr/bin/zipinfo", "-l", zip}, {}}},
                           {3.0, 1.0}));
    }
    rows.push_back(
        Row("eight digests of " + std::to_string(hashMib) + " MiB",
            CsvListing(program, hashFolder, out + ".csv",
                       {"1218=1", "1219=1", "1280=1", "1684=1", "1683=1", "1718=1", "1717=1", "1548=1"}),
            {{"rhash --sha3-512", {"/usr/bin/rhash", "--sha3-512", big}, {}}}, {1.1}));

    const std::string loadBefore = LoadAverage();
    for (Row& row : rows) {
        std::printf("running: %s ...\n", row.work.c_str());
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

    std::printf("\nbest of %d interleaved runs; load average before %s, after %s\n", rounds,
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("| work | ambrelon | peak memory | peer | peer time | ratio | target |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    bool allFine = true;
    for (const Row& row : rows) {
        if (row.failed) {
            std::printf("| %s | failed (status %d) | | | | | |\n", row.work.c_str(), row.best.status);
            allFine = false;
            continue;
        }
        for (size_t k = 0; k < row.peers.size(); ++k) {
            const Peer& peer = row.peers[k];
            const double ratio = peer.best.seconds > 0 ? row.best.seconds / peer.best.seconds : 0.0;
            std::printf("| %s | %.3f s | %.1f MiB | `%s` | %.3f s | %.2f | <= %.1f%s |\n", row.work.c_str(),
                        row.best.seconds, row.best.maxRssKb / 1024.0, peer.name.c_str(), peer.best.seconds,
                        ratio, row.targets[k], ratio <= row.targets[k] ? "" : " (missed)");
        }
    }

    std::fflush(stdout);

    if (peakFiles > 0) {
        const std::string many = work + "/many";
        mkdir(many.c_str(), 0755);
        std::printf("\nGenerating %ld files for the peak memory ...\n", peakFiles);
        std::fflush(stdout);
        MakeTree(many, peakFiles, std::max(1L, peakFiles / 100));
        const RunResult r = RunProgram(CsvListing(program, many, out + ".csv"), "/dev/null");
        if (r.status != 0) {
            std::printf("peak memory run failed with status %d\n", r.status);
            allFine = false;
        } else {
            std::printf("peak memory of a CSV listing of %ld files: %.1f MiB (%.1f s; limit 150 MB)\n",
                        peakFiles, r.maxRssKb / 1024.0, r.seconds);
        }
    }

    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return allFine ? 0 : 1;
}
