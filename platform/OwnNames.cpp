#include "platform/OwnNames.h"

#include <QRandomGenerator>

#include <cstdint>

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLetterCount = sizeof kLetters - 1;
constexpr size_t kRandomLength = 6;
constexpr size_t kCheckLength = 4;
constexpr size_t kCodeLength = kRandomLength + kCheckLength;
// The longest file name the file systems take.
constexpr size_t kNameMax = 255;
// An extension longer than this is not kept in the hidden name.
constexpr size_t kMaxTail = 16;
constexpr char kTempPrefix[] = "ambrelon-";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// FNV-1a, 64 bits, of a purpose and the parts of a name.
uint64_t Hash(const char* purpose, const std::string& a, const std::string& b, const std::string& c) {
    uint64_t h = 0xcbf29ce484222325ULL;
    auto add = [&h](const std::string& s) {
        for (unsigned char ch : s) {
            h ^= ch;
            h *= 0x100000001b3ULL;
        }
        h ^= 0xff; // parts are kept apart
        h *= 0x100000001b3ULL;
    };
    add(purpose);
    add(a);
    add(b);
    add(c);
    return h;
}

std::string CheckCode(uint64_t hash) {
    std::string code;
    for (size_t i = 0; i < kCheckLength; ++i) {
        code += kLetters[hash % kLetterCount];
        hash /= kLetterCount;
    }
    return code;
}

std::string RandomLetters() {
    std::string letters;
    for (size_t i = 0; i < kRandomLength; ++i)
        letters += kLetters[QRandomGenerator::global()->bounded(static_cast<int>(kLetterCount))];
    return letters;
}

std::string StagingCheck(const std::string& head, const std::string& random, const std::string& tail) {
    return CheckCode(Hash("staged listing", head, random, tail));
}

// code is six random letters and their check, for a hidden name of head and tail.
bool ValidStagingCode(const std::string& head, const std::string& code, const std::string& tail) {
    if (code.size() != kCodeLength)
        return false;
    for (char c : code)
        if (!IsLetter(c))
            return false;
    const std::string random = code.substr(0, kRandomLength);
    return code.compare(kRandomLength, kCheckLength, StagingCheck(head, random, tail)) == 0;
}

// The length of the longest start of text, at most limit bytes, that ends at a UTF-8 character boundary.
size_t CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

CAmStagingName::CAmStagingName(const std::string& target) {
    const size_t dot = target.rfind('.');
    if (dot != std::string::npos && dot > 0 && target.size() - dot <= kMaxTail)
        m_tail = target.substr(dot);
    // "." + name + "-" + code + tail fits in kNameMax.
    const size_t room = kNameMax - 2 - kCodeLength - m_tail.size();
    m_head = "." + target.substr(0, CutAtCharacter(target, room)) + "-";
}

std::string CAmStagingName::Make() const {
    const std::string random = RandomLetters();
    return m_head + random + StagingCheck(m_head, random, m_tail) + m_tail;
}

std::string CAmStagingName::MakeKept() const {
    std::string stem = m_head.substr(1, m_head.size() - 2);
    if (!m_tail.empty() && stem.size() > m_tail.size() && stem.ends_with(m_tail))
        stem.resize(stem.size() - m_tail.size());
    return stem + "-kept-" + RandomLetters() + m_tail;
}

bool CAmStagingName::Matches(const std::string& name) const {
    if (name.size() != m_head.size() + kCodeLength + m_tail.size() ||
        name.compare(0, m_head.size(), m_head) != 0 ||
        name.compare(name.size() - m_tail.size(), m_tail.size(), m_tail) != 0)
        return false;
    return ValidStagingCode(m_head, name.substr(m_head.size(), kCodeLength), m_tail);
}

std::string MakeTempFolderName() {
    const std::string random = RandomLetters();
    return kTempPrefix + random + CheckCode(Hash("temporary folder", random, {}, {}));
}

bool IsTempFolderName(const std::string& name) {
    const size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() != prefix + kCodeLength || name.compare(0, prefix, kTempPrefix) != 0)
        return false;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!IsLetter(name[i]))
            return false;
    const std::string random = name.substr(prefix, kRandomLength);
    return name.compare(prefix + kRandomLength, kCheckLength,
                        CheckCode(Hash("temporary folder", random, {}, {}))) == 0;
}
