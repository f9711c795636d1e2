/*
 * Builds trees of files, folders, links and FIFOs under a fresh mkdtemp root, and reads trees back
 * through GNU find so tests can compare results. Each creation method opens the entry's parent
 * through OpenLongPath and applies an *at call to the last name, so entries can sit below very
 * long paths. Failures throw std::runtime_error carrying the errno text. Mode records entries that
 * lose any owner permission, and the destructor restores them before `rm -rf`. RunFind parses
 * NUL-ended -printf records into FindRow values, and ParseFindTime converts find's
 * seconds.fraction text.
 */
#include "tests/support/scan_fixture_helpers.h"

#include "platform/FileNameCodec.h"
#include "platform/PosixFile.h"

#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// errno must still come from the failing call, because its text is appended to what.
void Check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Splits at the last slash: "sub/deep/x.bin" gives name "x.bin" and returns "sub/deep"; "a.txt"
// gives name "a.txt" and returns "", which means the root.
std::string Parent(const std::string& rel, std::string& name) {
    const size_t slash = rel.rfind('/');
    if (slash == std::string::npos) {
        name = rel;
        return std::string();
    }
    name = rel.substr(slash + 1);
    return rel.substr(0, slash);
}

QString Arg(const std::string& bytes) {
    return DecodeFileName(bytes);
}

} // namespace

ScanFixture::ScanFixture() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty. mkdtemp overwrites the XXXXXX in place, so
    // pattern then holds the created root.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/am-scan-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    m_root = pattern;
}

ScanFixture::~ScanFixture() {
    // Permissions are restored first so that rm can descend into locked folders; errors here are
    // ignored.
    for (const std::string& rel : m_locked)
        chmod(Abs(rel).c_str(), 0755);
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), Arg(m_root)});
}

QString ScanFixture::RootPath() const {
    return DecodeFileName(m_root);
}

std::string ScanFixture::Abs(const std::string& rel) const {
    return rel.empty() ? m_root : m_root + "/" + rel;
}

// The parent folder of rel, opened for *at calls (any length).
static int OpenParent(const std::string& root, const std::string& rel, std::string& name) {
    const std::string parent = Parent(rel, name);
    // An empty parent means the entry sits directly in the root.
    const int fd =
        OpenLongPath(parent.empty() ? root : root + "/" + parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
    Check(fd >= 0, "open parent of " + rel);
    return fd;
}

void ScanFixture::Folder(const std::string& rel) {
    std::string name;
    const int fd = OpenParent(m_root, rel, name);
    const int rc = mkdirat(fd, name.c_str(), 0755);
    close(fd);
    Check(rc == 0, "mkdir " + rel);
}

void ScanFixture::File(const std::string& rel, size_t size) {
    std::string name;
    const int dir = OpenParent(m_root, rel, name);
    // O_EXCL makes creating a name that already exists fail and throw.
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    close(dir);
    Check(fd >= 0, "create " + rel);
    std::string data(size, 'x');
    // A single write call is made, and a short write counts as a failure.
    const bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    Check(ok, "write " + rel);
}

void ScanFixture::Link(const std::string& rel, const std::string& target) {
    std::string name;
    const int fd = OpenParent(m_root, rel, name);
    // The target is stored exactly as given, so it may be relative or point nowhere.
    const int rc = symlinkat(target.c_str(), fd, name.c_str());
    close(fd);
    Check(rc == 0, "symlink " + rel);
}

void ScanFixture::Fifo(const std::string& rel) {
    std::string name;
    const int fd = OpenParent(m_root, rel, name);
    const int rc = mkfifoat(fd, name.c_str(), 0644);
    close(fd);
    Check(rc == 0, "mkfifo " + rel);
}

void ScanFixture::Mode(const std::string& rel, unsigned mode) {
    std::string name;
    const int fd = OpenParent(m_root, rel, name);
    const int rc = fchmodat(fd, name.c_str(), mode, 0);
    close(fd);
    Check(rc == 0, "chmod " + rel);
    // Any mode that lacks one of the owner rwx bits is recorded, for example 0444 or 0, so the
    // destructor can reopen the entry.
    if ((mode & 0700) != 0700)
        m_locked.push_back(rel);
}

void ScanFixture::Times(const std::string& rel, int64_t seconds, long nanoseconds) {
    std::string name;
    const int fd = OpenParent(m_root, rel, name);
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    const int rc = utimensat(fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    close(fd);
    Check(rc == 0, "utimensat " + rel);
}

std::string ScanFixture::LongChain(const std::string& rel, size_t minBytes) {
    std::string path = rel;
    int level = 0;
    // Each level adds 201 bytes ("/" plus 200 copies of a letter that cycles a..z). Starting from
    // root+"/long" at 24 bytes with minBytes 4300, it takes 22 levels, reaching 4446 bytes.
    while (Abs(path).size() <= minBytes) {
        path += "/" + std::string(200, static_cast<char>('a' + level % 26));
        Folder(path);
        ++level;
    }
    return path;
}

void ScanFixture::BuildStandardTree(FileTime now) {
    const int64_t nowSeconds = FileTimeToUnixSeconds(now);
    const int64_t fixed = 1577934245; // 2020-01-02 03:04:05 UTC
    File("a.txt", 10239);
    File("b.TXT", 10240);
    File("c.doc", 10241);
    File("A.txt", 5);
    File(".hidden", 3);
    // The adjacent literals join into one name that holds the bytes 0xFF 0xFE, which are not valid
    // UTF-8.
    File("bad\xff\xfe"
         "name.txt",
         7);
    File("back\\slash.txt", 11);
    File("new\nline.txt", 13);
    File("ro.txt", 1);
    // Mode runs after File because the file is created with mode 0644.
    Mode("ro.txt", 0444);
    File("empty", 0);
    Folder("sub");
    Folder("Sub");
    File("Sub/z.txt", 26);
    Folder("sub/deep");
    File("sub/deep/x.bin", 100);
    Folder("sub/.hiddendir");
    File("sub/.hiddendir/y", 1);
    Link("linkfile", "a.txt");
    Link("linkdir", "sub");
    // This link points two levels up, back at the root, so following links loops.
    Link("sub/deep/up", "../..");
    Link("dangling", "no-such-target");
    Fifo("fifo");
    Folder("locked");
    File("locked/secret.txt", 9);
    Folder("long");
    const std::string deep = LongChain("long", 4300);
    File(deep + "/end.txt", 42);

    // The times are set relative to now: 25 hours ago, 23 hours ago, one hour ahead and 40 days
    // ago, around a one-day boundary.
    Times("a.txt", nowSeconds - 25 * 3600, 123456789);
    Times("b.TXT", nowSeconds - 23 * 3600);
    Times("c.doc", nowSeconds + 3600);
    Times("A.txt", fixed, 987654321);
    Times(".hidden", fixed);
    Times("sub/deep/x.bin", nowSeconds - 40 * 86400);
    Times("linkfile", fixed - 100);
    Times("dangling", fixed - 200);
    // This runs last, because once the mode is 0 nothing more can be created in the folder; the
    // entry is recorded for the destructor.
    Mode("locked", 0);
}

std::map<std::string, FindRow> RunFind(const std::string& root, bool followLinks,
                                       const std::vector<std::string>& extra) {
    QStringList args;
    if (followLinks)
        args << QStringLiteral("-L");
    args << Arg(root) << QStringLiteral("-mindepth") << QStringLiteral("1");
    for (const std::string& e : extra)
        args << Arg(e);
    // Fields are type, target type, size, mtime as seconds.fraction, depth and the path relative
    // to root. Each record ends in NUL, so names with newlines survive.
    args << QStringLiteral("-printf") << QStringLiteral("%y %Y %s %T@ %d %P\\0");
    QProcess find;
    find.start(QStringLiteral("find"), args);
    // find gets up to 60 s, and whatever it printed is parsed either way.
    find.waitForFinished(60000);
    const QByteArray out = find.readAllStandardOutput();
    std::map<std::string, FindRow> rows;
    for (const QByteArray& record : out.split('\0')) {
        if (record.isEmpty())
            continue;
        const std::string line = record.toStdString();
        // "%y %Y %s %T@ %d " then the path, which may hold blanks.
        size_t pos = 0;
        std::string fields[5];
        // Only the first five fields are split at blanks; everything after the fifth blank is the
        // path. So "f f 10 1700000000.5 1 a b.txt" keeps the path "a b.txt".
        for (std::string& field : fields) {
            const size_t blank = line.find(' ', pos);
            field = line.substr(pos, blank - pos);
            pos = blank + 1;
        }
        FindRow row;
        row.type = fields[0][0];
        row.targetType = fields[1][0];
        row.size = std::stoull(fields[2]);
        row.lastWrite = ParseFindTime(fields[3]);
        row.depth = std::stoi(fields[4]);
        rows[line.substr(pos)] = row;
    }
    return rows;
}

FileTime ParseFindTime(const std::string& text) {
    const size_t dot = text.find('.');
    const int64_t seconds = std::stoll(text.substr(0, dot));
    int64_t ticks = 0;
    if (dot != std::string::npos) {
        // The fraction is padded and cut to seven digits, which are added as ticks: ".5" gives
        // 5000000, and ".9876543210" gives 9876543.
        std::string fraction = text.substr(dot + 1) + "0000000";
        ticks = std::stoll(fraction.substr(0, 7));
    }
    // Without a dot, only whole seconds count.
    return FileTimeFromUnixSeconds(seconds) + ticks;
}
