// Times a listing of a folder of MPEG, Matroska and MP3 files with the media columns against mediainfo on
// the same files.
//
//   bench_media_streams [--files N] [--large-seconds S] [--keep]
//
// Makes small files with ffmpeg (MPEG-1 and MPEG-2 program streams, a VOB with AC-3, a transport stream,
// a video elementary stream, Matroska with H.264 and AC-3, MP3 at constant and variable rate) and three
// large ones of S seconds at 12 Mbit/s (default 70 s, about 100 MB: program stream, transport stream,
// Matroska), links them into N files (default 300; the large ones once each) in a temporary folder, then
// runs, best of three each, "ambrelon -l FOLDER OUT.csv" with the media columns and "Use MediaInfo" off,
// and "mediainfo --Output=JSON" on all N files. Prints both times and their ratio.

#include "BenchTools.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    long files = 300;
    long largeSeconds = 70;
    bool keep = false;
    if (!ParseFilesAndKeep(argc, argv, 1, files, keep, "--large-seconds", &largeSeconds)) {
        std::fprintf(stderr, "usage: %s [--files N] [--large-seconds S] [--keep]\n", argv[0]);
        return 2;
    }
    if (files < 4 || largeSeconds < 1) {
        std::fprintf(stderr, "files must be at least 4 and the large files at least 1 s long\n");
        return 2;
    }

    const std::string work = MakeWorkFolder();
    const std::string sources = work + "/sources";
    const std::string folder = work + "/media";
    mkdir(sources.c_str(), 0755);
    mkdir(folder.c_str(), 0755);

    const std::string ff = "/usr/bin/ffmpeg";
    const std::vector<std::string> quiet = {ff, "-hide_banner", "-loglevel", "error", "-y"};
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25"};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    const std::vector<std::string> mpeg2 = {"-c:v", "mpeg2video"};
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const std::string large = std::to_string(largeSeconds);
    const std::vector<std::string> fast = {"-b:v", "12000k", "-maxrate", "12000k", "-bufsize", "4000k"};
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool large;
    } recipes[] = {
        {"a.mpg", Concat(Concat(video, audio), {"-t", "6", "-target", "pal-vcd"}), false},
        {"b.vob", Concat(Concat(Concat(video, audio), mpeg2), {"-t", "6", "-c:a", "ac3", "-f", "vob"}),
         false},
        {"c.ts", Concat(Concat(Concat(video, audio), mpeg2), {"-t", "6", "-c:a", "mp2", "-f", "mpegts"}),
         false},
        {"d.mpg", Concat(Concat(video, mpeg2), {"-t", "6", "-f", "mpeg2video"}), false},
        {"e.mkv", Concat(Concat(Concat(video, audio), h264), {"-t", "6", "-b:v", "1000k", "-c:a", "ac3"}),
         false},
        {"f.mp3", Concat(audio, {"-t", "10", "-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=T"}),
         false},
        {"g.mp3", Concat(audio, {"-t", "10", "-c:a", "libmp3lame", "-q:a", "2"}), false},
        {"big.mpg",
         Concat(Concat(Concat(Concat(video, audio), mpeg2), fast), {"-t", large, "-c:a", "mp2", "-f", "vob"}),
         true},
        {"big.ts",
         Concat(Concat(Concat(Concat(video, audio), mpeg2), fast),
                {"-t", large, "-c:a", "mp2", "-f", "mpegts"}),
         true},
        {"big.mkv", Concat(Concat(Concat(Concat(video, audio), h264), fast), {"-t", large, "-c:a", "ac3"}),
         true},
    };
    std::vector<std::string> small;
    std::vector<std::string> listed;
    for (const auto& r : recipes) {
        const std::string path = (r.large ? folder : sources) + "/" + r.name;
        if (!RunQuietly(Concat(Concat(quiet, r.args), {path}))) {
            std::fprintf(stderr, "ffmpeg failed on %s\n", r.name);
            return 1;
        }
        (r.large ? listed : small).push_back(path);
    }
    // The small files fill the folder up to N, as links: their bytes stay in the page cache for both runs.
    for (long f = static_cast<long>(listed.size()); f < files; ++f) {
        const std::string& source = small[static_cast<size_t>(f) % small.size()];
        const std::string path =
            folder + "/m" + std::to_string(f) + std::filesystem::path(source).extension().string();
        std::error_code error;
        std::filesystem::create_hard_link(source, path, error);
        if (error)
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
