// Times the document columns of a listing of PDF files against exiftool reading the same fields.
//
//   bench_pdf [--files N] [--keep]
//
// Writes the hand-made PDF kinds of the tests (classic table and information dictionary, three
// incremental updates, cross-reference stream with the PNG predictor, object stream, XMP metadata), a
// Ghostscript file and qpdf's object-stream and encrypted (metadata in the clear) forms of one, then N
// names for them in turn (hard links, default 2,000). Runs, best of three each, "ambrelon -l FOLDER
// OUT.csv" with the document columns and "exiftool -r -csv" of the same fields, and prints both times and
// their ratio.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* kPostScript = "%!PS\n[ /Title (PS Title) /Author (PS Author) /Subject (PS Subject) /Keywords (ps)"
                          " /Creator (PS Maker) /CreationDate (D:20010315143000+05'30') /DOCINFO pdfmark\n"
                          "/Helvetica findfont 12 scalefont setfont 72 720 moveto (one) show showpage\n";

bool MakeKinds(const std::string& work, std::vector<std::string>& kinds) {
    const std::string hand = work + "/hand";
    std::filesystem::create_directory(hand);
    if (RunProgram({"/usr/bin/python3", AM_SOURCE_DIR "/tests/documents/pdf/make_pdf_fixtures.py", hand},
                   "/dev/null")
            .status != 0)
        return false;
    for (const char* name : {"info_plain.pdf", "updates3.pdf", "xref_stream.pdf", "objstm.pdf",
                             "xmp_longest.pdf", "xmp_creators.pdf"})
        kinds.push_back(hand + "/" + name);
    const std::string ps = work + "/a.ps";
    if (FILE* f = std::fopen(ps.c_str(), "w")) {
        std::fputs(kPostScript, f);
        std::fclose(f);
    }
    const std::string gs = work + "/gs.pdf";
    const std::string objstm = work + "/qpdf_objstm.pdf";
    const std::string encrypted = work + "/qpdf_enc.pdf";
    if (RunProgram({"/usr/bin/ps2pdf", ps, gs}, "/dev/null").status != 0 ||
        RunProgram({"/usr/bin/qpdf", "--object-streams=generate", gs, objstm}, "/dev/null").status != 0 ||
        RunProgram(
            {"/usr/bin/qpdf", "--encrypt", "", "owner", "256", "--cleartext-metadata", "--", gs, encrypted},
            "/dev/null")
                .status != 0)
        return false;
    kinds.insert(kinds.end(), {gs, objstm, encrypted});
    return true;
}

} // namespace

int main(int argc, char** argv) {
    long files = 2000;
    bool keep = false;
    if (!ParseFilesAndKeep(argc, argv, 1, files, keep)) {
        std::fprintf(stderr, "usage: %s [--files N] [--keep]\n", argv[0]);
        return 2;
    }
    if (files < 1) {
        std::fprintf(stderr, "files must be at least 1\n");
        return 2;
    }
    const std::string work = MakeWorkFolder();
    const std::string folder = work + "/pdfs";
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> kinds;
    std::printf("Making PDF files and %ld names for them under %s ...\n", files, folder.c_str());
    std::fflush(stdout);
    if (!MakeKinds(work, kinds)) {
        std::fprintf(stderr, "python3, ps2pdf or qpdf failed\n");
        return 1;
    }
    for (long f = 0; f < files; ++f) {
        const std::string& kind = kinds[static_cast<size_t>(f) % kinds.size()];
        const std::string name = folder + "/doc" + std::to_string(10000 + f) + ".pdf";
        if (!HardLink(kind, name))
            return 1;
    }
    UseHeadlessProgram(work);
    const std::string csv = work + "/listing.csv";
    // CSV, file rows only: name and the document columns (title, subject, author, keywords, comments,
    // company, last author, created, last saved, pages, application).
    RunResult a;
    if (!BestOfThreeOrReport("ambrelon",
                             {ProgramPath(argv[0]),
                              "-l",
                              folder,
                              csv,
                              "-c",
                              "1414=1",
                              "1389=1",
                              "1391=0",
                              "1215=0",
                              "1220=0",
                              "1402=0",
                              "1514=0",
                              "1228=1",
                              "1231=1",
                              "1227=1",
                              "1232=1",
                              "1268=1",
                              "1593=1",
                              "1270=1",
                              "1273=1",
                              "1274=1",
                              "1230=1",
                              "1277=1"},
                             "/dev/null", a))
        return 1;
    RunResult e;
    if (!BestOfThreeOrReport("exiftool",
                             {"/usr/bin/exiftool", "-r", "-csv", "-Title", "-Subject", "-Author", "-Creator",
                              "-Keywords", "-Description", "-Company", "-CreateDate", "-ModifyDate",
                              "-PageCount", "-CreatorTool", folder},
                             work + "/exiftool.csv", e))
        return 1;
    std::printf("files: %ld PDFs of %zu kinds\n", files, kinds.size());
    std::printf("ambrelon CSV listing with document columns: %.3f s (best of 3)\n", a.seconds);
    std::printf("exiftool -r -csv of the same fields:        %.3f s (best of 3)\n", e.seconds);
    std::printf("ratio ambrelon/exiftool:                    %.3f\n", Ratio(a.seconds, e.seconds));
    RemoveOrKeep(work, keep);
    return 0;
}
