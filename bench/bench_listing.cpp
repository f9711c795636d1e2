// Times a CSV listing of a generated tree by ambrelon against find -printf of the same fields.
//
//   bench_listing [--files N] [--folders M] [--keep]
//
// Builds a tree of N files (default 200,000) spread over M folders (default 2,000) in a temporary folder,
// then runs, best of three each, "ambrelon -l TREE OUT.csv" with the columns name, folder, size and
// modification time, and "find TREE -type f -printf '%f;%h;%s;%T@\n'". Prints both times, their ratio and
// ambrelon's peak memory.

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

struct RunResult {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.maxRssKb = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
}

RunResult BestOfThree(const std::vector<std::string>& args, const std::string& stdoutPath) {
    RunResult best;
    for (int i = 0; i < 3; ++i) {
        const RunResult r = RunProgram(args, stdoutPath);
        if (r.status != 0)
            return r;
        if (i == 0 || r.seconds < best.seconds)
            best.seconds = r.seconds;
        if (r.maxRssKb > best.maxRssKb)
            best.maxRssKb = r.maxRssKb;
        best.status = 0;
    }
    return best;
}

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
        const size_t size = static_cast<size_t>(f % 4096);
        if (size && write(fd, content.data(), size) < 0)
            std::perror(path.c_str());
        close(fd);
    }
}

std::string ProgramPath(const char* argv0) {
    std::error_code ec;
    const auto self = std::filesystem::canonical("/proc/self/exe", ec);
    const std::string folder =
        ec ? std::filesystem::path(argv0).parent_path().string() : self.parent_path().string();
    return folder + "/ambrelon";
}

} // namespace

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

    char tmpl[] = "/tmp/ambrelon-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = tmpl;
    const std::string tree = work + "/tree";
    mkdir(tree.c_str(), 0755);
    std::printf("Generating %ld files in %ld folders under %s ...\n", files, folders, tree.c_str());
    std::fflush(stdout);
    MakeTree(tree, files, folders);

    // A configuration home of its own, and no display: the program runs headless.
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");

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
