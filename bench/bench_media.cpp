// Times the media columns of a listing against a peer tool reading the same files.
//
//   bench_media images [--files N] [--keep]
//   bench_media mediainfo [--files N] [--keep]
//
// images: makes one camera-size JPEG (4000 x 3000, EXIF written by exiftool) and N names for it (hard
// links, default 2,000) in a temporary folder, then runs, best of three each, "ambrelon -l FOLDER OUT.csv"
// with the image columns (format, width, height, bits per pixel, resolutions, camera, exposure, aperture,
// ISO) and "exiftool -fast2 -j FOLDER". Prints both times and their ratio.
//
// mediainfo: makes a WAVE and an MP4 file (sox, ffmpeg) and N names for them (default 500), then runs, best
// of three each, the listing with "Use MediaInfo" and the media columns (MediaInfoLib in the program's
// helper process, kept from file to file) and "mediainfo --Output=JSON" on the same files.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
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

int MediaInfoMode(const char* argv0, long files, bool keep) {
    const std::string work = MakeWorkFolder();
    const std::string folder = work + "/media";
    mkdir(folder.c_str(), 0755);
    const std::string wav = work + "/tone.wav";
    const std::string mp4 = work + "/clip.mp4";
    std::printf("Making media files and %ld names for them under %s ...\n", files, folder.c_str());
    std::fflush(stdout);
    if (RunProgram({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "3", "sine", "440"},
                   "/dev/null")
                .status != 0 ||
        RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc=size=640x360:rate=25:duration=3", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=3", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", mp4},
                   "/dev/null")
                .status != 0) {
        std::fprintf(stderr, "sox or ffmpeg failed\n");
        return 1;
    }
    std::vector<std::string> names;
    for (long f = 0; f < files; ++f) {
        const bool video = f % 2 == 1;
        const std::string name = folder + "/m" + std::to_string(10000 + f) + (video ? ".mp4" : ".wav");
        if (!HardLink(video ? mp4 : wav, name))
            return 1;
        names.push_back(name);
    }
    UseHeadlessProgram(work);
    const std::string csv = work + "/listing.csv";
    // CSV, file rows only: name, and the media columns read through MediaInfoLib.
    RunResult a;
    RunResult m;
    if (!BestOfThreeOrReport("ambrelon",
                             {ProgramPath(argv0), "-l",     folder,   csv,      "-c",     "1414=1",
                              "1714=1",           "1389=1", "1391=0", "1215=0", "1220=0", "1402=0",
                              "1514=0",           "1245=1", "1283=1", "1284=1", "1287=1", "1241=1",
                              "1233=1",           "1235=1", "1237=1", "1239=1", "1604=1", "1605=1"},
                             "/dev/null", a) ||
        !BestOfThreeOrReport("mediainfo", MediainfoJson(names), work + "/mediainfo.json", m))
        return 1;
    std::printf("files: %ld (WAVE and MP4)\n", files);
    std::printf("ambrelon CSV listing with Use MediaInfo: %.3f s (best of 3)\n", a.seconds);
    std::printf("mediainfo --Output=JSON:                 %.3f s (best of 3)\n", m.seconds);
    std::printf("ratio ambrelon/mediainfo:                %.2f\n", Ratio(a.seconds, m.seconds));
    RemoveOrKeep(work, keep);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    long files = 2000;
    bool keep = false;
    const bool mediainfo = argc >= 2 && std::strcmp(argv[1], "mediainfo") == 0;
    if (argc < 2 || (std::strcmp(argv[1], "images") != 0 && !mediainfo)) {
        std::fprintf(stderr, "usage: %s images|mediainfo [--files N] [--keep]\n", argv[0]);
        return 2;
    }
    if (mediainfo)
        files = 500;
    if (!ParseFilesAndKeep(argc, argv, 2, files, keep)) {
        std::fprintf(stderr, "usage: %s images [--files N] [--keep]\n", argv[0]);
        return 2;
    }
    if (files < 1) {
        std::fprintf(stderr, "files must be at least 1\n");
        return 2;
    }
    if (mediainfo)
        return MediaInfoMode(argv[0], files, keep);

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
        if (!LinkOrCopy(original, name))
            return 1;
    }
    struct stat st {};
    stat(original.c_str(), &st);

    UseHeadlessProgram(work);

    const std::string program = ProgramPath(argv[0]);
    const std::string csv = work + "/listing.csv";
    // CSV, file rows only: name, size, and the image columns.
    const std::vector<std::string> ambrelon = {program,  "-l",     folder,   csv,      "-c",     "1414=1",
                                               "1389=1", "1391=1", "1215=0", "1220=0", "1402=0", "1514=0",
                                               "1245=1", "1283=1", "1284=1", "1287=1", "1623=1", "1285=1",
                                               "1617=1", "1636=1", "1635=1", "1638=1"};
    RunResult a;
    RunResult e;
    if (!BestOfThreeOrReport("ambrelon", ambrelon, "/dev/null", a) ||
        !BestOfThreeOrReport("exiftool", {"/usr/bin/exiftool", "-fast2", "-j", folder},
                             work + "/exiftool.json", e))
        return 1;
    std::printf("files: %ld JPEGs of %.1f MiB\n", files, double(st.st_size) / (1 << 20));
    std::printf("ambrelon CSV listing with image columns: %.3f s (best of 3)\n", a.seconds);
    std::printf("exiftool -fast2 -j:                      %.3f s (best of 3)\n", e.seconds);
    std::printf("ratio ambrelon/exiftool:                 %.2f\n", Ratio(a.seconds, e.seconds));
    RemoveOrKeep(work, keep);
    return 0;
}
