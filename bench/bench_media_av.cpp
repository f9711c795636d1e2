// Times a listing of a folder of media files with the media columns against mediainfo on the same files.
//
//   bench_media_av [--files N] [--keep]
//
// Makes eight small media files with ffmpeg, sox and metaflac (WAVE, AVI, WMA, WMV, FLAC, FLV, MP4, M4A),
// copies them into N files (default 500) in a temporary folder, then runs, best of three each,
// "ambrelon -l FOLDER OUT.csv" with the media columns and "Use MediaInfo" off, and
// "mediainfo --Output=JSON" on all N files. Prints both times and their ratio.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    long files = 500;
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
    const std::string sources = work + "/sources";
    const std::string folder = work + "/media";
    mkdir(sources.c_str(), 0755);
    mkdir(folder.c_str(), 0755);

    const std::string ff = "/usr/bin/ffmpeg";
    const std::vector<std::string> quiet = {ff, "-hide_banner", "-loglevel", "error", "-y"};
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    const struct {
        const char* name;
        std::vector<std::string> args;
    } recipes[] = {
        {"a.wav", Concat(audio, {"-t", "10", "-ac", "2"})},
        {"b.avi",
         Concat(Concat(video, audio), {"-t", "10", "-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"})},
        {"c.wma", Concat(audio, {"-t", "10", "-c:a", "wmav2"})},
        {"d.wmv", Concat(Concat(video, audio), {"-t", "6", "-c:v", "wmv2", "-c:a", "wmav2"})},
        {"e.flac", Concat(audio, {"-t", "10", "-metadata", "title=T", "-metadata", "artist=A"})},
        {"f.flv", Concat(Concat(video, audio), {"-t", "4", "-c:v", "flv1", "-c:a", "libmp3lame"})},
        {"g.mp4",
         Concat(Concat(video, audio), {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"})},
        {"h.m4a", Concat(audio, {"-t", "4", "-c:a", "aac", "-metadata", "title=Song"})},
    };
    std::vector<std::string> made;
    for (const auto& r : recipes) {
        const std::string path = sources + "/" + r.name;
        if (!RunQuietly(Concat(Concat(quiet, r.args), {path}))) {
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

    // CSV of file rows: name, and the video, audio, length, rate and tag columns; "Use MediaInfo" off.
    if (!CompareMediaListing(ProgramPath(argv[0]), work, folder, listed, {"1228=1", "1395=1", "1259=1"},
                             files))
        return 1;
    RemoveOrKeep(work, keep);
    return 0;
}
