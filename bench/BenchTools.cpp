/*
 * Helpers for the benchmark programs: running a program and measuring it, building file trees,
 * parsing arguments and printing comparisons. RunProgram forks, sends the child's standard output
 * to a file and execs the path in args[0]. It takes wall time from a steady clock, and CPU time
 * and peak memory from wait4's resource usage. BestOfThree and the media comparison build on it.
 * MakeShapedTree first plans the folders as ShapeFolder records in memory, then MakeShapeFolder
 * creates them depth first through directory descriptors. One mt19937 drives both steps, so the
 * seed fixes every choice of name, size and time.
 */
#include "BenchTools.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>

// The argv pointers point into args, which lives until the child has called execv. If fork fails
// or wait4 fails, the result keeps its defaults: status -1 and zero times.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The clock starts before fork, so the wall time includes fork and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // If the output file cannot be opened, the child keeps the parent's standard output.
        const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
        // execv does not search PATH, so args[0] must be a path; a failed exec shows as status
        // 127.
        execv(argv[0], argv.data());
        // _exit keeps the child from flushing stdio buffers copied from the parent and from
        // running its exit handlers.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // User 1 s + 500000 µs and system 0 s + 250000 µs give 1 + 750000/1e6 = 1.75 s.
        result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        result.maxRssKb = usage.ru_maxrss;
        // A child killed by a signal reports 128 plus the signal number, as shells do; SIGKILL (9)
        // gives 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
}

// Every run truncates and rewrites stdoutPath. best.cpuSeconds is not filled and stays 0.
RunResult BestOfThree(const std::vector<std::string>& args, const std::string& stdoutPath) {
    RunResult best;
    for (int i = 0; i < 3; ++i) {
        const RunResult r = RunProgram(args, stdoutPath);
        if (r.status != 0)
            return r;
        // The i == 0 case is needed because best.seconds starts at 0, which no run would undercut.
        if (i == 0 || r.seconds < best.seconds)
            best.seconds = r.seconds;
        if (r.maxRssKb > best.maxRssKb)
            best.maxRssKb = r.maxRssKb;
        best.status = 0;
    }
    return best;
}

// Folders 0 to 49 are the top folders themselves. A later folder goes below top d%50, so d = 123
// gives root/d23/s123. A repeated mkdir of an existing top folder simply fails and is ignored.
// folders must be at least 1 when files is positive, since f % folders picks each file's folder.
void MakeTree(const std::string& root, long files, long folders) {
    std::vector<std::string> dirs;
    for (long d = 0; d < folders; ++d) {
        // Two levels: 50 top folders, the rest below them.
        const std::string top = root + "/d" + std::to_string(d % 50);
        mkdir(top.c_str(), 0755);
        const std::string dir = d < 50 ? top : top + "/s" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        dirs.push_back(dir);
    }
    std::string content(4096, 'x');
    for (long f = 0; f < files; ++f) {
        const std::string path =
            dirs[static_cast<size_t>(f % folders)] + "/file" + std::to_string(f) + ".dat";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        // File 5000 gets 5000 % 4096 = 904 bytes. File 0 and every 4096th file stay empty and skip
        // the write.
        const size_t size = static_cast<size_t>(f % 4096);
        if (size && write(fd, content.data(), size) < 0)
            std::perror(path.c_str());
        close(fd);
    }
}

namespace {

// A name of minLength to maxLength characters; about one in twenty holds letters beyond ASCII.
std::string RandomName(std::mt19937& random, int minLength, int maxLength) {
    static const char kAscii[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.()";
    static const char* const kWide[] = {"\xc3\xa4",     "\xc3\xa9",     "\xc3\x9f", "\xce\xa9",
                                        "\xe6\x97\xa5", "\xe6\x9c\xac", "\xd0\x96", "\xf0\x9f\x98\x80"};
    const int length = std::uniform_int_distribution<int>(minLength, maxLength)(random);
    // About one name in twenty is wide. In it, about one step in four appends a multi-byte kWide
    // string, so the name has more bytes than its length.
    const bool wide = random() % 20 == 0;
    std::string name;
    for (int i = 0; i < length; ++i) {
        if (wide && random() % 4 == 0)
            name += kWide[random() % std::size(kWide)];
        else
            name += kAscii[random() % (sizeof kAscii - 1)];
    }
    // front() needs a length of at least 1; the callers ask for 3 or more. "." becomes "n" and
    // ".." becomes "n.".
    if (name == "." || name == ".." || name.front() == ' ')
        name.front() = 'n';
    return name;
}

// children holds indexes into the planned folders vector; files is how many files to create in
// this folder.
struct ShapeFolder {
    std::vector<size_t> children;
    long files = 0;
};

void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// Makes folder index below parentFd as name, its files, then its children, depth first.
void MakeShapeFolder(int parentFd, const std::string& name, const std::vector<ShapeFolder>& folders,
                     size_t index, bool randomNames, std::mt19937& random) {
    // Exits if the folder already exists, so the tree is always made fresh.
    if (mkdirat(parentFd, name.c_str(), 0755) != 0)
        Fail(name);
    // Working through descriptors keeps every path short even in 200-level chains. The recursion
    // holds one descriptor open per level.
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(name);
    const ShapeFolder& folder = folders[index];
    for (long f = 0; f < folder.files; ++f) {
        int file = -1;
        // O_EXCL never overwrites a file. A random name that collides is redrawn, up to 102 tries
        // in all; fixed names do not collide.
        for (int attempt = 0; file < 0; ++attempt) {
            const std::string fileName = randomNames
                                             ? RandomName(random, 3, 60)
                                             : std::string("file").append(std::to_string(f)).append(".dat");
            file = openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (file < 0 && (errno != EEXIST || attempt > 100))
                Fail(fileName);
        }
        // Sizes run from 0 to 1048575 bytes. ftruncate only extends the file, so its contents stay
        // sparse.
        const off_t size = static_cast<off_t>(random() % (1u << 20));
        if (ftruncate(file, size) != 0)
            Fail("ftruncate");
        // Last write times from 2000 to 2024.
        const struct timespec times[2] = {{946684800 + static_cast<time_t>(random() % 788918400), 0},
                                          {946684800 + static_cast<time_t>(random() % 788918400),
                                           static_cast<long>(random() % 1000000000)}};
        // A failure to set the times is ignored.
        futimens(file, times);
        close(file);
    }
    long number = 0;
    for (const size_t child : folder.children) {
        for (int attempt = 0;; ++attempt) {
            const std::string childName = randomNames ? RandomName(random, 3, 60)
                                                      : std::string(1, 'd').append(std::to_string(number++));
            // A name is free when nothing, not even a symlink, exists under it. Fixed names
            // advance number only when a name is drawn.
            if (faccessat(fd, childName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
                MakeShapeFolder(fd, childName, folders, child, randomNames, random);
                break;
            }
            if (attempt > 100)
                Fail(childName);
        }
    }
    close(fd);
}

} // namespace

const char* TreeShapeName(TreeShape shape) {
    switch (shape) {
    case TreeShape::Wide:
        return "wide";
    case TreeShape::Bushy:
        return "bushy";
    case TreeShape::Deep:
        return "deep";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

bool ParseTreeShape(const char* name, TreeShape& shape) {
    // The comparison is exact and case-sensitive; shape is left unchanged when nothing matches.
    for (const TreeShape s : {TreeShape::Wide, TreeShape::Bushy, TreeShape::Deep}) {
        if (!std::strcmp(name, TreeShapeName(s))) {
            shape = s;
            return true;
        }
    }
    return false;
}

void MakeShapedTree(const std::string& root, long files, TreeShape shape, unsigned seed) {
    std::mt19937 random(seed);
    // Folder 0 is the root; every other folder names its parent by being in its children.
    std::vector<ShapeFolder> folders(1);
    // For example, Wide with 100000 files plans max(1, 100000/5000) = 20 folders, all children of
    // the root.
    const long perFolder = shape == TreeShape::Wide ? 5000 : 20;
    const long count = std::max(1L, files / perFolder);
    for (long k = 1; k < count; ++k) {
        size_t parent = 0;
        if (shape == TreeShape::Bushy)
            parent = random() % folders.size(); // a random tree: most folders a few levels down
        else if (shape == TreeShape::Deep && k % 200 != 0)
            parent = folders.size() - 1; // chains of 200 levels below the root
        // The new folder's index is folders.size() before emplace_back, so the push must come
        // first.
        folders[parent].children.push_back(folders.size());
        folders.emplace_back();
    }
    for (long f = 0; f < files; ++f) {
        // Files are spread round robin except in Bushy; the root folder gets files too.
        const size_t folder = shape == TreeShape::Bushy ? random() % folders.size() : f % folders.size();
        folders[folder].files += 1;
    }
    // root itself is created by mkdirat below its parent, so root must not exist yet.
    const int parentFd = open(std::filesystem::path(root).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (parentFd < 0)
        Fail(root);
    MakeShapeFolder(parentFd, std::filesystem::path(root).filename(), folders, 0, shape == TreeShape::Bushy,
                    random);
    close(parentFd);
}

std::string ProgramPath(const char* argv0) {
    std::error_code ec;
    // /proc/self/exe names the running binary on Linux; if it fails, the folder of argv0 is used.
    const auto self = std::filesystem::canonical("/proc/self/exe", ec);
    const std::string folder =
        ec ? std::filesystem::path(argv0).parent_path().string() : self.parent_path().string();
    return folder + "/ambrelon";
}

std::string MakeWorkFolder() {
    // mkdtemp replaces the XXXXXX and creates the folder with mode 0700.
    char tmpl[] = "/tmp/ambrelon-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return tmpl;
}

void UseHeadlessProgram(const std::string& work) {
    // Overwrites any existing value. Children inherit these settings, so they must be set before
    // the runs.
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
}

bool RunQuietly(const std::vector<std::string>& args) {
    return RunProgram(args, "/dev/null").status == 0;
}

bool BestOfThreeOrReport(const char* name, const std::vector<std::string>& args,
                         const std::string& stdoutPath, RunResult& result) {
    result = BestOfThree(args, stdoutPath);
    if (result.status == 0)
        return true;
    std::fprintf(stderr, "%s failed with status %d\n", name, result.status);
    return false;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

bool ParseFilesAndKeep(int argc, char** argv, int first, long& files, bool& keep, const char* extraName,
                       long* extra) {
    // atol gives 0 for text that is no number. A flag that needs a value but ends argv returns
    // false. extra must be non-null when extraName is given.
    for (int i = first; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atol(argv[++i]);
        else if (extraName && !std::strcmp(argv[i], extraName) && i + 1 < argc)
            *extra = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else
            return false;
    }
    return true;
}

bool HardLink(const std::string& source, const std::string& name) {
    if (link(source.c_str(), name.c_str()) == 0)
        return true;
    std::perror(name.c_str());
    return false;
}

// link fails across file systems, for example; copy_file then copies, but with default options
// fails when name exists.
bool LinkOrCopy(const std::string& source, const std::string& name) {
    if (link(source.c_str(), name.c_str()) == 0)
        return true;
    std::error_code ec;
    if (std::filesystem::copy_file(source, name, ec))
        return true;
    std::fprintf(stderr, "%s: %s\n", name.c_str(), ec.message().c_str());
    return false;
}

// The throwing overload of remove_all, so a failure raises std::filesystem::filesystem_error.
void RemoveOrKeep(const std::string& work, bool keep) {
    if (!keep)
        std::filesystem::remove_all(work);
    else
        std::printf("kept %s\n", work.c_str());
}

std::vector<std::string> MediaColumnsListing(const std::string& program, const std::string& folder,
                                             const std::string& csv) {
    return {program,  "-l",     folder,   csv,      "-c",     "1414=1", "1402=0", "1514=0",
            "1714=0", "1389=1", "1245=1", "1283=1", "1284=1", "1241=1", "1243=1", "1233=1",
            "1235=1", "1254=1", "1237=1", "1239=1", "1604=1", "1605=1"};
}

std::vector<std::string> MediainfoJson(const std::vector<std::string>& files) {
    // An absolute path, because RunProgram does not search PATH.
    return Concat({"/usr/bin/mediainfo", "--Output=JSON"}, files);
}

bool CompareMediaListing(const std::string& program, const std::string& work, const std::string& folder,
                         const std::vector<std::string>& files, const std::vector<std::string>& extraSettings,
                         long count) {
    UseHeadlessProgram(work);
    const std::string csv = work + "/listing.csv";
    RunResult a;
    RunResult m;
    // The short-circuit skips mediainfo once ambrelon has failed. ambrelon's standard output is
    // discarded; its CSV goes to listing.csv.
    if (!BestOfThreeOrReport("ambrelon", Concat(MediaColumnsListing(program, folder, csv), extraSettings),
                             "/dev/null", a) ||
        !BestOfThreeOrReport("mediainfo", MediainfoJson(files), work + "/mediainfo.json", m))
        return false;
    PrintMediaTimes(count, a, m);
    return true;
}

void PrintMediaTimes(long files, const RunResult& ambrelon, const RunResult& mediainfo) {
    std::printf("files: %ld\n", files);
    // 51200 KB prints as 50.0 MiB. Ratio prints 0 when mediainfo's time is 0.
    std::printf("ambrelon CSV listing with media columns: %.3f s (best of 3), peak memory %.1f MiB\n",
                ambrelon.seconds, ambrelon.maxRssKb / 1024.0);
    std::printf("mediainfo --Output=JSON:                 %.3f s (best of 3)\n", mediainfo.seconds);
    std::printf("ratio ambrelon/mediainfo:                %.2f\n",
                Ratio(ambrelon.seconds, mediainfo.seconds));
}
