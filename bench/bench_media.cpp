// Times the media columns of a listing against a peer tool reading the same files.
//
//   bench_media images [--files N] [--keep]
//
// images: makes one camera-size JPEG (4000 x 3000, EXIF written by exiftool) and N names for it (hard
// links, default 2,000) in a temporary folder, then runs, best of three each, "ambrelon -l FOLDER OUT.csv"
// with the image columns (format, width, height, bits per pixel, resolutions, camera, exposure, aperture,
// ISO) and "exiftool -fast2 -j FOLDER". Prints both times and their ratio.

#include "BenchTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool MakeCameraJpeg(const std::string& path) {
    const RunResult c = RunProgram({"/usr/bin/convert", "-size", "4000x3000", "plasma:", "-attenuate", "0.3",
                                    "+noise", "Gaussian", "-quality", "92", path},
                                   "/dev/null");
    if (c.status != 0)
        return false;
    const RunResult e =
        RunProgram({"/usr/bin/exiftool", "-q", "-overwrite_original", "-Make=NIKON CORPORATION",
                    "-Model=NIKON D90", "-DateTimeOriginal=2010:07:15 14:30:00", "-ExposureTime=1/125",
                    "-FNumber=5.6", "-FocalLength=50", "-ISO=400", "-XResolution=300", "-YResolution=300",
                    "-ResolutionUnit=inches", "-LensModel=18-105mm", "-SerialNumber=1234567", path},
                   "/dev/null");
    return e.status == 0;
}

} // namespace

int main(int argc, char** argv) {
    long files = 2000;
    bool keep = false;
    if (argc < 2 || std::strcmp(argv[1], "images") != 0) {
        std::fprintf(stderr, "usage: %s images [--files N] [--keep]\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s images [--files N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (files < 1) {
        std::fprintf(stderr, "files must be at least 1\n");
        return 2;
    }

    const std::string work = MakeWorkFolder();
    const std::string folder = work + "/photos";
    mkdir(folder.c_str(), 0755);
    const std::string original = work + "/original.jpg";
    std::printf("Making a 4000 x 3000 JPEG and %ld names for it under %s ...\n", files, folder.c_str());
    std::fflush(stdout);
    if (!MakeCameraJpeg(original)) {
        std::fprintf(stderr, "convert or exiftool failed\n");
        return 1;
    }
    for (long f = 0; f < files; ++f) {
        const std::string name = folder + "/DSC_" + std::to_string(10000 + f) + ".jpg";
        if (link(original.c_str(), name.c_str()) != 0) {
            std::error_code ec;
            if (!std::filesystem::copy_file(original, name, ec)) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), ec.message().c_str());
                return 1;
            }
        }
    }
    struct stat st {};
    stat(original.c_str(), &st);

    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");

    const std::string program = ProgramPath(argv[0]);
    const std::string csv = work + "/listing.csv";
    // CSV, file rows only: name, size, and the image columns.
    const std::vector<std::string> ambrelon = {program,  "-l",     folder,   csv,      "-c",     "1414=1",
                                               "1389=1", "1391=1", "1215=0", "1220=0", "1402=0", "1514=0",
                                               "1245=1", "1283=1", "1284=1", "1287=1", "1623=1", "1285=1",
                                               "1617=1", "1636=1", "1635=1", "1638=1"};
    const RunResult a = BestOfThree(ambrelon, "/dev/null");
    if (a.status != 0) {
        std::fprintf(stderr, "ambrelon failed with status %d\n", a.status);
        return 1;
    }
    const RunResult e = BestOfThree({"/usr/bin/exiftool", "-fast2", "-j", folder}, work + "/exiftool.json");
    if (e.status != 0) {
        std::fprintf(stderr, "exiftool failed with status %d\n", e.status);
        return 1;
    }
    std::printf("files: %ld JPEGs of %.1f MiB\n", files, double(st.st_size) / (1 << 20));
    std::printf("ambrelon CSV listing with image columns: %.3f s (best of 3)\n", a.seconds);
    std::printf("exiftool -fast2 -j:                      %.3f s (best of 3)\n", e.seconds);
    std::printf("ratio ambrelon/exiftool:                 %.2f\n",
                e.seconds > 0 ? a.seconds / e.seconds : 0.0);
    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return 0;
}
