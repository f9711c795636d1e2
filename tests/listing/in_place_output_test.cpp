// Every output type written through a descriptor that cannot be read back or positioned (a file open only for
// writing or for appending, a FIFO, a device), as the staging lends one for a listing written in place: the
// whole listing arrives, the same as through a file open for reading and writing.
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/ListingRun.h"
#include "listing/StandardPhases.h"
#include "tests/listing/output_kind_helpers.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/xlsx_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Target { WriteOnly, ReadWriteAppending, Fifo, DevNull };

struct TargetCase {
    const char* what;
    Target target;
};

const TargetCase kTargets[] = {
    {"write-only regular file", Target::WriteOnly},
    {"regular file open for appending", Target::ReadWriteAppending},
    {"FIFO read by cat", Target::Fifo},
    {"/dev/null", Target::DevNull},
};

QByteArray Encode(const QString& path) {
    return QFile::encodeName(path);
}

// Opens the write end of a FIFO once its reader has it open.
int OpenFifoForWriting(const QString& fifo, QProcess& reader) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const int fd = open(Encode(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || reader.state() == QProcess::NotRunning)
            return -1;
        usleep(10000);
    }
    return -1;
}

class InPlaceOutput : public ::testing::Test {
protected:
    void SetUp() override {
        UseBuildProgramFolder();
        m_tree = MakeListedTree(m_folder);
    }

    std::unique_ptr<CTestEngine> Engine(const OutputKind& kind) const { return SaveEngine(m_tree, kind); }

    // A whole run of the real phases into fd; the problems it reported, or "" when it was done.
    QString RunInto(const OutputKind& kind, int fd, const QString& path) const {
        auto engine = Engine(kind);
        engine->m_settings.m_strOutputPath = path;
        engine->m_settings.m_nOutputFd = fd;
        CAmListingPhases phases = StandardListingPhases();
        phases.createSchema(*engine);
        const ListingResult result = RunListing(*engine, phases);
        const QString problems = engine->m_output.m_outputProblems.join(u'\n');
        if (result == LISTING_DONE && problems.isEmpty())
            return {};
        return QStringLiteral("result %1: ").arg(static_cast<int>(result)) + problems;
    }

    // The listing written through a descriptor open for reading and writing, as the staging lends its own
    // hidden file.
    QString Reference(const OutputKind& kind) const {
        const QString path = m_folder.File(QStringLiteral("reference") + QLatin1String(kind.extension));
        const int fd = open(Encode(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << strerror(errno);
        EXPECT_EQ(RunInto(kind, fd, path), QString());
        close(fd);
        return path;
    }

    CTestFolder m_folder;
    QString m_tree;
};

TEST_F(InPlaceOutput, EveryTypeWritesItsWholeListingIntoWhatCannotBeReadBack) {
    // An earlier listing longer than the new one: what is left of it would show after the new one's end.
    const QByteArray earlier = QByteArray("earlier listing\r\n").repeated(20000);
    for (const OutputKind& kind : kKinds) {
        const QString reference = Reference(kind);
        const QByteArray expected = ListingText(reference, kind);
        ASSERT_TRUE(expected.contains("alpha") && expected.contains("beta")) << kind.what;
        for (const TargetCase& target : kTargets) {
            SCOPED_TRACE(std::string(kind.what) + " into a " + target.what);
            const QString out = m_folder.File(QStringLiteral("out") + QLatin1String(kind.extension));
            QFile::remove(out);
            QString written = out;
            QProcess reader;
            int fd = -1;
            switch (target.target) {
            case Target::WriteOnly:
            case Target::ReadWriteAppending:
                WriteAllBytes(out, earlier);
                fd = open(Encode(out).constData(),
                          (target.target == Target::WriteOnly ? O_WRONLY : O_RDWR | O_APPEND) | O_CLOEXEC);
                break;
            case Target::Fifo: {
                const QString fifo = m_folder.File(QStringLiteral("fifo"));
                QFile::remove(fifo);
                ASSERT_EQ(mkfifo(Encode(fifo).constData(), 0600), 0) << strerror(errno);
                // The shell's ">" makes the copy that the FIFO's reader receives.
                reader.start(QStringLiteral("sh"),
                             {QStringLiteral("-c"), QStringLiteral("exec cat \"$1\" > \"$2\""),
                              QStringLiteral("sh"), fifo, out});
                fd = OpenFifoForWriting(fifo, reader);
                written = fifo;
                break;
            }
            case Target::DevNull:
                fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
                written = QStringLiteral("/dev/null");
                break;
            }
            ASSERT_GE(fd, 0) << strerror(errno);
            const QString problems = RunInto(kind, fd, written);
            close(fd);
            if (target.target == Target::Fifo) {
                ASSERT_TRUE(reader.waitForFinished(60000));
                EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
            }
            EXPECT_EQ(problems, QString()) << problems.toStdString();
            if (target.target != Target::DevNull) {
                EXPECT_EQ(ListingText(out, kind), expected);
            }
        }
    }
}

// A device that takes nothing (/dev/full) fails the run with the system's reason and the output's name.
TEST_F(InPlaceOutput, AWriteRefusedByTheDeviceIsReportedWithItsReason) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "/dev/full cannot be opened here";
    for (const OutputKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const QString problems = RunInto(kind, fd, QStringLiteral("/dev/full"));
        EXPECT_TRUE(problems.contains(QStringLiteral("\"/dev/full\"")) &&
                    problems.contains(QString::fromLocal8Bit(strerror(ENOSPC))))
            << problems.toStdString();
    }
    close(fd);
}

} // namespace
