#pragma once

#include <QByteArray>

#include <string_view>

struct UCollator;

// The three text orders of the listing database: MT (text), MNT (natural text) and MP (path).
// Letters compare without regard to case through ICU in the process's collation locale (the root
// locale for "C"/"POSIX"); digit runs compare by value in MNT always and in MT/MP while "recognize
// numbers" is on. Every tie is broken by an exact code-unit comparison, so only identical texts are
// equal and each order is a strict total order. Comparisons never throw; without a usable ICU
// collator they fall back to the exact comparison.
// One object serves one database connection, that is one thread at a time.
class CAmCollations {
public:
    CAmCollations();
    explicit CAmCollations(const QByteArray& icuLocale);
    ~CAmCollations();
    CAmCollations(const CAmCollations&) = delete;
    CAmCollations& operator=(const CAmCollations&) = delete;

    void SetRecognizeNumbers(bool on) { m_recognizeNumbers = on; }
    bool RecognizeNumbers() const { return m_recognizeNumbers; }

    // Each returns -1, 0 or 1.
    int CompareText(std::u16string_view a, std::u16string_view b) const;        // MT
    int CompareNaturalText(std::u16string_view a, std::u16string_view b) const; // MNT
    int ComparePath(std::u16string_view a, std::u16string_view b) const;        // MP

    // A key of a text whose byte order (shorter first on a common prefix) is CompareText's order: the
    // ICU sort key, then the code units big-endian. Sorting many rows by their keys calls ICU once a
    // row instead of once a comparison.
    QByteArray TextKey(std::u16string_view text) const;

    // ICU locale name for a POSIX locale name ("de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX", "" -> "",
    // the root locale).
    static QByteArray IcuLocaleFor(const char* posixLocale);
    // ICU locale of the process's LC_COLLATE.
    static QByteArray ProcessCollationLocale();

private:
    int CompareSegment(std::u16string_view a, std::u16string_view b) const;
    static int CompareWith(const UCollator* collator, std::u16string_view a, std::u16string_view b);

    UCollator* m_plain = nullptr;   // case-insensitive
    UCollator* m_numeric = nullptr; // case-insensitive, digit runs by value
    bool m_recognizeNumbers = false;
};

// Exact order of UTF-16 code units (shorter first on a common prefix): -1, 0 or 1.
int CompareCodeUnits(std::u16string_view a, std::u16string_view b);
