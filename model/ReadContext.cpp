/*
 * Passes per-run options and callbacks to property readers and turns each missing piece into a
 * default that does nothing: no stop, no report, EC_UNKNOWN, or the extended-attribute source.
 */
#include "model/ReadContext.h"

#include "model/ListingOptions.h"
#include "model/ShellPropertySource.h"
#include "platform/Event.h"

namespace {

const ListingOptions& DefaultOptions() {
    // This is a function-local static, so the default constructor always has options to point at
    // and Options() never meets a null pointer.
    static const ListingOptions options;
    return options;
}

} // namespace

CAmReadContext::CAmReadContext() : m_options(&DefaultOptions()) {}

// Only the address of options is kept, so the options must outlive the context.
CAmReadContext::CAmReadContext(const ListingOptions& options, const ExtensionTable* extensions,
                               const CAmEvent* stopEvent, ProgressReport progress)
    : m_options(&options), m_extensions(extensions), m_stopEvent(stopEvent), m_progress(std::move(progress)) {
}

bool CAmReadContext::IsStopRequested() const {
    return m_stopEvent && m_stopEvent->IsSet();
}

void CAmReadContext::ReportProgress(uint64_t bytesOfFile, bool force) const {
    if (m_progress)
        m_progress(bytesOfFile, force);
}

void CAmReadContext::ReportProblem(const QString& path, const QString& reason) const {
    if (m_problemReport)
        m_problemReport(path, reason);
}

EXTENSION_CLASS CAmReadContext::ExtensionClassOf(const QString& name) const {
    return m_extensions ? GetExtensionClass(*m_extensions, name) : EC_UNKNOWN;
}

std::unique_ptr<CAmShellPropertySource> CAmReadContext::OpenShellSource(const QString& path) const {
    // The opener also receives this context, so it can poll for a stop and report progress.
    if (m_shellSourceOpener)
        return m_shellSourceOpener(path, *this);
    return std::make_unique<CAmAttributeShellSource>(path);
}
