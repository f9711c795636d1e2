/*
 * Decides, for one run, which found entries and which folders the filter pages let through.
 * PassesFilters checks a file's dates, size and attributes, then its include and exclude masks.
 * PassesFolderFilters checks a folder's dates, its attribute letters, and the masks against each
 * segment of its path. Both use PassesDates, which measures ages from the run's start time, and
 * MatchesMaskList, which tries each mask of a ";" list with a case-folded wildcard match.
 */
#include "engine/FileFilters.h"

#include "engine/MorFileFind.h"

#include <QList>

namespace {

// Compared as whole code points with Unicode case folding, so letters of any script match without
// regard to case, unlike the ASCII-only folding of MatchesWildcard.
QList<uint> Folded(const QString& text) {
    QList<uint> out = text.toUcs4();
    for (uint& c : out)
        c = QChar::toCaseFolded(c);
    return out;
}

// State 2 accepts either; 1 needs the attribute set; 0, or any other value, needs it clear.
bool AttributeMatches(int state, bool set) {
    return state == 2 || set == (state == 1);
}

uint64_t SizeBound(int32_t count, int unit) {
    // Each unit multiplies by 1024: 5 with unit 2 is 5 << 20 = 5242880 bytes. An unknown unit
    // counts bytes.
    const int shift = unit >= 0 && unit <= 3 ? 10 * unit : 0;
    return static_cast<uint64_t>(static_cast<int64_t>(count)) << shift;
}

FileTime TimeOfKind(int kind, FileTime creation, FileTime lastWrite, FileTime lastAccess) {
    switch (kind) {
    case 0:
        return creation;
    case 1:
        return lastWrite;
    case 2:
        return lastAccess;
    default:
        return 0;
    }
}

} // namespace

CAmFileFilters::CAmFileFilters(const FilterSettings& files, const FilterSettings& folders,
                               bool directoryLinksAsDirectories, FileTime runStart)
    : m_files(files), m_folders(folders), m_linksAsDirectories(directoryLinksAsDirectories),
      m_runStart(runStart) {}

int64_t CAmFileFilters::AgeUnitTicks(int unit) {
    // In 100 ns ticks: a second, a minute, an hour, a day and a week, then 30, 91 and 365 days.
    static const int64_t ticks[] = {10000000LL,      600000000LL,      36000000000LL,    864000000000LL,
                                    6048000000000LL, 25920000000000LL, 78624000000000LL, 315360000000000LL};
    return unit >= 0 && unit < 8 ? ticks[unit] : 0;
}

bool CAmFileFilters::PassesDates(const FilterSettings& s, FileTime time) const {
    const auto t = static_cast<uint64_t>(time);
    const auto start = static_cast<uint64_t>(m_runStart);
    if (s.after && t < static_cast<uint64_t>(s.afterDate))
        return false;
    if (s.before && t > static_cast<uint64_t>(s.beforeDate))
        return false;
    if (s.olderThan || s.newerThan) {
        int64_t age = 0;
        const int64_t unit = AgeUnitTicks(s.ageUnit);
        // Age is the number of whole units before the run start, rounded down. With the unit day,
        // 2.5 days gives 2, which fails "older than 3" and passes "newer than 2". A time at or
        // after the start keeps age 0.
        if (t < start && unit > 0)
            age = static_cast<int64_t>(start - t) / unit;
        // A time after the run start is never older than anything, while for "newer than" such a
        // time always passes.
        if (s.olderThan && (t > start || age < s.olderCount))
            return false;
        if (s.newerThan && t < start && age > s.newerCount)
            return false;
    }
    return true;
}

bool CAmFileFilters::PassesFilters(const FoundEntry& entry) const {
    const bool directory = (entry.attributes & kAttrDirectory) != 0;
    const bool link = (entry.attributes & kAttrReparsePoint) != 0;
    // Folders pass without any file filter, and so do directory links when they count as folders;
    // a link that does not count as a folder is filtered like a file.
    if (directory && (m_linksAsDirectories || !link))
        return true;
    const FilterSettings& s = m_files;
    if (s.after || s.before || s.olderThan || s.newerThan) {
        const FileTime time =
            TimeOfKind(s.dateKind, entry.creationTime, entry.lastWriteTime, entry.lastAccessTime);
        if (!PassesDates(s, time))
            return false;
    }
    // Both bounds are strict: a 10-byte file fails both "more than 10" and "less than 10".
    if (s.moreThan && SizeBound(s.moreCount, s.sizeUnit) >= entry.size)
        return false;
    if (s.lessThan && SizeBound(s.lessCount, s.sizeUnit) <= entry.size)
        return false;
    const uint32_t a = entry.attributes;
    if (!AttributeMatches(s.archive, a & kAttrArchive) || !AttributeMatches(s.hidden, a & kAttrHidden) ||
        !AttributeMatches(s.readOnly, a & kAttrReadOnly) ||
        !AttributeMatches(s.compressed, a & kAttrCompressed) || !AttributeMatches(s.system, a & kAttrSystem))
        return false;
    // A list of only white space filters nothing. Exclusion comes after inclusion, so a name in
    // both lists fails.
    if (!s.include.trimmed().isEmpty() && !MatchesMaskList(entry.name, s.include))
        return false;
    if (!s.exclude.trimmed().isEmpty() && MatchesMaskList(entry.name, s.exclude))
        return false;
    return true;
}

bool CAmFileFilters::PassesFolderFilters(const FolderFacts& folder) const {
    const FilterSettings& s = m_folders;
    if (s.after || s.before || s.olderThan || s.newerThan) {
        const FileTime time =
            TimeOfKind(s.dateKind, folder.creationTime, folder.lastWriteTime, folder.lastAccessTime);
        if (!PassesDates(s, time))
            return false;
    }
    // Position 0 is read-only, 1 archive, 2 hidden, 3 system and 4 compressed. Any character but
    // "-" marks the attribute set, and a missing position reads as clear.
    const auto letter = [&folder](int position) {
        return position < folder.attributes.size() && folder.attributes[position] != QLatin1Char('-');
    };
    if (!AttributeMatches(s.readOnly, letter(0)) || !AttributeMatches(s.archive, letter(1)) ||
        !AttributeMatches(s.hidden, letter(2)) || !AttributeMatches(s.system, letter(3)) ||
        !AttributeMatches(s.compressed, letter(4)))
        return false;
    const QString include = s.include.trimmed();
    const QString exclude = s.exclude.trimmed();
    if (include.isEmpty() && exclude.isEmpty())
        return true;
    // The appended "/" adds an empty last segment, which a mask of only stars matches: "/a/b"
    // gives "", "a", "b" and "". A list matches the folder when it matches any one segment.
    const QStringList segments = (folder.path + QLatin1Char('/')).split(QLatin1Char('/'));
    const auto anySegment = [&segments](const QString& list) {
        for (const QString& segment : segments) {
            if (MatchesMaskList(segment, list))
                return true;
        }
        return false;
    };
    // A lone "*" or "*.*" lets every folder in without looking at the segments.
    if (!include.isEmpty() && include != QLatin1String("*") && include != QLatin1String("*.*") &&
        !anySegment(include))
        return false;
    if (!exclude.isEmpty() && anySegment(exclude))
        return false;
    return true;
}

bool CAmFileFilters::MatchesMaskList(const QString& name, const QString& list) {
    for (const QString& piece : list.trimmed().split(QLatin1Char(';'))) {
        const QString mask = piece.trimmed();
        // Empty pieces, as in "*.txt;;*.doc" or a trailing ";", are skipped.
        if (!mask.isEmpty() && MatchesMask(name, mask))
            return true;
    }
    return false;
}

bool CAmFileFilters::MatchesMask(const QString& name, const QString& mask) {
    if (mask == QLatin1String("*.*"))
        return true;
    const QList<uint> n = Folded(name);
    const QList<uint> m = Folded(mask);
    qsizetype i = 0, j = 0;
    qsizetype starMask = -1, starName = 0;
    while (i < n.size()) {
        if (j < m.size() && (m[j] == '?' || (m[j] != '*' && m[j] == n[i]))) {
            ++i;
            ++j;
        } else if (j < m.size() && m[j] == '*') {
            starMask = j++;
            starName = i;
        } else if (starMask >= 0) {
            // After a mismatch past a star, the star takes one more character and matching resumes
            // just after it. "Report.TXT" against "*.txt" is retried until the star has taken
            // "Report".
            j = starMask + 1;
            i = ++starName;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == '*')
        ++j;
    return j == m.size();
}
