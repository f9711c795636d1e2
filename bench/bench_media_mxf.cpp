// Times the media columns of a listing of MXF files against mediainfo on the same files.
//
//   bench_media_mxf [--files N] [--seconds S] [--keep]
//
// Makes two MXF files with ffmpeg, S seconds each (default 16, about 100 MB each): OP1a with MPEG-2 4:2:2
// intra video at 50 Mbit/s and 24-bit PCM, and OP1a with DNxHD 36 at 1920 x 1080. Gives them N names (hard
// links, default 50) in a temporary folder, then runs, best of three each, "ambrelon -l FOLDER OUT.csv" with
// the media columns and "Use MediaInfo" off, and "mediainfo --Output=JSON" on all N names. Prints both times
// and their ratio.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    long files = 50;
    long seconds = 16;
    bool keep = false;
    if (!ParseFilesAndKeep(argc, argv, 1, files, keep, "--seconds", &seconds)) {
        std::fprintf(stderr, "usage: %s [--files N] [--seconds S] [--keep]\n", argv[0]);
        return 2;
    }
    if (files < 1 || seconds < 1) {
        std::fprintf(stderr, "files and seconds must be at least 1\n");
        return 2;
    }

    const std::string work = MakeWorkFolder();
    const std::string folder = work + "/media";
    mkdir(folder.c_str(), 0755);
    const std::string duration = std::to_string(seconds);
    const std::string mpeg = work + "/mpeg2.mxf";
    const std::string dnxhd = work + "/dnxhd.mxf";
    std::printf("Making two MXF files of %ld s and %ld names for them under %s ...\n", seconds, files,
                folder.c_str());
    std::fflush(stdout);
    const RunResult a1 = RunProgram({"/usr/bin/ffmpeg",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=s=720x576:r=25:d=" + duration,
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=r=48000:d=" + duration,
                                     "-c:v",
                                     "mpeg2video",
                                     "-pix_fmt",
                                     "yuv422p",
                                     "-g",
                                     "1",
                                     "-b:v",
                                     "50M",
                                     "-minrate",
                                     "50M",
                                     "-maxrate",
                                     "50M",
                                     "-bufsize",
                                     "2000000",
                                     "-c:a",
                                     "pcm_s24le",
                                     "-ac",
                                     "2",
                                     "-f",
                                     "mxf",
                                     mpeg},
                                    "/dev/null");
    const RunResult a2 = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=s=1920x1080:r=25:d=" + duration, "-c:v", "dnxhd", "-b:v", "36M",
                                     "-pix_fmt", "yuv422p", "-f", "mxf", dnxhd},
                                    "/dev/null");
    if (a1.status != 0 || a2.status != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    std::vector<std::string> names;
    for (long f = 0; f < files; ++f) {
        const std::string name = folder + "/m" + std::to_string(10000 + f) + ".mxf";
        if (!HardLink(f % 2 ? dnxhd : mpeg, name))
            return 1;
        names.push_back(name);
    }
    std::printf("file sizes: %.1f MB and %.1f MB\n", std::filesystem::file_size(mpeg) / 1e6,
                std::filesystem::file_size(dnxhd) / 1e6);

    // CSV of file rows: name, and the video, audio, length and rate columns; "Use MediaInfo" off.
    if (!CompareMediaListing(ProgramPath(argv[0]), work, folder, names, {}, files))
        return 1;
    const std::string csv = work + "/listing.csv";
    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s (listing %s)\n", work.c_str(), csv.c_str());
    return 0;
}
