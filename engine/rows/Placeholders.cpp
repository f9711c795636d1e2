/*
 * Expands the placeholders of the listing title from the run's counters, options and the disks
 * under the selection. QueryDiskSpace reads one path's device id and sizes through a descriptor;
 * SelectionDiskSpace sums those over the selection, counting each device once; ExpandPlaceholders
 * calls it only when a disk placeholder is in the text, since each selected path costs file-system
 * calls.
 */
#include "engine/rows/Placeholders.h"

#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunSettings.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <QSet>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool QueryDiskSpace(const QString& path, uint64_t& device, AmDiskSpace& space) {
    const QString longPath = ToLongPath(path);
    // A path that cannot be made long yields no figures, and the caller skips it.
    if (longPath.isEmpty())
        return false;
    const std::string bytes = EncodeFileName(longPath);
    // O_PATH opens without read access, which is enough for fstat and fstatvfs; both use the same
    // descriptor, so the device and the sizes belong to one file system.
    const int fd = OpenLongPath(bytes, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    struct statvfs vfs {};
    const bool known = fstat(fd, &st) == 0 && fstatvfs(fd, &vfs) == 0;
    // Closed before the result is checked, so no return path keeps the descriptor open.
    close(fd);
    if (!known)
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    // Block counts times fragment size: 1,000,000 blocks of 4096 bytes give 4,096,000,000 bytes.
    space.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    space.freeBytes = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    return true;
}

AmDiskSpace SelectionDiskSpace(const SelectionMap& selection, const DiskQuery& query) {
    AmDiskSpace sum;
    QSet<uint64_t> seen;
    for (auto it = selection.constBegin(); it != selection.constEnd(); ++it) {
        uint64_t device = 0;
        AmDiskSpace space;
        // A path that cannot be queried adds nothing; a path on a device already seen is skipped,
        // so two selected folders on one disk count that disk once.
        if (!query(it.key(), device, space) || seen.contains(device))
            continue;
        seen.insert(device);
        sum.totalBytes += space.totalBytes;
        sum.freeBytes += space.freeBytes;
    }
    return sum;
}

QString ExpandPlaceholders(const CAmRunSettings& settings, const CAmRunCounters& counters,
                           const DiskQuery& query) {
    const ListingOptions& o = settings.m_options;
    QString text = o.m_strTitle;
    text.replace(QLatin1String("%date"), FormatFileTime(counters.m_ftListingTime, o.m_strDatePattern));
    text.replace(QLatin1String("%time"), FormatFileTime(counters.m_ftListingTime, o.m_strTimePattern));
    text.replace(QLatin1String("%dirs"), counters.m_strSummary[SUMMARY_FOLDERS]);
    text.replace(QLatin1String("%files"), counters.m_strSummary[SUMMARY_FILES]);
    text.replace(QLatin1String("%size"), counters.m_strSummary[SUMMARY_SIZE]);
    // The disks are queried only when the title holds one of the four forms.
    if (text.contains(QLatin1String("%diskfree")) || text.contains(QLatin1String("%disksize")) ||
        text.contains(QLatin1String("%DISKFREE")) || text.contains(QLatin1String("%DISKSIZE"))) {
        const AmDiskSpace disks = SelectionDiskSpace(settings.m_selection, query);
        // The lower-case forms use the run's size unit; the upper-case forms always pick the unit
        // dynamically and pass false where the lower-case ones pass true.
        const int unit = o.m_nSizeDisplay;
        const int decimals = o.m_nSizePrecision;
        text.replace(QLatin1String("%disksize"),
                     FormatSize(settings.m_options, disks.totalBytes, unit, decimals, true));
        text.replace(QLatin1String("%diskfree"),
                     FormatSize(settings.m_options, disks.freeBytes, unit, decimals, true));
        text.replace(QLatin1String("%DISKSIZE"),
                     FormatSize(settings.m_options, disks.totalBytes, SizeDynamic, decimals, false));
        text.replace(QLatin1String("%DISKFREE"),
                     FormatSize(settings.m_options, disks.freeBytes, SizeDynamic, decimals, false));
    }
    // Replaced after every other placeholder.
    text.replace(QLatin1String("%am"), QStringLiteral("Ambrelon v" AM_VERSION));
    return text;
}
