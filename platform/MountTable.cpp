/*
 * Parses the process's mount table and answers which mount holds a path and whether a path is a
 * mount point or a root. Parse turns each mountinfo line into an entry of root, mount point, type
 * and source, undoing octal escapes and decoding file-name bytes; Read feeds it the process's
 * mountinfo file. Current shares one parsed table among callers under a mutex, rereading it once
 * the cached one is over a second old. MountOf picks the longest mount point that contains the
 * path, and GetRootPath falls back to / when none does.
 */
#include "platform/MountTable.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/UnicodeTextFile.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Undoes the octal escapes (\040 and the like) of a mountinfo field.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const auto oct = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        // Only a backslash followed by three octal digits is decoded, e.g. \040 gives
        // (0<<6)|(4<<3)|0 = 32, a space; any other backslash is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && oct(i + 1) && oct(i + 2) && oct(i + 3)) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            // With the loop's ++i this moves past the backslash and its three digits.
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            break;
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

QString Field(std::string_view field) {
    return DecodeFileName(Unescape(field));
}

} // namespace

CAmMountTable CAmMountTable::Parse(std::string_view text) {
    CAmMountTable table;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> f = SplitFields(line);
        // The optional fields vary in number, so the dash is searched from the seventh field on;
        // needing the dash and a type after it also ensures that f[3] and f[4] exist, and a line
        // without them is skipped.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (dash + 1 >= f.size())
            continue;
        MountEntry entry;
        entry.root = Field(f[3]);
        entry.mountPoint = Field(f[4]);
        entry.fsType = Field(f[dash + 1]);
        entry.source = dash + 2 < f.size() ? Field(f[dash + 2]) : QString();
        if (!IsAbsolutePath(entry.mountPoint))
            continue;
        table.m_entries.append(entry);
    }
    return table;
}

CAmMountTable CAmMountTable::Read() {
    QByteArray text;
    ReadRegularFile(QStringLiteral("/proc/self/mountinfo"), text);
    return Parse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

std::shared_ptr<const CAmMountTable> CAmMountTable::Current() {
    static std::mutex mutex;
    static std::shared_ptr<const CAmMountTable> cached;
    static std::chrono::steady_clock::time_point readAt;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    // A table older than a second is reread; callers still holding the old shared pointer keep it
    // valid.
    if (!cached || now - readAt > std::chrono::seconds(1)) {
        cached = std::make_shared<const CAmMountTable>(Read());
        readAt = now;
    }
    return cached;
}

const MountEntry* CAmMountTable::MountOf(const QString& path) const {
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : m_entries) {
        if (!IsPathInside(path, entry.mountPoint))
            continue;
        // With >= a later entry of equal length wins, so of mounts stacked on one point the last
        // one listed is chosen.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best;
}

bool CAmMountTable::IsMountPoint(const QString& path) const {
    const QString p = StripTrailingSeparators(path);
    for (const MountEntry& entry : m_entries) {
        if (entry.mountPoint == p)
            return true;
    }
    return false;
}

bool IsRootPath(const QString& path, const CAmMountTable& mounts) {
    const QString p = StripTrailingSeparators(path);
    if (!IsAbsolutePath(p))
        return false;
    return p == QLatin1String("/") || mounts.IsMountPoint(p);
}

bool IsRootPath(const QString& path) {
    return IsRootPath(path, *CAmMountTable::Current());
}

QString GetRootPath(const QString& path, const CAmMountTable& mounts) {
    if (!IsAbsolutePath(path))
        return QString();
    const MountEntry* mount = mounts.MountOf(path);
    // A relative path gives an empty string; an absolute one inside no entry falls back to /.
    return mount ? mount->mountPoint : QStringLiteral("/");
}

QString GetRootPath(const QString& path) {
    return GetRootPath(path, *CAmMountTable::Current());
}
