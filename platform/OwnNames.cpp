#include "platform/OwnNames.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLetterCount = sizeof kLetters - 1;
constexpr size_t kRandomLength = 6;
constexpr size_t kCheckLength = 4;
constexpr size_t kCodeLength = kRandomLength + kCheckLength;
constexpr size_t kNameMax = 255; // the longest file name the file systems take
constexpr size_t kMaxTail = 16;  // a longer extension is not kept in the hidden name
constexpr char kTempPrefix[] = "ambrelon-";
constexpr char kStaging[] = "staged listing";
constexpr char kTempFolder[] = "temporary folder";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Four check characters: FNV-1a, 64 bits, of a purpose and the parts of a name, each part kept apart.
std::string Check(const char* purpose, const std::string& a, const std::string& b, const std::string& c) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::string& part : {std::string(purpose), a, b, c}) {
        for (unsigned char ch : part) {
            h ^= ch;
            h *= 0x100000001b3ULL;
        }
        h ^= 0xff;
        h *= 0x100000001b3ULL;
    }
    std::string code;
    for (size_t i = 0; i < kCheckLength; ++i) {
        code += kLetters[h % kLetterCount];
        h /= kLetterCount;
    }
    return code;
}

std::string RandomLetters() {
    std::string letters;
    for (size_t i = 0; i < kRandomLength; ++i)
        letters += kLetters[QRandomGenerator::global()->bounded(static_cast<int>(kLetterCount))];
    return letters;
}

// The ten code characters at pos in name: six letters or digits and the check that check gives of them.
template <typename CheckOf> bool ValidCode(const std::string& name, size_t pos, const CheckOf& check) {
    const std::string code = name.substr(pos, kCodeLength);
    return code.size() == kCodeLength && std::all_of(code.begin(), code.end(), IsLetter) &&
           code.compare(kRandomLength, kCheckLength, check(code.substr(0, kRandomLength))) == 0;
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
    // One expression: an assignment of "." before the appends made GCC 12 at -O3 warn of overlapping
    // copies (-Wrestrict, a false positive: GCC PR 105329).
    m_head = '.' + target.substr(0, CutAtCharacter(target, room)) + '-';
}

std::string CAmStagingName::Make() const {
    const std::string random = RandomLetters();
    return m_head + random + Check(kStaging, m_head, random, m_tail) + m_tail;
}

std::string CAmStagingName::MakeKept() const {
    std::string stem = m_head.substr(1, m_head.size() - 2);
    if (!m_tail.empty() && stem.size() > m_tail.size() && stem.ends_with(m_tail))
        stem.resize(stem.size() - m_tail.size());
    return stem + "-kept-" + RandomLetters() + m_tail;
}

bool CAmStagingName::Matches(const std::string& name) const {
    return name.size() == m_head.size() + kCodeLength + m_tail.size() && name.starts_with(m_head) &&
           name.ends_with(m_tail) && ValidCode(name, m_head.size(), [this](const std::string& random) {
               return Check(kStaging, m_head, random, m_tail);
           });
}

std::string MakeTempFolderName() {
    const std::string random = RandomLetters();
    return kTempPrefix + random + Check(kTempFolder, random, {}, {});
}

bool IsTempFolderName(const std::string& name) {
    const size_t prefix = sizeof kTempPrefix - 1;
    return name.size() == prefix + kCodeLength && name.starts_with(kTempPrefix) &&
           ValidCode(name, prefix,
                     [](const std::string& random) { return Check(kTempFolder, random, {}, {}); });
}
