/*
 * Reads and rewrites a small key=value file. ReadWhole loads the whole file up to a size limit,
 * SplitLines cuts it into lines without line feeds or trailing carriage returns, and KeyOf matches
 * a line to a key. ReadValue takes the first matching line. WriteValue rebuilds the text with the
 * key set once, then replaces the file through a temporary file in the same folder and a rename.
 */
#include "shellext/state/StateFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace StateFile {

namespace {

// A state file is a handful of lines; anything larger is not ours.
constexpr size_t kMaxSize = 1 << 20;

std::string Reason(const char* step, const std::string& path, int error) {
    return std::string(step) + " \"" + path + "\": " + std::strerror(error);
}

// Reads the whole file. False with errno set when it cannot be opened or read, or is too large.
bool ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    // O_NONBLOCK keeps open from waiting on a FIFO or device. Such files are then refused as not
    // regular, with EINVAL.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        errno = saved;
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Once the total would pass 1 MiB (1048576 bytes), reading stops and fails with EFBIG.
        if (got < 0 || text.size() + static_cast<size_t>(got) > kMaxSize) {
            const int saved = got < 0 ? errno : EFBIG;
            close(fd);
            errno = saved;
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line feed adds no empty line: "a=1\n\nb=2\n" gives "a=1", "" and "b=2", and empty
    // text gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool KeyOf(const std::string& line, const std::string& key) {
    // The key must be followed directly by "=". For key "K", the lines "K=1" and "K=" match, while
    // "K", "KX=1" and " K=1" do not.
    return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=';
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

bool ReadValue(const std::string& path, const std::string& key, std::string& value) {
    std::string text;
    if (key.empty() || !ReadWhole(path, text))
        return false;
    for (const std::string& line : SplitLines(text)) {
        if (KeyOf(line, key)) {
            value = line.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

bool WriteValue(const std::string& path, const std::string& key, const std::string& value,
                std::string& error) {
    // A key with "=", CR or LF, or a value with CR or LF, would split or shift lines, so it is
    // refused.
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
        error = "Invalid state entry \"" + key + "\".";
        return false;
    }
    std::string old;
    // A missing file counts as empty. ReadWhole has cleared old, so the loop adds nothing and only
    // the new key is written.
    if (!ReadWhole(path, old) && errno != ENOENT) {
        error = Reason("Cannot read", path, errno);
        return false;
    }
    std::string text;
    bool written = false;
    for (const std::string& line : SplitLines(old)) {
        if (KeyOf(line, key)) {
            // Later lines with the same key are dropped, so the key ends up on one line, at the
            // place where it first appeared.
            if (written)
                continue;
            text += key + '=' + value + '\n';
            written = true;
        } else {
            text += line + '\n';
        }
    }
    if (!written)
        text += key + '=' + value + '\n';

    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/c/a/ambrelon.state" the temporary file is "/c/a/.ambrelon.state-XXXXXX". It sits
    // beside the target, so the rename stays within one file system.
    std::string temp = folder + (folder.back() == '/' ? "" : "/") + "." + name + "-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("Cannot create a file in", folder, errno);
        return false;
    }
    // fsync puts the new contents on disk before they replace the old file. errno is saved at once
    // because close may change it.
    const bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !ok) {
        const int saved = ok ? errno : writeError;
        unlink(temp.c_str());
        error = Reason("Cannot write", temp, saved);
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        error = Reason("Cannot replace", path, saved);
        return false;
    }
    return true;
}

} // namespace StateFile
