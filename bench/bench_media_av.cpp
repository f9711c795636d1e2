// Times a listing of a folder of media files with the media columns against mediainfo on the same files.
//
//   bench_media_av [--files N] [--keep]
//
// Makes eight small media files with ffmpeg, sox and metaflac (WAVE, AVI, WMA, WMV, FLAC, FLV, MP4, M4A),
// copies them into N files (default 500) in a temporary folder, then runs, best of three each,
// "ambrelon -l FOLDER OUT.csv" with the media columns and "Use MediaInfo" off, and
// "mediainfo --Output=JSON" on all N files. Prints both times and their ratio.

#include "BenchTools.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Make(const std::vector<std::string>& args) {
    return RunProgram(args, "/dev/null").status == 0;
}

} // namespace

int main(int argc, char** argv) {
    long files = 500;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--files N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (files < 1) {
        std::fprintf(stderr, "files must be at least 1\n");
        return 2;
    }

    const std::string work = MakeWorkFolder();
    const std::string sources = work + "/sources";
    const std::string folder = work + "/media";
    mkdir(sources.c_str(), 0755);
    mkdir(folder.c_str(), 0755);

    const std::string ff = "/usr/bin/ffmpeg";
    const std::vector<std::string> quiet = {ff, "-hide_banner", "-loglevel", "error", "-y"};
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    const auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
    } recipes[] = {
        {"a.wav", cat(audio, {"-t", "10", "-ac", "2"})},
        {"b.avi",
         cat(cat(video, audio), {"-t", "10", "-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"})},
        {"c.wma", cat(audio, {"-t", "10", "-c:a", "wmav2"})},
        {"d.wmv", cat(cat(video, audio), {"-t", "6", "-c:v", "wmv2", "-c:a", "wmav2"})},
        {"e.flac", cat(audio, {"-t", "10", "-metadata", "title=T", "-metadata", "artist=A"})},
        {"f.flv", cat(cat(video, audio), {"-t", "4", "-c:v", "flv1", "-c:a", "libmp3lame"})},
        {"g.mp4",
         cat(cat(video, audio), {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"})},
        {"h.m4a", cat(audio, {"-t", "4", "-c:a", "aac", "-metadata", "title=Song"})},
    };
    std::vector<std::string> made;
    for (const auto& r : recipes) {
        const std::string path = sources + "/" + r.name;
        if (!Make(cat(cat(quiet, r.args), {path}))) {
            std::fprintf(stderr, "ffmpeg failed on %s\n", r.name);
            return 1;
        }
        made.push_back(path);
    }
    std::vector<std::string> listed;
    for (long f = 0; f < files; ++f) {
        const std::string& source = made[static_cast<size_t>(f) % made.size()];
        const std::string path =
            folder + "/m" + std::to_string(f) + std::filesystem::path(source).extension().string();
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        listed.push_back(path);
    }

    UseHeadlessProgram(work);

    const std::string program = ProgramPath(argv[0]);
    const std::string csv = work + "/listing.csv";
    // CSV of file rows: name, and the video, audio, length, rate and tag columns; "Use MediaInfo" off.
    const std::vector<std::string> ambrelon = {
        program,  "-l",     folder,   csv,      "-c",     "1414=1", "1402=0", "1514=0", "1714=0",
        "1389=1", "1245=1", "1283=1", "1284=1", "1241=1", "1243=1", "1233=1", "1235=1", "1254=1",
        "1237=1", "1239=1", "1604=1", "1605=1", "1228=1", "1395=1", "1259=1"};
    const RunResult a = BestOfThree(ambrelon, "/dev/null");
    if (a.status != 0) {
        std::fprintf(stderr, "ambrelon failed with status %d\n", a.status);
        return 1;
    }
    const RunResult m =
        BestOfThree(cat({"/usr/bin/mediainfo", "--Output=JSON"}, listed), work + "/mediainfo.json");
    if (m.status != 0) {
        std::fprintf(stderr, "mediainfo failed with status %d\n", m.status);
        return 1;
    }
    std::printf("files: %ld\n", files);
    std::printf("ambrelon CSV listing with media columns: %.3f s (best of 3), peak memory %.1f MiB\n",
                a.seconds, a.maxRssKb / 1024.0);
    std::printf("mediainfo --Output=JSON:                 %.3f s (best of 3)\n", m.seconds);
    std::printf("ratio ambrelon/mediainfo:                %.2f\n",
                m.seconds > 0 ? a.seconds / m.seconds : 0.0);
    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
    return 0;
}
