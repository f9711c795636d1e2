/*
 * Every method takes the one mutex, so an entry from AddUnread and its count show up together;
 * FirstLines builds its lines under that lock.
 */
#include "engine/state/ProblemLog.h"

#include "model/Globals.h"

void CAmProblemLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_unread = 0;
}

void CAmProblemLog::Add(const QString& path, const QString& step, const QString& reason) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(Entry{path, step, reason, false});
}

void CAmProblemLog::AddUnread(const QString& path, const QString& step, const QString& reason) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(Entry{path, step, reason, true});
    ++m_unread;
}

bool CAmProblemLog::IsEmpty() const {
    std::lock_guard lock(m_mutex);
    return m_entries.empty();
}

int CAmProblemLog::Count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

int CAmProblemLog::UnreadCount() const {
    std::lock_guard lock(m_mutex);
    return m_unread;
}

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<CAmProblemLog::Entry> CAmProblemLog::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QString CAmProblemLog::Line(const Entry& entry) {
    // Path "/a", step "reading" and an empty reason give "/a: reading"; an empty path drops its
    // separator too.
    QString line = entry.path.isEmpty() ? QString() : entry.path + QStringLiteral(": ");
    line += entry.step;
    if (!entry.reason.isEmpty())
        line += QStringLiteral(": ") + entry.reason;
    return line;
}

namespace {

template <typename Keep>
QStringList FirstLinesOf(const std::vector<CAmProblemLog::Entry>& entries, int count, Keep keep) {
    // Entries that keep rejects are neither listed nor counted in rest: with count 2 and five kept
    // entries, two lines are followed by the more-line carrying 3, and a count of 0 leaves only
    // the more-line.
    QStringList lines;
    int rest = 0;
    for (const CAmProblemLog::Entry& entry : entries) {
        if (!keep(entry))
            continue;
        if (lines.size() < count)
            lines << CAmProblemLog::Line(entry);
        else
            ++rest;
    }
    if (rest > 0)
        lines << Globals().Text(IDS_MORE_PROBLEMS).arg(rest);
    return lines;
}

} // namespace

QStringList CAmProblemLog::FirstLines(int count) const {
    std::lock_guard lock(m_mutex);
    return FirstLinesOf(m_entries, count, [](const Entry&) { return true; });
}

QStringList CAmProblemLog::FirstLines(int count, bool unread) const {
    std::lock_guard lock(m_mutex);
    // unread true keeps the entries added by AddUnread, false keeps those added by Add.
    return FirstLinesOf(m_entries, count, [unread](const Entry& entry) { return entry.unread == unread; });
}
