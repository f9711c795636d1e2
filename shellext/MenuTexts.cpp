/*
 * Finds the menu label and tip in the user's chosen language. The language name comes from the
 * Language key of the [Settings] section of ambrelon.ini in the user folder. The texts come from
 * lines "English text=translation" in that language's .lng file in the program folder. Both files
 * are read with a size cap; a missing file, key or line leaves the English text. Folder strings
 * are joined to file names with no separator added.
 */
#include "shellext/MenuTexts.h"

#include "shellext/Utf8Text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Language files hold every text of the program: a few hundred kilobytes. Reading stops here.
constexpr size_t kMaxLanguageFile = 4 << 20;
constexpr size_t kMaxIniFile = 1 << 20;

// Up to limit bytes of a regular file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path, size_t limit) {
    std::string text;
    // The file is opened without blocking so that a FIFO cannot make the open wait, and only a
    // regular file is read. A file over limit is cut at limit bytes, and a read error keeps what
    // came before it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[16384];
        while (text.size() < limit) {
            const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return text;
}

std::string Trim(const std::string& text) {
    // Only spaces and tabs are trimmed: " a b\t" gives "a b", and all-blank text gives an empty
    // string.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool IsPlainName(const std::string& name) {
    // The name becomes part of a file path, so a name that could reach another folder ("..", a
    // slash) is refused.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::string MenuTexts::LanguageName(const std::string& iniText) {
    std::string_view text = iniText;
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    bool inSettings = false;
    size_t start = 0;
    while (start < text.size()) {
        // Lines end at CR or LF; a CRLF pair only adds an empty line, which matches nothing.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = Trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            // A header without ']' also ends the section, and "[ settings ]" matches.
            inSettings =
                close != std::string::npos && EqualsNoCase(Trim(line.substr(1, close - 1)), "Settings");
            continue;
        }
        const size_t equals = line.find('=');
        if (inSettings && equals != std::string::npos &&
            EqualsNoCase(Trim(line.substr(0, equals)), "Language")) {
            const std::string name = Trim(line.substr(equals + 1));
            // The first Language key decides: "language = German" gives "German", while an
            // unusable value gives an empty name even if a later key follows.
            return IsPlainName(name) ? name : std::string();
        }
    }
    return std::string();
}

bool MenuTexts::FindTranslation(const std::string& fileBytes, const std::string& english, std::string& text) {
    const std::string key = english + '=';
    for (size_t pos = fileBytes.find(key); pos != std::string::npos; pos = fileBytes.find(key, pos + 1)) {
        // The key counts only at a line start, which includes just after a UTF-8 mark; it is
        // matched exactly, with no trimming or case folding.
        const bool lineStart = pos == 0 || fileBytes[pos - 1] == '\n' || fileBytes[pos - 1] == '\r' ||
                               (pos == kBom.size() && fileBytes.compare(0, kBom.size(), kBom) == 0);
        if (!lineStart)
            continue;
        const size_t begin = pos + key.size();
        const size_t end = fileBytes.find_first_of("\r\n", begin);
        // The first match decides: an empty value, or one on a last line without a line end, gives
        // no translation.
        if (end == std::string::npos || end == begin)
            return false;
        text = Utf8Text::Valid(std::string_view(fileBytes).substr(begin, end - begin));
        return true;
    }
    return false;
}

MenuTexts MenuTexts::Load(const std::string& programFolder, const std::string& userFolder) {
    MenuTexts texts;
    const std::string language = userFolder.empty()
                                     ? std::string()
                                     : LanguageName(ReadSmallFile(userFolder + "ambrelon.ini", kMaxIniFile));
    if (!language.empty()) {
        const std::string bytes = ReadSmallFile(programFolder + language + ".lng", kMaxLanguageFile);
        std::string translated;
        // Both texts are looked up by their English wording, and the tip before its placeholder is
        // replaced, so the tip's key keeps "%am".
        if (FindTranslation(bytes, texts.label, translated))
            texts.label = translated;
        if (FindTranslation(bytes, texts.tip, translated))
            texts.tip = translated;
    }
    // Only the first "%am" is replaced, whether the tip is English or translated.
    const size_t product = texts.tip.find("%am");
    if (product != std::string::npos)
        texts.tip.replace(product, 3, "Ambrelon");
    return texts;
}
