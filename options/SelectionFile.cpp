/*
 * Reads and writes selection files, which list folders one per line as "state|folder". Load
 * accepts either such a file or a folder path, which it turns into a one-entry selection. Each
 * listed folder must pass CheckPath, a stat with a time limit, before it is kept. Save writes the
 * same format behind a UTF-8 mark, and DefaultListingName derives a listing name from the folders
 * of a selection.
 */
#include "options/SelectionFile.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/UnicodeTextFile.h"

#include <QFile>

#include <chrono>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace SelectionFile {

namespace {

// Only a path that stat reaches and reports as a directory counts; a missing path, or one stat
// fails on, reads as not a folder.
bool IsFolder(const QString& path) {
    struct stat st {};
    return stat(EncodeFileName(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Strips the leading whitespace only; trailing whitespace stays part of the text.
QString TrimStart(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

// The stat runs on a detached thread so that a path that hangs cannot block the caller beyond
// timeoutMs. The promise is shared, so a thread that finishes after the wait has given up still
// has a live promise to set. A late answer, a failed stat and a thread that cannot be started all
// return false.
bool CheckPath(const QString& path, int timeoutMs) {
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = promise->get_future();
    const std::string bytes = EncodeFileName(path);
    try {
        std::thread([promise, bytes] {
            struct stat st {};
            promise->set_value(stat(bytes.c_str(), &st) == 0);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    if (answer.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return false;
    return answer.get();
}

// A UTF-8 mark is dropped and the remaining bytes are decoded as file names. A UTF-16
// little-endian mark, or any NUL byte anywhere, sends the whole buffer to the Unicode text
// decoder. Anything else is decoded as file-name bytes.
QString DecodeSelectionText(const QByteArray& bytes) {
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    if (bytes.startsWith(utf8Mark))
        return DecodeFileName(std::string_view(bytes.constData() + 3, size_t(bytes.size() - 3)));
    if (bytes.startsWith("\xFF\xFE") || bytes.contains('\0'))
        return DecodeUnicodeText(bytes);
    return DecodeFileName(std::string_view(bytes.constData(), size_t(bytes.size())));
}

bool Save(const QString& path, const SelectionMap& map, QString* errorText) {
    QByteArray data("\xEF\xBB\xBF");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Load splits the text at line breaks, so a path holding one could not be read back; the
        // whole save is refused rather than writing a broken line.
        if (it.key().contains(u'\n') || it.key().contains(u'\r')) {
            if (errorText)
                *errorText =
                    QStringLiteral("The folder \"%1\" has a line break in its path and cannot be saved "
                                   "in a selection file.")
                        .arg(ReplaceLoneSurrogates(it.key()));
            return false;
        }
        const std::string folder = EncodeFileName(it.key());
        data += it.value().toUtf8() + '|' + QByteArray(folder.data(), qsizetype(folder.size())) + '\n';
    }
    return SaveFileAtomically(path, data, errorText);
}

QString DefaultListingName(const SelectionMap& map) {
    QString first;
    bool any = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!any || QString::compare(first, it.key(), Qt::CaseInsensitive) > 0)
            first = it.key();
        any = true;
    }
    // For example, "/home/u/Docs" gives "Docs". A root such as "/", or an empty selection, leaves
    // nothing after the last slash and falls back to "Listing".
    QString name = first.mid(first.lastIndexOf(u'/') + 1);
    name.remove(u':');
    return name.isEmpty() ? QStringLiteral("Listing") : name;
}

// The map is cleared before anything else, so a failed open leaves it empty. Loaded comes back
// even when every line was skipped.
LoadResult Load(const QString& path, SelectionMap& map, QStringList* skipped) {
    map.clear();
    if (IsFolder(path)) {
        map.insert(StripTrailingSeparators(path), kSelectionWithSubfolders);
        return LoadResult::Folder;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::NotFound;
    const QString text = DecodeSelectionText(file.readAll());
    for (const QString& line : SplitTextLines(text)) {
        // A blank line ends the selection; lines after it are never read.
        if (line.isEmpty())
            break;
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) {
            // A line without a bar is recorded whole, while later rejects are recorded by their
            // folder part only.
            if (skipped)
                skipped->append(line);
            continue;
        }
        const QString state = line.left(bar);
        const QString folder = TrimStart(line.mid(bar + 1));
        if ((state != kSelectionWithSubfolders && state != kSelectionFolderOnly) || !CheckPath(folder)) {
            if (skipped)
                skipped->append(folder);
            continue;
        }
        map.insert(folder, state);
    }
    return LoadResult::Loaded;
}

} // namespace SelectionFile
