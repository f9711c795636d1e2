// Times the document columns of a listing against exiftool reading the same fields.
//
//   bench_documents [--files N] [--kind NAME]... [--keep]
//
// Copies the fixture files of the chosen kinds (default: every kind in the table) into a tree of N files
// (default 2,000; hard links spread over 20 folders) in a temporary folder, then runs, best of three each,
// "ambrelon -l FOLDER OUT.csv" with the document columns and "exiftool -r -csv" with the same fields.
// Prints both times and their ratio.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A kind of document: its fixture files, relative to the source tree.
struct FixtureKind {
    const char* name;
    std::vector<const char*> files;
};

const FixtureKind kKinds[] = {
    {"compound",
     {"tests/data/documents/properties.doc", "tests/data/documents/properties.xls",
      "tests/data/documents/properties.ppt"}},
};

// The document columns: title, subject, author, keywords, comments, template, last author, revision, the
// three dates, edit time, page, word and character counts, application, category, security, manager, company.
const std::vector<std::string> kColumns = {
    "1228=1", "1231=1", "1227=1", "1232=1", "1268=1", "1269=1", "1270=1", "1271=1", "1272=1", "1273=1",
    "1274=1", "1539=1", "1230=1", "1275=1", "1276=1", "1277=1", "1229=1", "1278=1", "1596=1", "1593=1"};
const std::vector<std::string> kExiftoolFields = {
    "-Title",      "-Subject",        "-Author",         "-Keywords",    "-Comments",
    "-Template",   "-LastModifiedBy", "-RevisionNumber", "-LastPrinted", "-CreateDate",
    "-ModifyDate", "-TotalEditTime",  "-Pages",          "-Words",       "-Characters",
    "-Software",   "-Category",       "-Security",       "-Manager",     "-Company"};

int Usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s [--files N] [--kind NAME]... [--keep]\n", argv0);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long files = 2000;
    bool keep = false;
    std::vector<const FixtureKind*> kinds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc) {
            files = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            const char* name = argv[++i];
            const FixtureKind* found = nullptr;
            for (const FixtureKind& k : kKinds)
                if (!std::strcmp(k.name, name))
                    found = &k;
            if (!found)
                return Usage(argv[0]);
            kinds.push_back(found);
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else {
            return Usage(argv[0]);
        }
    }
    if (files < 1)
        return Usage(argv[0]);
    if (kinds.empty())
        for (const FixtureKind& k : kKinds)
            kinds.push_back(&k);
    std::vector<std::string> sources;
    std::string kindNames;
    for (const FixtureKind* k : kinds) {
        kindNames += std::string(kindNames.empty() ? "" : ", ") + k->name;
        for (const char* f : k->files)
            sources.push_back(std::string(AM_SOURCE_DIR "/") + f);
    }

    const std::string work = MakeWorkFolder();
    const std::string folder = work + "/documents";
    std::printf("Making a tree of %ld documents (%s) under %s ...\n", files, kindNames.c_str(),
                folder.c_str());
    std::fflush(stdout);
    for (long f = 0; f < files; ++f) {
        const std::string& source = sources[size_t(f) % sources.size()];
        const std::string sub = folder + "/d" + std::to_string(f % 20);
        std::filesystem::create_directories(sub);
        const std::string name =
            sub + "/doc" + std::to_string(10000 + f) + std::filesystem::path(source).extension().string();
        if (!LinkOrCopy(source, name))
            return 1;
    }
    UseHeadlessProgram(work);
    // CSV, file rows only: name and the document columns.
    std::vector<std::string> ambrelon = {ProgramPath(argv[0]),
                                         "-l",
                                         folder,
                                         work + "/listing.csv",
                                         "-c",
                                         "1414=1",
                                         "1389=1",
                                         "1391=0",
                                         "1215=0",
                                         "1220=0",
                                         "1402=0",
                                         "1514=0"};
    ambrelon.insert(ambrelon.end(), kColumns.begin(), kColumns.end());
    RunResult a;
    if (!BestOfThreeOrReport("ambrelon", ambrelon, "/dev/null", a))
        return 1;
    std::vector<std::string> peer = {"/usr/bin/exiftool", "-r", "-csv"};
    peer.insert(peer.end(), kExiftoolFields.begin(), kExiftoolFields.end());
    peer.push_back(folder);
    RunResult e;
    if (!BestOfThreeOrReport("exiftool", peer, work + "/exiftool.csv", e))
        return 1;
    std::printf("files: %ld (%s)\n", files, kindNames.c_str());
    std::printf("ambrelon CSV listing with document columns: %.3f s (best of 3)\n", a.seconds);
    std::printf("exiftool -r -csv of the same fields:        %.3f s (best of 3)\n", e.seconds);
    std::printf("ratio exiftool/ambrelon:                    %.2f\n", Ratio(e.seconds, a.seconds));
    RemoveOrKeep(work, keep);
    return 0;
}
