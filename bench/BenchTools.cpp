#include "BenchTools.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

std::string MakeWorkFolder() {
    char tmpl[] = "/tmp/ambrelon-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return tmpl;
}

void UseHeadlessProgram(const std::string& work) {
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
}
