/*
 * Decides, for one run, whether a found file or a folder passes the user's filters. PassesFilters
 * lets directories through unfiltered (directory links too when they count as directories). It
 * tests files by one chosen time stamp, two size bounds, five three-state attribute tests and
 * ";"-separated include and exclude masks. PassesFolderFilters applies the folder options: dates,
 * attributes read from a five-letter text, and masks that hold when any segment of the folder's
 * path matches them. Segment matches accumulate, so a walk passes a parent's result to
 * SegmentMatches(parent, name) and tests only the new segment.
 */
#include "engine/scan/FileFilters.h"

#include "engine/scan/MorFileFind.h"

#include <QList>

namespace {

// Works on UCS-4 code points, so a character outside the BMP compares as one unit, and case-folds
// each one so "A" and "a" compare equal; both name and mask go through it.
QList<uint> Folded(const QString& text) {
    QList<uint> out = text.toUcs4();
    for (uint& c : out)
        c = QChar::toCaseFolded(c);
    return out;
}

// State 2 accepts either value, 1 requires the attribute set, and any other value requires it
// clear; e.g. state 0 with the bit set gives false.
bool AttributeMatches(int state, bool set) {
    return state == 2 || set == (state == 1);
}

// Units 0 to 3 scale count by powers of 1024 (count 5, unit 1 gives 5 << 10 = 5120); any other
// unit leaves count unscaled.
uint64_t SizeBound(int32_t count, int unit) {
    const int shift = unit >= 0 && unit <= 3 ? 10 * unit : 0;
    return static_cast<uint64_t>(static_cast<int64_t>(count)) << shift;
}

// Chooses which of the three stamps the date filters test; an unknown kind yields time 0.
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

CAmFileFilters::CAmFileFilters(const FilterOptions& files, const FilterOptions& folders,
                               bool directoryLinksAsDirectories, FileTime runStart)
    : m_files(files), m_folders(folders), m_linksAsDirectories(directoryLinksAsDirectories),
      m_runStart(runStart) {}

int64_t CAmFileFilters::AgeUnitTicks(int unit) {
    static const int64_t ticks[] = {10000000LL,      600000000LL,      36000000000LL,    864000000000LL,
                                    6048000000000LL, 25920000000000LL, 78624000000000LL, 315360000000000LL};
    // Outside 0 to 7 the result is 0, and PassesDates then computes no age.
    return unit >= 0 && unit < 8 ? ticks[unit] : 0;
}

// Times compare as unsigned, and after and before are inclusive bounds. Age counts whole units
// back from the run start, truncated: with unit U and a time 2.5U before the start, age is 2, so
// older-than 3 fails and newer-than 2 passes. A time after the start fails older-than but passes
// newer-than.
bool CAmFileFilters::PassesDates(const FilterOptions& s, FileTime time) const {
    const auto t = static_cast<uint64_t>(time);
    const auto start = static_cast<uint64_t>(m_runStart);
    if (s.m_bAfter && t < static_cast<uint64_t>(s.m_ftAfter))
        return false;
    if (s.m_bBefore && t > static_cast<uint64_t>(s.m_ftBefore))
        return false;
    if (s.m_bOlderThan || s.m_bNewerThan) {
        int64_t age = 0;
        const int64_t unit = AgeUnitTicks(s.m_nAgeUnit);
        if (t < start && unit > 0)
            age = static_cast<int64_t>(start - t) / unit;
        if (s.m_bOlderThan && (t > start || age < s.m_nOlderThan))
            return false;
        if (s.m_bNewerThan && t < start && age > s.m_nNewerThan)
            return false;
    }
    return true;
}

bool CAmFileFilters::PassesFilters(const FoundEntry& entry) const {
    const bool directory = (entry.attributes & kAttrDirectory) != 0;
    const bool link = (entry.attributes & kAttrReparsePoint) != 0;
    // Directories that are not reparse points, and every directory when links count as
    // directories, skip all file filters; a directory link otherwise is filtered like a file.
    if (directory && (m_linksAsDirectories || !link))
        return true;
    const FilterOptions& s = m_files;
    if (s.m_bAfter || s.m_bBefore || s.m_bOlderThan || s.m_bNewerThan) {
        const FileTime time =
            TimeOfKind(s.m_nDateKind, entry.creationTime, entry.lastWriteTime, entry.lastAccessTime);
        if (!PassesDates(s, time))
            return false;
    }
    // Both size bounds are strict: with bound 5120, a size of exactly 5120 fails size-more and
    // size-less alike.
    if (s.m_bSizeMore && SizeBound(s.m_nSizeMore, s.m_nSizeUnit) >= entry.size)
        return false;
    if (s.m_bSizeLess && SizeBound(s.m_nSizeLess, s.m_nSizeUnit) <= entry.size)
        return false;
    const uint32_t a = entry.attributes;
    // All five attributes must match their states; each masked bit becomes a bool before the
    // comparison.
    if (!AttributeMatches(s.m_nArchive, a & kAttrArchive) ||
        !AttributeMatches(s.m_nHidden, a & kAttrHidden) ||
        !AttributeMatches(s.m_nReadOnly, a & kAttrReadOnly) ||
        !AttributeMatches(s.m_nCompressed, a & kAttrCompressed) ||
        !AttributeMatches(s.m_nSystem, a & kAttrSystem))
        return false;
    // "*.*" (the usual include list) takes every name.
    if (s.m_strInclude != QLatin1String("*.*") && !s.m_strInclude.trimmed().isEmpty() &&
        !MatchesMaskList(entry.name, s.m_strInclude))
        return false;
    // An exclude list of only blanks excludes nothing; a hit on any of its masks rejects the
    // entry.
    if (!s.m_strExclude.trimmed().isEmpty() && MatchesMaskList(entry.name, s.m_strExclude))
        return false;
    return true;
}

bool CAmFileFilters::PassesFolderFilters(const FolderFacts& folder) const {
    const FilterOptions& s = m_folders;
    if (s.m_bAfter || s.m_bBefore || s.m_bOlderThan || s.m_bNewerThan) {
        const FileTime time =
            TimeOfKind(s.m_nDateKind, folder.creationTime, folder.lastWriteTime, folder.lastAccessTime);
        if (!PassesDates(s, time))
            return false;
    }
    // Positions 0 to 4 are read-only, archive, hidden, system and compressed; a letter counts as
    // set unless it is '-', and a missing position counts as clear.
    const auto letter = [&folder](int position) {
        return position < folder.attributes.size() && folder.attributes[position] != QLatin1Char('-');
    };
    if (!AttributeMatches(s.m_nReadOnly, letter(0)) || !AttributeMatches(s.m_nArchive, letter(1)) ||
        !AttributeMatches(s.m_nHidden, letter(2)) || !AttributeMatches(s.m_nSystem, letter(3)) ||
        !AttributeMatches(s.m_nCompressed, letter(4)))
        return false;
    const QString include = s.m_strInclude.trimmed();
    const QString exclude = s.m_strExclude.trimmed();
    if (include.isEmpty() && exclude.isEmpty())
        return true;
    // Uses the segment matches handed down from the parent when present, else splits the whole
    // path.
    const FolderSegmentMatch segments = folder.segments ? *folder.segments : SegmentMatches(folder.path);
    // An include of "*" or "*.*" admits every folder; otherwise some segment of the path must have
    // matched the include list.
    if (!include.isEmpty() && include != QLatin1String("*") && include != QLatin1String("*.*") &&
        !segments.include)
        return false;
    return !(!exclude.isEmpty() && segments.exclude);
}

FolderSegmentMatch CAmFileFilters::SegmentMatches(const FolderSegmentMatch& parent,
                                                  const QString& name) const {
    const QString include = m_folders.m_strInclude.trimmed();
    const QString exclude = m_folders.m_strExclude.trimmed();
    FolderSegmentMatch match = parent;
    // A flag already true is kept without testing name; a blank list leaves its flag false.
    if (!match.include && !include.isEmpty())
        match.include = MatchesMaskList(name, include);
    if (!match.exclude && !exclude.isEmpty())
        match.exclude = MatchesMaskList(name, exclude);
    return match;
}

FolderSegmentMatch CAmFileFilters::SegmentMatches(const QString& path) const {
    FolderSegmentMatch match;
    if (m_folders.m_strInclude.trimmed().isEmpty() && m_folders.m_strExclude.trimmed().isEmpty())
        return match;
    // The empty segments before a leading and after the last separator count too.
    for (const QString& segment : (path + QLatin1Char('/')).split(QLatin1Char('/')))
        match = SegmentMatches(match, segment);
    return match;
}

bool CAmFileFilters::MatchesMaskList(const QString& name, const QString& list) {
    // Pieces are trimmed and empty ones skipped, so "*.cpp; ;*.h" tests two masks; the first hit
    // returns true.
    for (const QString& piece : list.trimmed().split(QLatin1Char(';'))) {
        const QString mask = piece.trimmed();
        if (!mask.isEmpty() && MatchesMask(name, mask))
            return true;
    }
    return false;
}

bool CAmFileFilters::MatchesMask(const QString& name, const QString& mask) {
    // Without this early return, the general loop would reject names that have no dot.
    if (mask == QLatin1String("*.*"))
        return true;
    const QList<uint> n = Folded(name);
    const QList<uint> m = Folded(mask);
    // i and j index name and mask; starMask holds the last '*' seen and starName the name position
    // it began at, the single point to backtrack to.
    qsizetype i = 0, j = 0;
    qsizetype starMask = -1, starName = 0;
    while (i < n.size()) {
        // '?' takes any one character, and any other mask character except '*' must equal the name
        // character after folding.
        if (j < m.size() && (m[j] == '?' || (m[j] != '*' && m[j] == n[i]))) {
            ++i;
            ++j;
        } else if (j < m.size() && m[j] == '*') {
            starMask = j++;
            starName = i;
        } else if (starMask >= 0) {
            // After a mismatch past a star, that star takes one more name character and the rest
            // of the mask is retried; for "a.b.txt" against "*.txt", the ".txt" fails at the first
            // dot and succeeds from the second.
            j = starMask + 1;
            i = ++starName;
        } else {
            // No star to fall back on, so the name cannot match.
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc"; any other leftover mask
    // character fails.
    while (j < m.size() && m[j] == '*')
        ++j;
    return j == m.size();
}
