// Times a CSV listing of a generated tree by ambrelon against find -printf of the same fields.
//
//   bench_listing [--files N] [--folders M] [--keep]
//
// Builds a tree of N files (default 200,000) spread over M folders (default 2,000) in a temporary folder,
// then runs, best of three each, "ambrelon -l TREE OUT.csv" with the columns name, folder, size and
// modification time, and "find TREE -type f -printf '%f;%h;%s;%T@\n'". Prints both times, their ratio and
// ambrelon's peak memory.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
    if (files < 1 || folders < 1) {
        std::fprintf(stderr, "files and folders must be at least 1\n");
        return 2;
    }

    const std::string work = MakeWorkFolder();
    const std::string tree = work + "/tree";
    mkdir(tree.c_str(), 0755);
    std::printf("Generating %ld files in %ld folders under %s ...\n", files, folders, tree.c_str());
    std::fflush(stdout);
    MakeTree(tree, files, folders);

    UseHeadlessProgram(work);

    const std::string program = ProgramPath(argv[0]);
    const std::string csv = work + "/listing.csv";
    // CSV; file rows only; columns Name, Path (its own column), Size, Last write date with the time.
    const std::vector<std::string> ambrelon = {program,  "-l",     tree,     csv,      "-c",     "1414=1",
                                               "1388=1", "1720=1", "1389=1", "1390=0", "1391=1", "1215=1",
                                               "1220=0", "1402=0", "1514=0", "1441=1", "1236=1"};
    const RunResult a = BestOfThree(ambrelon, "/dev/null");
    if (a.status != 0) {
        std::fprintf(stderr, "ambrelon failed with status %d\n", a.status);
        return 1;
    }
    const RunResult f =
        BestOfThree({"/usr/bin/find", tree, "-type", "f", "-printf", "%f;%h;%s;%T@\n"}, work + "/find.txt");
    if (f.status != 0) {
        std::fprintf(stderr, "find failed with status %d\n", f.status);
        return 1;
    }
    std::printf("files: %ld, folders: %ld\n", files, folders);
    std::printf("ambrelon CSV listing: %.3f s (best of 3), peak memory %.1f MiB\n", a.seconds,
                a.maxRssKb / 1024.0);
    std::printf("find -printf:         %.3f s (best of 3)\n", f.seconds);
    std::printf("ratio ambrelon/find:  %.2f\n", f.seconds > 0 ? a.seconds / f.seconds : 0.0);
    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return 0;
}
