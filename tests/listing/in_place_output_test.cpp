// Every output type written through a descriptor that cannot be read back or positioned (a file open only for
// writing or for appending, a FIFO, a device), as the staging lends one for a listing written in place: the
// whole listing arrives, the same as through a file open for reading and writing. A workbook, which its
// writer reads back, is staged apart from such a file and copied in only complete: a run stopped or failed
// first leaves the file as it was.
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/ListingRun.h"
#include "listing/StandardPhases.h"
#include "model/StagingFailureText.h"
#include "platform/Event.h"
#include "platform/StagedFile.h"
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
#include <functional>
#include <memory>
#include <stdexcept>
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

// Changes the steps of a run; stop is the run's stop event.
using PhaseChange = std::function<void(CAmListingPhases& phases, CAmEvent& stop)>;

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

    // A whole run of the real phases into fd, with its steps as change leaves them (stop sets the run's stop
    // event); how it ended (a step that throws fails it) and the problems it reported.
    ListingResult Run(const OutputKind& kind, int fd, const QString& path, QString& problems,
                      const PhaseChange& change = {}) const {
        auto engine = Engine(kind);
        CAmEvent stop(true, false);
        engine->m_services.m_hStopEvent = &stop;
        engine->m_settings.m_strOutputPath = path;
        engine->m_settings.m_nOutputFd = fd;
        CAmListingPhases phases = StandardListingPhases();
        if (change)
            change(phases, stop);
        phases.createSchema(*engine);
        ListingResult result = LISTING_FAILED;
        try {
            result = RunListing(*engine, phases);
        } catch (const std::exception& e) {
            problems = QString::fromUtf8(e.what()) + u'\n';
        }
        problems += engine->m_output.m_outputProblems.join(u'\n');
        return result;
    }

    // A whole run of the real phases into fd; the problems it reported, or "" when it was done.
    QString RunInto(const OutputKind& kind, int fd, const QString& path) const {
        QString problems;
        const ListingResult result = Run(kind, fd, path, problems);
        if (result == LISTING_DONE && problems.isEmpty())
            return {};
        return QStringLiteral("result %1: ").arg(static_cast<int>(result)) + problems;
    }

    // A workbook goes through the staging as the program's runs do: made apart and copied into path once
    // complete; a run that does not end done is dropped. Its problems, or "" when it was done.
    QString RunStaged(const OutputKind& kind, const QString& path, ListingResult& result,
                      const PhaseChange& change = {}) const {
        CAmStagedFile staged;
        if (!staged.Begin(path, CAmStagedFile::Mode::FollowLinks, {}, true))
            return QStringLiteral("\"%1\": %2").arg(path, StagingFailureText(staged));
        EXPECT_EQ(staged.GetWay(), CAmStagedFile::Way::CopyIn);
        QString problems;
        result = Run(kind, staged.Descriptor(), path, problems, change);
        if (result != LISTING_DONE)
            return problems;
        if (!staged.Commit())
            problems += QStringLiteral("\"%1\": %2").arg(path, StagingFailureText(staged));
        return problems;
    }

    // Every type: the workbook through the staging, the others into fd itself.
    QString RunAnyInto(const OutputKind& kind, int fd, const QString& path) const {
        ListingResult result = LISTING_FAILED;
        return kind.type == OUTPUT_XLSX ? RunStaged(kind, path, result) : RunInto(kind, fd, path);
    }

    // Opens target for a run to write into: a regular file holds earlier first (and has a second name, so
    // that the staging writes it in place), a FIFO's reader copies what arrives to out. written is the path
    // the run names.
    int OpenTarget(Target target, const QString& out, const QByteArray& earlier, QProcess& reader,
                   QString& written) const {
        QFile::remove(out);
        written = out;
        switch (target) {
        case Target::WriteOnly:
        case Target::ReadWriteAppending:
            WriteAllBytes(out, earlier);
            QFile::remove(out + QStringLiteral(".link"));
            if (link(Encode(out).constData(), Encode(out + QStringLiteral(".link")).constData()) != 0)
                return -1;
            return open(Encode(out).constData(),
                        (target == Target::WriteOnly ? O_WRONLY : O_RDWR | O_APPEND) | O_CLOEXEC);
        case Target::Fifo: {
            const QString fifo = m_folder.File(QStringLiteral("fifo"));
            QFile::remove(fifo);
            if (mkfifo(Encode(fifo).constData(), 0600) != 0)
                return -1;
            // The shell's ">" makes the copy that the FIFO's reader receives.
            reader.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"), QStringLiteral("exec cat \"$1\" > \"$2\""),
                          QStringLiteral("sh"), fifo, out});
            written = fifo;
            return OpenFifoForWriting(fifo, reader);
        }
        case Target::DevNull:
            written = QStringLiteral("/dev/null");
            return open("/dev/null", O_WRONLY | O_CLOEXEC);
        }
        return -1;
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
            // The staging never lends a descriptor open for appending.
            if (kind.type == OUTPUT_XLSX && target.target == Target::ReadWriteAppending)
                continue;
            SCOPED_TRACE(std::string(kind.what) + " into a " + target.what);
            const QString out = m_folder.File(QStringLiteral("out") + QLatin1String(kind.extension));
            QString written;
            QProcess reader;
            const int fd = OpenTarget(target.target, out, earlier, reader, written);
            ASSERT_GE(fd, 0) << strerror(errno);
            const QString problems = RunAnyInto(kind, fd, written);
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

// A run that ends before its workbook is complete, at the moments a stop or a failure can come once the
// workbook is begun: the file written in place keeps its earlier bytes, and a FIFO's reader gets nothing.
TEST_F(InPlaceOutput, AWorkbookNotCompleteLeavesTheFileAsItWas) {
    const OutputKind& xlsx = kKinds[4];
    ASSERT_EQ(xlsx.type, OUTPUT_XLSX);
    const QByteArray earlier = ReadAllBytes(Reference(xlsx));
    ASSERT_FALSE(ListingText(m_folder.File(QStringLiteral("reference.xlsx")), xlsx).isEmpty());
    const struct {
        const char* what;
        ListingResult result;
        PhaseChange change;
    } endings[] = {
        {"a stop as the rows begin", LISTING_STOPPED,
         [](CAmListingPhases& phases, CAmEvent& stop) {
             phases.generateListing = [generate = phases.generateListing, &stop](CAmListingEngine& engine) {
                 stop.Set();
                 return generate(engine);
             };
         }},
        {"a stop once every row is handed over, while the file is finished", LISTING_STOPPED,
         [](CAmListingPhases& phases, CAmEvent& stop) {
             phases.closeOutput = [close = phases.closeOutput, &stop](CAmListingEngine& engine) {
                 stop.Set();
                 return close(engine);
             };
         }},
        {"rows that could not all be written", LISTING_FAILED,
         [](CAmListingPhases& phases, CAmEvent&) {
             phases.generateListing = [generate = phases.generateListing](CAmListingEngine& engine) {
                 generate(engine);
                 return false;
             };
         }},
        {"a failure thrown while the rows are written", LISTING_FAILED,
         [](CAmListingPhases& phases, CAmEvent&) {
             phases.generateListing = [generate = phases.generateListing](CAmListingEngine& engine) -> bool {
                 generate(engine);
                 throw std::runtime_error("the rows ended early");
             };
         }},
    };
    for (const auto& ending : endings) {
        for (const Target target : {Target::WriteOnly, Target::Fifo}) {
            SCOPED_TRACE(std::string(ending.what) + ", target " + std::to_string(static_cast<int>(target)));
            const QString out = m_folder.File(QStringLiteral("out.xlsx"));
            QString written;
            QProcess reader;
            const int fd = OpenTarget(target, out, earlier, reader, written);
            ASSERT_GE(fd, 0) << strerror(errno);
            ListingResult result = LISTING_DONE;
            const QString problems = RunStaged(xlsx, written, result, ending.change);
            EXPECT_EQ(result, ending.result) << problems.toStdString();
            close(fd);
            if (target == Target::Fifo) {
                ASSERT_TRUE(reader.waitForFinished(60000));
                EXPECT_EQ(ReadAllBytes(out), QByteArray());
            } else {
                EXPECT_TRUE(ReadAllBytes(out) == earlier);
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
        const QString problems = RunAnyInto(kind, fd, QStringLiteral("/dev/full"));
        EXPECT_TRUE(problems.contains(QStringLiteral("\"/dev/full\"")) &&
                    problems.contains(QString::fromLocal8Bit(strerror(ENOSPC))))
            << problems.toStdString();
    }
    close(fd);
}

} // namespace
