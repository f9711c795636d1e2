// A stop at any moment of a run with a listing in each folder: after every write of either pass, each
// folder's listing is the one an earlier run left or the complete new one, and no hidden file is left.
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/ListingRun.h"
#include "listing/StandardPhases.h"
#include "platform/Event.h"
#include "platform/ListingMark.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"
#include "writers/text/TextOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <map>
#include <memory>

namespace {

// Where a run is stopped: after its stopAfter-th write, counted over every writer of the run.
struct StopHook {
    // The run's stop event, set once the write count reaches stopAfter.
    CAmEvent* stop = nullptr;
    // Read at the moment of the stop to tell which pass was running.
    const CAmListingEngine* engine = nullptr;
    // One counter for the whole run, because the main writer and every per-folder writer share
    // this hook.
    int writes = 0;
    int stopAfter = 0; // 0: never
    bool stoppedInMeasuringPass = false;
};

class StoppingTextOutput : public CAmTxtOutput {
public:
    StoppingTextOutput(const ListingOptions& options, FileTime listingTime, StopHook& hook)
        : CAmTxtOutput(options, listingTime), m_hook(hook) {}

    bool Write(const QString& text) override {
        // The increment comes first, so stopAfter 1 stops at the first write, and stopAfter 0 is
        // never reached. The write that hits the count still goes through after Set.
        if (++m_hook.writes == m_hook.stopAfter) {
            // Taken from the engine's row state at the stop and checked by the test afterwards.
            m_hook.stoppedInMeasuringPass = m_hook.engine->m_row.m_bMeasuringPass != 0;
            m_hook.stop->Set();
        }
        return CAmTxtOutput::Write(text);
    }

private:
    StopHook& m_hook;
};

const QString kListing = QStringLiteral("_thisdir.txt");
constexpr char kOldListing[] = "earlier listing\r\n";

class PerFolderStop : public ::testing::Test {
protected:
    // Builds 4×3 folders a0..a3/b0..b2, each holding five files of f*100+b bytes. For example,
    // a1/b2/f3.dat is 302 bytes. Together with the root and a0..a3, that makes 17 folders.
    void SetUp() override {
        m_root = m_folder.File(QStringLiteral("tree"));
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 3; ++b)
                for (int f = 0; f < 5; ++f) {
                    QDir().mkpath(m_root + QStringLiteral("/a%1/b%2").arg(a).arg(b));
                    WriteAllBytes(m_root + QStringLiteral("/a%1/b%2/f%3.dat").arg(a).arg(b).arg(f),
                                  QByteArray(f * 100 + b, 'x'));
                }
        // The earlier run's listings: other bytes, carrying the mark.
        for (const QString& folder : Folders()) {
            const QString path = folder + u'/' + kListing;
            WriteAllBytes(path, kOldListing);
            QFile file(path);
            // An ASSERT failing here returns from SetUp only, and gtest then skips the test body.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(MarkAsListing(file.handle()));
        }
        // One unstopped run gives the reference listings and the total write count. m_runWrites
        // bounds the test's loop, and ResetListings then restores the earlier bytes.
        ASSERT_EQ(Run(0), LISTING_DONE);
        m_newListings = Listings();
        ASSERT_EQ(m_newListings.size(), Folders().size());
        for (const auto& [path, bytes] : m_newListings)
            ASSERT_TRUE(bytes != kOldListing && bytes.contains("_thisdir")) << path.toStdString();
        m_runWrites = m_hook.writes;
        ResetListings();
    }

    QStringList Folders() const {
        QStringList folders = {m_root};
        QDirIterator it(m_root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        return folders;
    }

    std::map<QString, QByteArray> Listings() const {
        std::map<QString, QByteArray> listings;
        for (const QString& folder : Folders()) {
            const QString path = folder + u'/' + kListing;
            // Only folders that have a listing appear in the map, keyed by full path.
            if (QFile::exists(path))
                listings[path] = ReadAllBytes(path);
        }
        return listings;
    }

    QStringList Hidden() const {
        QStringList hidden;
        // Collects names only, not paths, of staged files left in any folder.
        for (const QString& folder : Folders())
            hidden += QDir(folder).entryList({QStringLiteral("._thisdir*")}, QDir::Files | QDir::Hidden);
        return hidden;
    }

    // Each listing back to the earlier run's bytes, in place (the mark stays).
    void ResetListings() {
        for (const auto& [path, bytes] : Listings())
            WriteAllBytes(path, kOldListing);
    }

    // A whole run of the real phases, text with auto column widths and a listing in each folder, stopped
    // after the given write (0: left alone).
    ListingResult Run(int stopAfter) {
        // The event is local to Run. The hook's pointers to it and to the engine are valid only
        // during this call, while m_hook.writes stays readable afterwards.
        CAmEvent stop(true, false);
        auto engine = MakePlainListingEngine();
        engine->m_services.m_hStopEvent = &stop;
        engine->m_settings.m_nRunMode = RUN_SAVE;
        engine->m_settings.m_selection.insert(m_root, kSelectionWithSubfolders);
        ListingOptions& o = engine->m_settings.m_options;
        for (FilterOptions* f : {&o.m_fileFilter, &o.m_dirFilter})
            f->m_nArchive = f->m_nHidden = f->m_nReadOnly = f->m_nCompressed = f->m_nSystem = TRI_IGNORED;
        o.m_nOutputType = OUTPUT_TEXT;
        o.m_columnOn[COL_SIZE] = 1;
        o.m_bAutoColumnWidths = 1;
        o.m_bListingInEachDir = 1;
        o.m_strListingName = QStringLiteral("_thisdir");
        engine->m_settings.m_strOutputPath = m_folder.File(QStringLiteral("main.txt"));
        // Reset on every run, so counting starts again at zero.
        m_hook = StopHook{&stop, engine.get(), 0, stopAfter, false};
        CAmListingPhases phases = StandardListingPhases();
        // Replaces output creation so that the main listing and every per-folder listing are
        // written by a StoppingTextOutput sharing m_hook.
        phases.createOutput = [this](CAmListingEngine& e, const QString& path, bool addExtension) {
            auto make = [this, &e]() {
                return std::make_unique<StoppingTextOutput>(e.m_settings.m_options,
                                                            e.m_counters.m_ftListingTime, m_hook);
            };
            auto output = make();
            output->Open(path, addExtension);
            e.m_output.m_pOutput = output.release();
            // make is copied into the writer factory, and it refers to e and this by reference.
            e.m_output.m_makeWriter = [make](QString*) -> std::unique_ptr<CAmListingWriter> {
                return make();
            };
            return true;
        };
        phases.createSchema(*engine);
        return RunListing(*engine, phases);
    }

    CTestFolder m_folder;
    QString m_root;
    StopHook m_hook;
    std::map<QString, QByteArray> m_newListings;
    int m_runWrites = 0;
};

TEST_F(PerFolderStop, EachListingIsTheEarlierOrTheCompleteNewOneAfterAStopAtAnyWrite) {
    bool measuring = false;
    bool writing = false;
    // Tries a stop after each write of the reference run, which counts on every run making the
    // same writes in the same order.
    for (int stopAfter = 1; stopAfter <= m_runWrites; ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        const ListingResult result = Run(stopAfter);
        EXPECT_EQ(result, LISTING_STOPPED);
        (m_hook.stoppedInMeasuringPass ? measuring : writing) = true;
        int replaced = 0;
        for (const auto& [path, bytes] : Listings()) {
            if (bytes != kOldListing) {
                // A listing that is no longer the earlier one must be the complete reference
                // listing; a partial listing fails here.
                EXPECT_EQ(bytes, m_newListings.at(path)) << path.toStdString();
                ++replaced;
            }
        }
        // Nothing is replaced before the writing pass.
        if (m_hook.stoppedInMeasuringPass) {
            EXPECT_EQ(replaced, 0);
        }
        // A stop must leave no staged hidden file in any folder.
        EXPECT_EQ(Hidden(), QStringList());
        // Restores the earlier bytes so the next stop point starts from the same state.
        ResetListings();
    }
    EXPECT_TRUE(measuring && writing);
}

} // namespace
