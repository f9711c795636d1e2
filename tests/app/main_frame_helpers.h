#pragma once

#include "app/core/AmbrelonDoc.h"
#include "app/window/MainFrame.h"
#include "engine/run/ListingEngine.h"
#include "engine/state/ProgressReport.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// A run whose walk can be held, and whose output step writes a small listing (or fails, when told).
// The walk and the output step report "/data/scanned/file.txt" as the path under way.
struct FramePhases {
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> failOutput = std::make_shared<std::atomic<bool>>(false);
    // While set, the walk is held in a step that heeds no stop (a run that cannot be stopped in time).
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> held =
        std::make_shared<std::atomic<bool>>(false); // the walk got there

    static QString ScannedPath() { return QStringLiteral("/data/scanned/file.txt"); }
    static void ReportScannedPath(CAmListingEngine& engine) {
        engine.m_counters.m_strCurrentPath = ScannedPath();
        ReportProgress(engine.m_counters, engine.m_services, engine.m_settings.m_options, ScannedPath(), 0, 1,
                       0, 1, 0, 0);
    }

    CAmListingPhases Make() const {
        CAmListingPhases phases;
        auto r = release;
        auto h = hold;
        auto entered = held;
        phases.walkSelection = [r, h, entered](CAmListingEngine& engine) {
            *entered = true;
            while (*h)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            while (!*r && !engine.m_services.IsStopRequested()) {
                ReportScannedPath(engine);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return !engine.m_services.IsStopRequested();
        };
        auto fail = failOutput;
        phases.createOutput = [fail](CAmListingEngine& engine, const QString& path, bool) {
            // The rows' progress names the path last, as the rows of a real listing do.
            while (!ProgressReportDue(engine.m_counters, engine.m_services) &&
                   !engine.m_services.IsStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ReportScannedPath(engine);
            if (*fail)
                return false;
            // Through the file the run was given, as the real writers do; by its path where there is none.
            QFile f(path);
            const int fd = engine.m_settings.m_nOutputFd;
            if (!(fd >= 0 ? f.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                          : f.open(QIODevice::WriteOnly)))
                return false;
            f.write("Name;Size\r\nalpha.txt;6\r\nbeta.txt;7\r\n");
            return true;
        };
        return phases;
    }
};

// A document and its main window on a private temporary folder. PATH starts with a folder holding a
// stand-in xdg-email that writes its arguments, one a line, to MailArgumentsFile().
class MainFrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_oldPath = qgetenv("PATH");
        const QString bin = m_dir.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // xdg-open as well: a listing opened after its creation starts nothing real.
        for (const char* name : {"xdg-email", "xdg-open"}) {
            QFile script(bin + u'/' + QLatin1String(name));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                         "mv \"$0.part\" \"$0.args\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_oldPath);
        m_doc = std::make_unique<CAmbrelonDoc>(&m_suppress, m_phases.Make());
        m_doc->SetTempFolder(m_dir.path() + u'/');
        m_doc->m_config.m_state.CheckRadio(1414); // CSV: shown as text
        m_doc->m_config.m_strPathName = m_dir.path() + QStringLiteral("/ambrelon.ini");
        m_frame = std::make_unique<CMainFrame>(*m_doc, false);
        m_doc->OnConfigurationLoaded();
        m_frame->show();
    }
    void TearDown() override {
        m_frame.reset();
        m_doc.reset();
        qputenv("PATH", m_oldPath);
    }
    bool WaitIdle() {
        return QTest::qWaitFor([&] { return !m_frame->IsRunning(); }, 5000);
    }
    QString MailArgumentsFile() const { return m_dir.path() + QStringLiteral("/bin/xdg-email.args"); }
    QString OpenArgumentsFile() const { return m_dir.path() + QStringLiteral("/bin/xdg-open.args"); }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    bool m_suppress = false;
    FramePhases m_phases;
    std::unique_ptr<CAmbrelonDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
};
