#pragma once

#include "model/ExtensionClass.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CAmEvent;
class CAmShellPropertySource;
struct ListingOptions;

// What a property reader gets of the run that calls it: the stop poll of its long loops, the progress
// report of the file under way and the options it reads. A reader never sees the engine or the
// database; the engine builds one of these per run.
class CAmReadContext {
public:
    // The bytes of the current file read so far; force lets the report through the throttle.
    using ProgressReport = std::function<void(uint64_t bytesOfFile, bool force)>;
    // Opens the property source that stands in for the shell's property handlers of one file.
    // A problem of one file's read that costs some of its properties, not its row: the file and why.
    using ProblemReport = std::function<void(const QString& path, const QString& reason)>;
    using ShellSourceOpener = std::function<std::unique_ptr<CAmShellPropertySource>(
        const QString& path, const CAmReadContext& context)>;

    // A context that is never stopped, reports nothing and has default options.
    CAmReadContext();
    CAmReadContext(const ListingOptions& options, const ExtensionTable* extensions, const CAmEvent* stopEvent,
                   ProgressReport progress);

    // True when the run was asked to stop: the zero-time-out poll of every long loop.
    bool IsStopRequested() const;
    void ReportProgress(uint64_t bytesOfFile, bool force = false) const;
    const ListingOptions& Options() const { return *m_options; }
    // Class of a file name or path by its extension (EC_UNKNOWN without an extension table).
    EXTENSION_CLASS ExtensionClassOf(const QString& name) const;
    const CAmEvent* StopEvent() const { return m_stopEvent; }
    const ProgressReport& Progress() const { return m_progress; }

    void SetProblemReport(ProblemReport report) { m_problemReport = std::move(report); }
    void ReportProblem(const QString& path, const QString& reason) const;

    void SetShellSourceOpener(ShellSourceOpener opener) { m_shellSourceOpener = std::move(opener); }
    // The shell property source of the file at path: the opener's, else the file's extended attributes.
    std::unique_ptr<CAmShellPropertySource> OpenShellSource(const QString& path) const;

private:
    const ListingOptions* m_options;
    const ExtensionTable* m_extensions = nullptr;
    const CAmEvent* m_stopEvent = nullptr;
    ProgressReport m_progress;
    ProblemReport m_problemReport;
    ShellSourceOpener m_shellSourceOpener;
};
