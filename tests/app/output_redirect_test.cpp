// Where a command-line save writes its OUTPUT, checked against a shell's ">" run by the same user on the
// same fixture: where ">" writes, the program writes (into the same file, keeping owner, mode, links and
// attributes as ">" keeps them); where ">" refuses, the program refuses with the same reason and changes
// nothing.
#include "tests/app/app_e2e_helpers.h"
#include "tests/app/traced_program_helpers.h"

#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a user who owns links and files but never runs anything

// What a fixture holds at one path.
struct Entry {
    mode_t type = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t links = 0;
    std::string link;
    std::string attributes;
    std::string content;

    // Everything but the content, which the shell and the program write differently.
    bool SameKeeping(const Entry& other) const {
        return type == other.type && mode == other.mode && uid == other.uid && gid == other.gid &&
               links == other.links && link == other.link && attributes == other.attributes;
    }
    bool operator==(const Entry& other) const { return SameKeeping(other) && content == other.content; }
    std::string Describe() const {
        std::ostringstream text;
        text << "type " << std::oct << type << " mode " << mode << std::dec << " owner " << uid << ':' << gid
             << " links " << links << (link.empty() ? "" : " -> " + link) << " attributes [" << attributes
             << "]";
        return text.str();
    }
};
using Snapshot = std::map<std::string, Entry>;

std::string UserAttributes(const std::string& path) {
    char names[4096];
    const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
    std::string text;
    for (ssize_t pos = 0; pos < size;) {
        const std::string name(names + pos);
        pos += static_cast<ssize_t>(name.size()) + 1;
        char value[256];
        const ssize_t n = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        text += name + '=' + std::string(value, n > 0 ? static_cast<size_t>(n) : 0) + ';';
    }
    return text;
}

Snapshot Take(const std::string& folder) {
    Snapshot snapshot;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            continue;
        Entry entry;
        entry.type = st.st_mode & S_IFMT;
        entry.mode = st.st_mode & 07777;
        entry.uid = st.st_uid;
        entry.gid = st.st_gid;
        entry.links = S_ISDIR(st.st_mode) ? 0 : st.st_nlink;
        if (S_ISLNK(st.st_mode)) {
            entry.link = std::filesystem::read_symlink(it->path()).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            entry.content.assign(std::istreambuf_iterator<char>(in), {});
        }
        entry.attributes = UserAttributes(path);
        snapshot[path.substr(folder.size())] = entry;
    }
    return snapshot;
}

// What changed from before to after: each path's new entry, or none where it went.
std::map<std::string, std::optional<Entry>> Changes(const Snapshot& before, const Snapshot& after) {
    std::map<std::string, std::optional<Entry>> changes;
    for (const auto& [path, entry] : before) {
        const auto now = after.find(path);
        if (now == after.end())
            changes[path] = std::nullopt;
        else if (!(now->second == entry))
            changes[path] = now->second;
    }
    for (const auto& [path, entry] : after)
        if (before.count(path) == 0)
            changes[path] = entry;
    return changes;
}

void Write(const std::string& path, const std::string& text, mode_t mode, uid_t owner) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
}

void Folder(const std::string& path, mode_t mode, uid_t owner) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
}

void Link(const std::string& text, const std::string& path, uid_t owner) {
    ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

// A block device number that no driver of this machine serves (the majors kept for local use).
dev_t UnservedBlockDevice() {
    std::ifstream devices("/proc/devices");
    std::string text((std::istreambuf_iterator<char>(devices)), {});
    const std::string block = text.substr(text.find("Block devices:"));
    for (const unsigned major : {60u, 61u, 62u, 63u, 120u, 121u, 122u})
        if (block.find('\n' + std::to_string(major) + ' ') == std::string::npos &&
            block.find(' ' + std::to_string(major) + ' ') == std::string::npos)
            return makedev(major, 0);
    return makedev(63, 0);
}

// What the test's own process holds open while a case runs.
class HeldOpen {
public:
    virtual ~HeldOpen() = default;
};

// A Unix socket with a name and nobody listening: the test's own process holds it.
class NamedSocket : public HeldOpen {
public:
    explicit NamedSocket(const std::string& path) {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        EXPECT_EQ(listen(m_fd, 1), 0);
    }
    ~NamedSocket() override { close(m_fd); }
    NamedSocket(const NamedSocket&) = delete;
    NamedSocket& operator=(const NamedSocket&) = delete;

private:
    int m_fd = -1;
};

// A FIFO's reader, so that ">" does not wait for one: the test's own process holds it open (read and
// write, which waits for nothing), and what is written stays in the pipe.
class FifoReader : public HeldOpen {
public:
    explicit FifoReader(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << path;
    }
    ~FifoReader() override {
        if (m_fd >= 0)
            close(m_fd);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

private:
    int m_fd = -1;
};

// A loop device over a file of 1 MiB, set up with losetup and let go at the end; Device() is 0 where none
// can be set up.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image) : m_image(image) {
        std::ofstream(image, std::ios::binary).flush();
        if (truncate(image.c_str(), 1 << 20) != 0)
            return;
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"),
                      {QStringLiteral("-f"), QStringLiteral("--show"), QString::fromStdString(image)});
        if (!losetup.waitForFinished(30000) || losetup.exitCode() != 0)
            return;
        m_path = losetup.readAllStandardOutput().trimmed().toStdString();
        struct stat st {};
        if (stat(m_path.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            m_device = st.st_rdev;
    }
    ~LoopDevice() {
        if (!m_path.empty())
            QProcess::execute(QStringLiteral("losetup"),
                              {QStringLiteral("-d"), QString::fromStdString(m_path)});
        unlink(m_image.c_str());
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    dev_t Device() const { return m_device; }

private:
    std::string m_image;
    std::string m_path;
    dev_t m_device = 0;
};

struct RedirectCase {
    const char* name;
    // Makes the fixture in a folder of its own (C: that folder, holding the current folder C/cwd, owned by
    // the user), and what the test holds open while it runs (held); returns OUTPUT, relative to C/cwd or
    // absolute.
    std::function<std::string(const std::string& c, std::vector<std::unique_ptr<HeldOpen>>& held)> make;
    uid_t user = kNobody;
    // Standard output goes to C/cwd/so.csv (made by make), opened for appending as ">>" opens it.
    bool stdoutToFile = false;
};

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
    std::map<std::string, std::optional<Entry>> changes;
};

class OutputRedirect : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to make the fixtures of other users";
        m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        m_bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
        if (m_setpriv.isEmpty() || m_bash.isEmpty())
            GTEST_SKIP() << "setpriv and bash are needed";
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/am-redirect-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        ASSERT_EQ(chmod(m_base.c_str(), 0755), 0);
        Folder(m_base + "/tree", 0755, 0);
        Write(m_base + "/tree/listed-file.txt", "a", 0644, 0);
        // The program's home, configuration and temporary folder belong to the user it runs as.
        ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                                    {QStringLiteral("-R"), QStringLiteral("65534:65534"), m_runner.Home()}),
                  0);
        ASSERT_EQ(chmod(QFile::encodeName(m_runner.Home()).constData(), 0755), 0);
    }
    void TearDown() override {
        if (!m_base.empty())
            std::filesystem::remove_all(m_base);
    }

    // Makes the case's fixture anew, runs the command as the case's user in C/cwd and tells what changed.
    Outcome Run(const RedirectCase& c, const QString& program,
                const std::function<QStringList(QString)>& args) {
        const std::string folder = m_base + "/case";
        std::filesystem::remove_all(folder);
        Folder(folder, 0755, 0);
        Folder(folder + "/cwd", 0755, c.user);
        std::vector<std::unique_ptr<HeldOpen>> held;
        const std::string output = c.make(folder, held);
        const Snapshot before = Take(folder);
        QProcess process;
        process.setProcessEnvironment(m_runner.Environment());
        process.setWorkingDirectory(QString::fromStdString(folder + "/cwd"));
        if (c.stdoutToFile)
            process.setStandardOutputFile(QString::fromStdString(folder + "/cwd/so.csv"), QIODevice::Append);
        const QStringList user = {QStringLiteral("--reuid=%1").arg(c.user),
                                  QStringLiteral("--regid=%1").arg(c.user), QStringLiteral("--clear-groups"),
                                  program};
        process.start(m_setpriv, user + args(QString::fromStdString(output)));
        process.closeWriteChannel();
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = process.readAllStandardOutput();
        outcome.err = process.readAllStandardError();
        outcome.changes = Changes(before, Take(folder));
        return outcome;
    }

    Outcome Shell(const RedirectCase& c) {
        return Run(c, m_bash, [](const QString& output) {
            return QStringList{QStringLiteral("-c"), QStringLiteral("echo x > \"$1\""),
                               QStringLiteral("bash"), output};
        });
    }
    Outcome Program(const RedirectCase& c) {
        return Run(c, m_runner.Program(), [this](const QString& output) { return ProgramArgs(output); });
    }
    // The program under strace, which logs its opens and writes with the paths of their descriptors (-y).
    Outcome TracedProgram(const RedirectCase& c, const QString& log) {
        const QStringList strace = {QStringLiteral("-f"),
                                    QStringLiteral("-qq"),
                                    QStringLiteral("-y"),
                                    QStringLiteral("-e"),
                                    QStringLiteral("trace=open,openat,write,pwrite64"),
                                    QStringLiteral("-o"),
                                    log,
                                    m_runner.Program()};
        return Run(c, QStandardPaths::findExecutable(QStringLiteral("strace")),
                   [&](const QString& output) { return strace + ProgramArgs(output); });
    }
    QStringList ProgramArgs(const QString& output) const {
        return {QStringLiteral("-c"),
                QStringLiteral("1414=1"),
                QStringLiteral("-c"),
                QStringLiteral("1519=0"),
                QStringLiteral("-l"),
                QString::fromStdString(m_base + "/tree"),
                output};
    }

    ProgramRunner m_runner;
    QString m_setpriv;
    QString m_bash;
    std::string m_base;
};

// The reason a shell gives, the last part of its message ("bash: line 1: out.csv: Permission denied").
QString ShellReason(const QByteArray& err) {
    const QString text = QString::fromUtf8(err).trimmed();
    return text.mid(text.lastIndexOf(QStringLiteral(": ")) + 2);
}

std::string Describe(const std::map<std::string, std::optional<Entry>>& changes) {
    std::string text;
    for (const auto& [path, entry] : changes)
        text += "  " + path + ": " + (entry ? entry->Describe() : std::string("removed")) + "\n";
    return text.empty() ? "  nothing\n" : text;
}

// The program did what the shell did: the same status (3 for any refusal, with the shell's reason) and the
// same changes, each written file keeping what the shell's kept.
void ExpectTheSame(const Outcome& shell, const Outcome& program) {
    ASSERT_GE(shell.status, 0) << "the shell did not end";
    const std::string expected = "the shell: status " + std::to_string(shell.status) + ", " +
                                 shell.err.toStdString() + "changes:\n" + Describe(shell.changes) +
                                 "the program: status " + std::to_string(program.status) + ", " +
                                 program.err.toStdString() + "changes:\n" + Describe(program.changes);
    if (shell.status == 0) {
        EXPECT_EQ(program.status, 0) << expected;
    } else {
        EXPECT_EQ(program.status, 3) << expected;
        EXPECT_TRUE(program.err.contains(ShellReason(shell.err).toUtf8())) << expected;
    }
    ASSERT_EQ(program.changes.size(), shell.changes.size()) << expected;
    for (const auto& [path, entry] : shell.changes) {
        const auto written = program.changes.find(path);
        ASSERT_NE(written, program.changes.end()) << path << '\n' << expected;
        ASSERT_EQ(written->second.has_value(), entry.has_value()) << path << '\n' << expected;
        if (!entry)
            continue;
        EXPECT_TRUE(written->second->SameKeeping(*entry)) << path << '\n' << expected;
        if (entry->type == S_IFREG) {
            EXPECT_TRUE(written->second->content.find("listed-file.txt") != std::string::npos) << path << '\n'
                                                                                               << expected;
        }
    }
    // What went into a pipe.
    if (shell.out == "x\n") {
        EXPECT_TRUE(program.out.contains("listed-file.txt")) << expected;
    }
}

} // namespace

TEST_F(OutputRedirect, WritesWhereTheShellWritesAndRefusesWhatItRefuses) {
    std::string manyLinks;
    for (int i = 0; i < 39; ++i)
        manyLinks += "d/";
    const std::vector<RedirectCase> cases = {
        {"a new file", [](const std::string&, auto&) { return std::string("out.csv"); }},
        {"the user's own file",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/out.csv", "old", 0640, kNobody);
             return std::string("out.csv");
         }},
        {"a link, then .. (the kernel's parent of where it leads)",
         [](const std::string& c, auto&) {
             Folder(c + "/elsewhere", 0755, kNobody);
             Folder(c + "/elsewhere/deep", 0755, kNobody);
             Link("../elsewhere/deep", c + "/cwd/lnk", kNobody);
             return std::string("lnk/../out.csv");
         }},
        {"a missing folder, then ..",
         [](const std::string&, auto&) { return std::string("missing/../o2.csv"); }},
        {"a file, then ..",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/file.csv", "file", 0644, kNobody);
             return std::string("file.csv/../o3.csv");
         }},
        {"a link ending in / to a file",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/real.csv", "real", 0644, kNobody);
             Link("real.csv/", c + "/cwd/o4.csv", kNobody);
             return std::string("o4.csv");
         }},
        {"a link ending in / to nothing",
         [](const std::string& c, auto&) {
             Link("new.csv/", c + "/cwd/o5.csv", kNobody);
             return std::string("o5.csv");
         }},
        {"a drop box (write and search, no read)",
         [](const std::string& c, auto&) {
             Folder(c + "/box", 0733, 0);
             return c + "/box/out.csv";
         }},
        {"more links on the way than the kernel follows",
         [&](const std::string& c, auto&) {
             // 39 links on the way, one at the end, two in its text: 42, where the kernel follows 40.
             Link(".", c + "/cwd/d", kNobody);
             Link(c + "/cwd/d/d/none.csv", c + "/cwd/end.csv", kNobody);
             return manyLinks + "end.csv";
         }},
        {"/dev/stdout, a pipe",
         [](const std::string& c, auto&) {
             Link("/dev/stdout", c + "/cwd/s.csv", 0);
             return std::string("s.csv");
         },
         0},
        // A FIFO or device is written as named: the type's extension goes only to a name that stands for
        // nothing or for a regular file.
        {"/dev/null, named without the extension",
         [](const std::string&, auto&) { return std::string("/dev/null"); }},
        {"a character device node named without the extension",
         [](const std::string& c, auto&) {
             const std::string node = c + "/cwd/nul";
             EXPECT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             EXPECT_EQ(chmod(node.c_str(), 0666), 0);
             return std::string("nul");
         }},
        {"a link to /dev/stdout named without the extension, run as root",
         [](const std::string& c, auto&) {
             Link("/dev/stdout", c + "/cwd/s", 0);
             return std::string("s");
         },
         0},
        {"a Unix socket named without the extension",
         [](const std::string& c, auto& sockets) {
             sockets.push_back(std::make_unique<NamedSocket>(c + "/cwd/sock"));
             chown((c + "/cwd/sock").c_str(), kNobody, kNobody);
             return std::string("sock");
         }},
        {"the user's own read-only file",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/ro.csv", "read only", 0444, kNobody);
             return std::string("ro.csv");
         }},
        {"root's file in a folder open to all, without sticky bit",
         [](const std::string& c, auto&) {
             Folder(c + "/open", 0777, 0);
             Write(c + "/open/r.csv", "root's", 0644, 0);
             return c + "/open/r.csv";
         }},
        {"a Unix socket",
         [](const std::string& c, auto& sockets) {
             sockets.push_back(std::make_unique<NamedSocket>(c + "/cwd/sock.csv"));
             chown((c + "/cwd/sock.csv").c_str(), kNobody, kNobody);
             return std::string("sock.csv");
         }},
        {"a block device node without device",
         [](const std::string& c, auto&) {
             const std::string node = c + "/cwd/blk.csv";
             EXPECT_EQ(mknod(node.c_str(), S_IFBLK | 0666, UnservedBlockDevice()), 0);
             EXPECT_EQ(chmod(node.c_str(), 0666), 0);
             return std::string("blk.csv");
         }},
        {"another user's writable file in a sticky folder",
         [](const std::string& c, auto&) {
             Folder(c + "/sticky", 01777, 0);
             Write(c + "/sticky/f.csv", "theirs", 0666, kStranger);
             return c + "/sticky/f.csv";
         }},
        // What ">" (an open with O_CREAT) may open of another user's in a sticky folder of a third: a file or
        // a FIFO as fs.protected_regular and fs.protected_fifos have it here (never changed by a test), any
        // other kind never where the folder is open to all.
        {"root and another user's file in a sticky folder open to all",
         [](const std::string& c, auto&) {
             Folder(c + "/sticky", 01777, kNobody);
             Write(c + "/sticky/f.csv", "theirs", 0644, kStranger);
             return c + "/sticky/f.csv";
         },
         0},
        {"root and another user's file in a sticky folder open to its group",
         [](const std::string& c, auto&) {
             Folder(c + "/sticky", 01775, kNobody);
             Write(c + "/sticky/f.csv", "theirs", 0644, kStranger);
             return c + "/sticky/f.csv";
         },
         0},
        {"root and another user's FIFO in a sticky folder open to all",
         [](const std::string& c, auto& held) {
             Folder(c + "/sticky", 01777, kNobody);
             const std::string fifo = c + "/sticky/fifo";
             EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
             EXPECT_EQ(chown(fifo.c_str(), kStranger, kStranger), 0);
             EXPECT_EQ(chmod(fifo.c_str(), 0666), 0);
             held.push_back(std::make_unique<FifoReader>(fifo));
             return fifo;
         },
         0},
        {"root and another user's character device in a sticky folder open to all",
         [](const std::string& c, auto&) {
             Folder(c + "/sticky", 01777, kNobody);
             const std::string node = c + "/sticky/nul";
             EXPECT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             EXPECT_EQ(chown(node.c_str(), kStranger, kStranger), 0);
             EXPECT_EQ(chmod(node.c_str(), 0666), 0);
             return node;
         },
         0},
        {"another user's file, run as root",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/theirs.csv", "theirs", 0644, kStranger);
             return std::string("theirs.csv");
         },
         0},
        {"a file with a second name",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/h.csv", "old", 0644, kNobody);
             EXPECT_EQ(link((c + "/cwd/h.csv").c_str(), (c + "/cwd/h2.csv").c_str()), 0);
             return std::string("h.csv");
         }},
        {"a file with an extended attribute",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/x.csv", "old", 0644, kNobody);
             EXPECT_EQ(setxattr((c + "/cwd/x.csv").c_str(), "user.origin", "kept", 4, 0), 0);
             return std::string("x.csv");
         }},
        {"a file with an access list",
         [](const std::string& c, auto&) {
             Write(c + "/cwd/acl.csv", "old", 0664, kNobody);
             // POSIX access list, version 2: owner rw, user 12345 rw, group r, mask rw, others r.
             struct {
                 uint16_t tag, perm;
                 uint32_t id;
             } entries[] = {
                 {0x01, 6, ~0u}, {0x02, 6, kStranger}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
             std::string acl("\x02\0\0\0", 4);
             acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
             EXPECT_EQ(
                 setxattr((c + "/cwd/acl.csv").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                 0);
             return std::string("acl.csv");
         }},
    };
    std::vector<RedirectCase> all = cases;
    // A block device that takes what is written: a loop device over a small file, where one can be set up.
    LoopDevice loop(m_base + "/loop.img");
    if (loop.Device() != 0) {
        all.push_back({"a block device", [&loop](const std::string& c, auto&) {
                           const std::string node = c + "/cwd/blk.csv";
                           EXPECT_EQ(mknod(node.c_str(), S_IFBLK | 0666, loop.Device()), 0);
                           EXPECT_EQ(chmod(node.c_str(), 0666), 0);
                           return std::string("blk.csv");
                       }});
        all.push_back({"a block device named without the extension", [&loop](const std::string& c, auto&) {
                           const std::string node = c + "/cwd/blk";
                           EXPECT_EQ(mknod(node.c_str(), S_IFBLK | 0666, loop.Device()), 0);
                           EXPECT_EQ(chmod(node.c_str(), 0666), 0);
                           return std::string("blk");
                       }});
    }

    for (const RedirectCase& c : all) {
        SCOPED_TRACE(c.name);
        const Outcome shell = Shell(c);
        const Outcome program = Program(c);
        ExpectTheSame(shell, program);
    }
}

namespace {

std::string ReadText(const std::string& path) {
    return ReadFile(QString::fromStdString(path)).toStdString();
}

} // namespace

// /dev/stdout, /dev/fd/1 and /proc/self/fd/1 name what standard output is, here a regular file: the listing
// is written as named (no extension), into that file and nowhere else, as ">" writes it.
TEST_F(OutputRedirect, NamesOfStandardOutputAreWrittenAsNamed) {
    const char* const kMadeByMistake = "/dev/stdout.csv";
    const bool madeBefore = access(kMadeByMistake, F_OK) == 0;
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        for (const uid_t user : {kNobody, uid_t(0)}) {
            SCOPED_TRACE(name + " as user " + std::to_string(user));
            const RedirectCase c{"standard output",
                                 [name](const std::string& c, auto&) {
                                     // Longer than the listing: what ">" leaves of it is nothing.
                                     std::string old;
                                     for (int i = 0; i < 5000; ++i)
                                         old += "OLD-CONTENT ";
                                     Write(c + "/cwd/so.csv", old, 0644, kNobody);
                                     return name;
                                 },
                                 user, true};
            const Outcome shell = Shell(c);
            EXPECT_EQ(ReadText(m_base + "/case/cwd/so.csv"), "x\n");
            const Outcome program = Program(c);
            ExpectTheSame(shell, program);
            const std::string written = ReadText(m_base + "/case/cwd/so.csv");
            EXPECT_NE(written.find("listed-file.txt"), std::string::npos) << program.err.toStdString();
            EXPECT_EQ(written.find("OLD-CONTENT"), std::string::npos);
        }
    if (!madeBefore && access(kMadeByMistake, F_OK) == 0) {
        unlink(kMadeByMistake);
        ADD_FAILURE() << "the listing went to a new file " << kMadeByMistake;
    }
}

// A refusal says the system's reason: "does not follow" only where the kernel declined a link as such (more
// links than it follows; fs.protected_symlinks, where already on), never for a folder the user may not
// search.
TEST_F(OutputRedirect, ARefusalSaysWhatTheSystemSaid) {
    struct Refusal {
        RedirectCase redirect;
        bool notFollowed;
    };
    std::vector<Refusal> refusals = {
        {{"a link into a folder the user may not search",
          [](const std::string& c, auto&) {
              Folder(c + "/closed", 0700, 0);
              Link("../closed/out.csv", c + "/cwd/l.csv", kNobody);
              return std::string("l.csv");
          }},
         false},
        {{"a link on the way into a folder the user may not search",
          [](const std::string& c, auto&) {
              Folder(c + "/closed", 0700, 0);
              Folder(c + "/closed/in", 0777, 0);
              Link("../closed/in", c + "/cwd/way", kNobody);
              return std::string("way/out.csv");
          }},
         false},
        {{"a link that leads to itself",
          [](const std::string& c, auto&) {
              Link("loop.csv", c + "/cwd/loop.csv", kNobody);
              return std::string("loop.csv");
          }},
         true},
    };
    // Where the kernel's protection is on, or can be turned on for the test.
    CProtectedSymlinks setting;
    if (setting.TurnOn().empty())
        refusals.push_back({{"another user's link in a sticky folder",
                             [](const std::string& c, auto&) {
                                 Folder(c + "/st", 01777, 0);
                                 Write(c + "/t.csv", "target", 0666, kNobody);
                                 Link("../t.csv", c + "/st/lk.csv", kStranger);
                                 return c + "/st/lk.csv";
                             }},
                            true});
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.redirect.name);
        const Outcome shell = Shell(r.redirect);
        EXPECT_NE(shell.status, 0) << "the shell wrote";
        const Outcome program = Program(r.redirect);
        ExpectTheSame(shell, program);
        EXPECT_EQ(program.err.contains("does not follow"), r.notFollowed) << program.err.toStdString();
    }
}

// Links in a sticky folder open to all, with the kernel's protection on (protected_symlinks=1). At the end
// of OUTPUT another user's link is refused, and those of the folder's owner and of the user who follows them
// are followed; on OUTPUT's way the kernel follows each of them.
TEST_F(OutputRedirect, LinksInAStickyFolderAreFollowedAsTheKernelFollowsThem) {
    CProtectedSymlinks setting;
    if (const std::string reason = setting.TurnOn(); !reason.empty())
        GTEST_SKIP() << reason;
    const struct {
        const char* owner;
        uid_t uid;
    } owners[] = {{"another user's", kStranger}, {"the folder owner's", 0}, {"the user's own", kNobody}};
    for (const auto& owner : owners) {
        const uid_t uid = owner.uid;
        const struct {
            RedirectCase redirect;
            bool followed;
        } cases[] = {
            {{"link on the way in a sticky folder",
              [uid](const std::string& c, auto&) {
                  Folder(c + "/st", 01777, 0);
                  Folder(c + "/target", 0777, 0);
                  Link("../target", c + "/st/md", uid);
                  return c + "/st/md/out.csv";
              }},
             true},
            {{"link at the end in a sticky folder",
              [uid](const std::string& c, auto&) {
                  Folder(c + "/st", 01777, 0);
                  Folder(c + "/target", 0777, 0);
                  Write(c + "/target/t.csv", "target", 0666, kNobody);
                  Link("../target/t.csv", c + "/st/lk.csv", uid);
                  return c + "/st/lk.csv";
              }},
             uid != kStranger},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(owner.owner) + ' ' + c.redirect.name);
            const Outcome shell = Shell(c.redirect);
            EXPECT_EQ(shell.status == 0, c.followed) << "the kernel's verdict: " << shell.err.toStdString();
            const Outcome program = Program(c.redirect);
            ExpectTheSame(shell, program);
        }
    }
}

// A link of the user's to another user's character device, FIFO or file in a sticky folder open to all: the
// kind ">" refuses there (a device always; a FIFO or file where fs.protected_fifos or fs.protected_regular
// is on, held on for the test) is refused as ">" refuses it, and never opened for writing: opening a device
// can act (a tape rewinds), and a FIFO's reader would see a writer come.
TEST_F(OutputRedirect, AnotherUsersObjectAtALinksEndIsJudgedBeforeItIsOpened) {
    if (const QString why = WhyNoStrace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const struct {
        const char* name;
        const char* setting; // the protection ">" needs to refuse it; none for a device
        std::function<void(const std::string& object, std::vector<std::unique_ptr<HeldOpen>>& held)> make;
    } kinds[] = {
        {"a character device", nullptr,
         [](const std::string& object, auto&) {
             EXPECT_EQ(mknod(object.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }},
        {"a FIFO with a reader", "protected_fifos",
         [](const std::string& object, auto& held) {
             EXPECT_EQ(mkfifo(object.c_str(), 0666), 0);
             held.push_back(std::make_unique<FifoReader>(object));
         }},
        {"a regular file", "protected_regular",
         [](const std::string& object, auto&) { std::ofstream(object) << "theirs"; }},
    };
    const QString log = QString::fromStdString(m_base + "/opens.log");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::optional<CProtectedSetting> setting;
        if (kind.setting) {
            setting.emplace(kind.setting);
            if (const std::string reason = setting->TurnOn(); !reason.empty()) {
                std::cout << "[  SKIPPED ] " << kind.name << ": " << reason << '\n';
                continue;
            }
        }
        const RedirectCase c{kind.name, [&kind](const std::string& c, auto& held) {
                                 Folder(c + "/sticky", 01777, 0);
                                 const std::string object = c + "/sticky/theirs";
                                 kind.make(object, held);
                                 EXPECT_EQ(chown(object.c_str(), kStranger, kStranger), 0);
                                 EXPECT_EQ(chmod(object.c_str(), 0666), 0);
                                 Link("../sticky/theirs", c + "/cwd/l.csv", kNobody);
                                 return std::string("l.csv");
                             }};
        const Outcome shell = Shell(c);
        EXPECT_EQ(ShellReason(shell.err), QStringLiteral("Permission denied")) << "the kernel's verdict";
        Write(log.toStdString(), "", 0644, c.user);
        const Outcome program = TracedProgram(c, log);
        ExpectTheSame(shell, program);
        const QByteArray opens = ReadFile(log);
        EXPECT_TRUE(opens.contains("l.csv")) << "the run's look at OUTPUT was not traced";
        EXPECT_EQ(WritesBelow(opens, QString::fromStdString(m_base + "/case/sticky")), "");
    }
}
