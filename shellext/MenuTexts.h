#pragma once

#include <string>

// The two texts of the menu: English, or their translation from the language file that the user's
// configuration names.
struct MenuTexts {
    std::string label = "Generate listing using";
    std::string tip = "Generate listing using %am and selected configuration.";

    // Reads the language name ("Language" of the section "Settings" of userFolder's ambrelon.ini) and
    // takes each text's translation from that language's file in programFolder. A text without a
    // translation stays English. The first "%am" of the tip becomes "Ambrelon". Both folders end in "/".
    static MenuTexts Load(const std::string& programFolder, const std::string& userFolder);

    // The language name of a configuration file's text; empty when it gives none or a name that is not
    // a plain file name.
    static std::string LanguageName(const std::string& iniText);

    // The translation of an English text in a language file's bytes: the bytes after "english=" at the
    // start of a line, up to the next carriage return or line feed, made valid UTF-8. False when the key
    // is missing, its value is not ended by a line end, or the value is empty.
    static bool FindTranslation(const std::string& fileBytes, const std::string& english, std::string& text);
};
