/*
 * Reads and writes selection files, whose lines are "state|folder" and map a folder path to one of
 * two selection states. Load either takes a folder path as a one-entry selection or reads the file
 * and decodes it (UTF-8 with mark, UTF-16, or file-name bytes). It then parses the lines, checks
 * each distinct folder once on worker threads under a time-out, resolves ".." through the file
 * system and drops entries that a with-subfolders entry already covers. Save writes the map back
 * as UTF-8 with a mark, replacing the file atomically.
 */
#include "options/model/SelectionFile.h"

#include "engine/scan/PreparePath.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "platform/PathKind.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/StopRequest.h"
#include "platform/UnicodeTextFile.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SelectionFile {

namespace {

// Only leading white space goes; trailing characters stay part of the path.
QString TrimStart(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// The path with its part up to the last ".." segment resolved by the file system (what ".." leads to
// depends on links); unchanged when it has no ".." or that part does not resolve.
QString ResolveDotDot(const QString& path) {
    // For "/a/b/../c" the segments are "", "a", "b", "..", "c", so last is 3, head "/a/b/.." is
    // opened and the result is its resolved folder joined with "c".
    const QStringList segments = path.split(u'/');
    const qsizetype last = segments.lastIndexOf(QStringLiteral(".."));
    if (last < 0)
        return path;
    const QString head = segments.mid(0, last + 1).join(u'/');
    // The kernel's name of the folder its walk reaches (from the start folder's descriptor where the
    // path lies below it), not a second walk of the text.
    const int fd = OpenLongPath(EncodeFileName(head), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return path;
    const std::string resolved = DescriptorPath(fd);
    close(fd);
    if (resolved.empty())
        return path;
    QString result = DecodeFileName(resolved);
    for (qsizetype i = last + 1; i < segments.size(); ++i)
        result = JoinPath(result, segments.at(i));
    return result;
}

} // namespace

// Drops empty and "." segments, so "//a/./b/" becomes "/a/b"; ".." segments stay for
// ResolveDotDot.
QString NormalisePath(const QString& path) {
    if (!IsAbsolutePath(path))
        return path; // a key of the network places: taken as it stands
    QStringList kept;
    for (const QString& segment : path.split(u'/')) {
        if (!segment.isEmpty() && segment != QLatin1String("."))
            kept.append(segment);
    }
    return u'/' + kept.join(u'/');
}

// Quadratic scan: an entry goes when any other key marked with subfolders contains it, whatever
// its own state; erase hands back the next iterator, so no element is skipped.
void DropCoveredEntries(SelectionMap& map) {
    for (auto it = map.begin(); it != map.end();) {
        bool covered = false;
        for (auto other = map.cbegin(); other != map.cend() && !covered; ++other) {
            covered = other.value() == kSelectionWithSubfolders && other.key() != it.key() &&
                      IsPathInside(it.key(), other.key());
        }
        it = covered ? map.erase(it) : std::next(it);
    }
}

// Answers one flag per path, in the order given; a path whose check threw, or that was still
// unanswered at the time-out or a stop request, counts as unusable.
QList<bool> CheckPaths(const QStringList& paths, int timeoutMs, PathCheck check) {
    if (!check)
        check = [](const QString& path) { return PreparePathThreadProc(path) == 0; };
    // Owned by the waiting caller and by every check thread alike: a thread left behind on time-out still
    // has it when it answers at last.
    struct Shared {
        std::mutex mutex;
        std::condition_variable answered;
        QStringList paths;
        std::vector<char> usable;
        qsizetype next = 0;
        qsizetype pending = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->paths = paths;
    shared->usable.assign(size_t(paths.size()), 0);
    shared->pending = paths.size();
    // Each thread takes the next unclaimed index under the lock, so every path is checked by
    // exactly one thread, however many were started.
    auto work = [shared, check] {
        for (;;) {
            qsizetype index;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->next >= shared->paths.size())
                    return;
                index = shared->next++;
            }
            bool usable = false;
            try {
                usable = check(shared->paths.at(index));
            } catch (...) {
            }
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->usable[size_t(index)] = usable;
            --shared->pending;
            shared->answered.notify_all();
        }
    };
    // Fewer threads than asked for is fine: the ones that started still work through every path.
    const qsizetype threads = std::min<qsizetype>(paths.size(), kMaxCheckThreads);
    qsizetype started = 0;
    for (; started < threads; ++started) {
        try {
            std::thread(work).detach();
        } catch (const std::system_error&) {
            break;
        }
    }
    QList<bool> answers;
    answers.reserve(paths.size());
    // Every flag is false here.
    if (started == 0) {
        answers.fill(false, paths.size()); // no thread to check on: no path can be trusted
        return answers;
    }
    // Waited in slices, so that a stop signal ends the wait too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The lock is still held after the loop, so reading the flags below cannot race a late answer;
    // paths never answered keep their initial 0.
    while (shared->pending != 0 && !ProcessStopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // Each slice lasts at most 50 ms, so a stop request is seen within that time.
        shared->answered.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                            deadline - now, std::chrono::milliseconds(50)));
    }
    for (const char usable : shared->usable)
        answers.append(usable != 0);
    return answers;
}

// A UTF-8 mark is stripped before decoding; a UTF-16 little-endian mark or any zero byte selects
// the Unicode decoder; anything else is read as file-name bytes.
QString DecodeSelectionText(const QByteArray& bytes) {
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    if (bytes.startsWith(utf8Mark))
        return DecodeFileName(std::string_view(bytes.constData() + 3, size_t(bytes.size() - 3)));
    if (bytes.startsWith("\xFF\xFE") || bytes.contains('\0'))
        return DecodeUnicodeText(bytes);
    return DecodeFileName(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// A key holding a line break would load back as two lines, so it is refused: nothing is written
// and errorText names the key.
bool Save(const QString& path, const SelectionMap& map, QString* errorText) {
    QByteArray data("\xEF\xBB\xBF");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().contains(u'\n') || it.key().contains(u'\r')) {
            if (errorText)
                *errorText = Globals().Text(IDS_SELECTION_LINE_BREAK).arg(ShowUndecodableBytes(it.key()));
            return false;
        }
        const std::string folder = EncodeFileName(it.key());
        data += it.value().toUtf8() + '|' + QByteArray(folder.data(), qsizetype(folder.size())) + '\n';
    }
    return SaveFileAtomically(path, data, errorText);
}

// The last segment of the smallest key (ignoring case) gives the name. For example, "/data/Beta"
// and "/data/alpha" give "alpha". An empty map or a name that is empty after colons are removed
// falls back to the translated text, or "Listing" when that is empty.
QString DefaultListingName(const SelectionMap& map) {
    QString first;
    bool any = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!any || QString::compare(first, it.key(), Qt::CaseInsensitive) > 0)
            first = it.key();
        any = true;
    }
    QString name = first.mid(first.lastIndexOf(u'/') + 1);
    name.remove(u':');
    if (!name.isEmpty())
        return name;
    const QString listing = Globals().Text(32814); // "Listing", translated with the text table
    return listing.isEmpty() ? QStringLiteral("Listing") : listing;
}

// The folder always becomes a single entry with subfolders, replacing whatever the map held.
void TakeFolder(const QString& path, SelectionMap& map) {
    map.clear();
    map.insert(ResolveDotDot(NormalisePath(path)), kSelectionWithSubfolders);
}

// Reading stops at the first empty line. Over-long lines go to problems, while other bad lines go
// to skipped and reasons, which are appended in step.
void LoadText(const QByteArray& bytes, SelectionMap& map, QStringList* skipped, QStringList* reasons,
              QStringList* problems) {
    const auto skip = [skipped, reasons](const QString& entry, const QString& reason) {
        if (skipped)
            skipped->append(entry);
        if (reasons)
            reasons->append(reason);
    };
    map.clear();
    const QString text = DecodeSelectionText(bytes);
    struct Line {
        QString state;
        QString folder;
    };
    QList<Line> lines;
    QStringList folders; // each path once, for the checks
    QHash<QString, qsizetype> folderIndex;
    qsizetype number = 0;
    for (const QString& line : SplitTextLines(text)) {
        ++number;
        if (line.isEmpty())
            break;
        if (line.size() > kMaxLineLength) {
            if (problems)
                problems->append(Globals().Text(IDS_SELECTION_LINE_TOO_LONG).arg(number).arg(line.size()));
            continue;
        }
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) {
            skip(line, Globals().Text(IDS_SKIP_NO_BAR).arg(QStringLiteral("|")));
            continue;
        }
        const QString state = line.left(bar);
        // The state is the text before the first bar, compared exactly; a folder after the bar may
        // begin with spaces.
        const QString folder = NormalisePath(TrimStart(line.mid(bar + 1)));
        if (state != kSelectionWithSubfolders && state != kSelectionFolderOnly) {
            skip(folder, Globals().Text(IDS_SKIP_BAD_STATE).arg(state));
            continue;
        }
        if (folder.isEmpty()) {
            skip(folder, Globals().Text(IDS_SKIP_NO_PATH));
            continue;
        }
        lines.append({state, folder});
        // Duplicate folders share one index, so each path is checked only once.
        if (!folderIndex.contains(folder)) {
            folderIndex.insert(folder, folders.size());
            folders.append(folder);
        }
    }
    // Uses the default check and time-out of CheckPaths.
    const QList<bool> usable = CheckPaths(folders);
    for (const Line& line : lines) {
        if (!usable.at(folderIndex.value(line.folder))) {
            skip(line.folder, Globals().Text(IDS_SKIP_UNUSABLE));
            continue;
        }
        map.insert(ResolveDotDot(line.folder), line.state); // a later line replaces an earlier one
    }
    DropCoveredEntries(map);
}

// The map is cleared first, so a read failure leaves it empty; files above kMaxProgramFileSize are
// refused by the read.
LoadResult Load(const QString& path, SelectionMap& map, QStringList* skipped, QStringList* reasons,
                QStringList* problems) {
    map.clear();
    if (IsFolderPath(path)) {
        TakeFolder(path, map);
        return LoadResult::Folder;
    }
    QByteArray bytes;
    QString error;
    if (!ReadRegularFile(path, bytes, &error, kMaxProgramFileSize)) {
        if (problems)
            problems->append(error);
        return LoadResult::NotFound;
    }
    LoadText(bytes, map, skipped, reasons, problems);
    return LoadResult::Loaded;
}

} // namespace SelectionFile
