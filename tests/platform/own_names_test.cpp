/*
 * Checks the hidden staging names that CAmStagingName makes for a target file and the temporary
 * folder names from MakeTempFolderName. A staging name is a dot, the target, a dash, ten generated
 * characters and the target's last extension, kept within 255 bytes. Matches must accept only a
 * name made for that exact target and reject any look-alike, and IsTempFolderName must do the same
 * for folder names.
 */
#include "platform/OwnNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OwnNames, MadeStagingNamesAreRecognisedAndLookAlikesAreNot) {
    struct Case {
        std::string target;
        std::string expectedStart;
        std::string expectedEnd;
    };
    const Case cases[] = {
        {"out.txt", ".out.txt-", ".txt"},
        {"listing", ".listing-", ""},
        {"_thisdir.csv", "._thisdir.csv-", ".csv"},
        {".hidden", "..hidden-", ""},
        {"a.tar.gz", ".a.tar.gz-", ".gz"},
        {"\xC3\x9C"
         "bersicht.html",
         ".\xC3\x9C"
         "bersicht.html-",
         ".html"},
    };
    for (const Case& c : cases) {
        const CAmStagingName staging(c.target);
        const std::string name = staging.Make();
        // For "out.txt" this is 9 bytes of ".out.txt-", ten generated characters and 4 bytes of
        // ".txt", so 23 bytes; "a.tar.gz" keeps only ".gz", and ".hidden" gets no extension at
        // all.
        EXPECT_EQ(name.size(), c.expectedStart.size() + 10 + c.expectedEnd.size()) << name;
        EXPECT_EQ(name.rfind(c.expectedStart, 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - c.expectedEnd.size()), c.expectedEnd) << name;
        EXPECT_TRUE(staging.Matches(name)) << name;
        // A longer target whose text starts with the same characters is still rejected, so Matches
        // compares the whole target and not a prefix of it.
        EXPECT_FALSE(CAmStagingName(c.target + "x").Matches(name)) << name;
        // One character changed breaks the check.
        std::string changed = name;
        // The index just past the dash is the first generated character, and toggling between 'A'
        // and 'B' changes it even when it already was 'A'.
        char& letter = changed[c.expectedStart.size()];
        letter = letter == 'A' ? 'B' : 'A';
        EXPECT_FALSE(staging.Matches(changed)) << changed;
    }
}

TEST(OwnNames, UsersNamesOfTheSameShapeAreNotTakenForOurs) {
    // These share the made names' layout but not their generated part: a word, ten letters or
    // digits of the right length, another target's name, the wrong target, the bare target and the
    // empty string.
    const char* const names[] = {".out.txt-backup.txt",
                                 ".out.txt-ABCDEFGHIJ.txt",
                                 ".out.txt-0123456789.txt",
                                 "._thisdir.csv-KK2WAl.csv",
                                 ".out-aaaaaaaaaa",
                                 "out.txt",
                                 ""};
    const CAmStagingName staging("out.txt");
    for (const char* name : names) {
        EXPECT_FALSE(staging.Matches(name)) << name;
    }
}

TEST(OwnNames, AHiddenNameFitsTheFileSystemsLimit) {
    // Even the shortest case, 240 bytes, would give 1 + 240 + 1 + 10 + 4 = 256 bytes unshortened,
    // so each length forces the target to be cut while ".txt" stays at the end.
    for (size_t length : {240u, 243u, 244u, 250u, 255u}) {
        std::string target(length - 4, 'n');
        target += ".txt";
        const CAmStagingName staging(target);
        const std::string name = staging.Make();
        EXPECT_LE(name.size(), 255u) << length;
        EXPECT_TRUE(staging.Matches(name));
        EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    }
    // Shortened at a character boundary: a name of two-byte characters loses whole characters.
    std::string wide;
    while (wide.size() < 250)
        wide += "\xC3\xA4";
    const std::string name = CAmStagingName(wide).Make();
    EXPECT_LE(name.size(), 255u);
    // The name has no extension here, so the dash sits right before the ten generated characters;
    // "dash - 1" is the count of kept target bytes after the leading dot, and an even count means
    // no two-byte character was split.
    const size_t dash = name.size() - 11;
    ASSERT_EQ(name[dash], '-');
    EXPECT_EQ((dash - 1) % 2, 0u) << "a character was cut in two";
}

TEST(OwnNames, TemporaryFolderNames) {
    const std::string made = MakeTempFolderName();
    EXPECT_EQ(made.rfind("ambrelon-", 0), 0u);
    // "ambrelon-" is 9 bytes, followed by ten generated characters, giving 19.
    EXPECT_EQ(made.size(), 19u);
    EXPECT_TRUE(IsTempFolderName(made));
    // As with staging names, a word, mixed letters, ten digits, the bare prefix or another prefix
    // is not taken for a made folder name.
    for (const char* name : {"ambrelon-master", "ambrelon-backup", "ambrelon-AbCdEf", "ambrelon-0123456789",
                             "ambrelon-", "other-0123456789"})
        EXPECT_FALSE(IsTempFolderName(name)) << name;
}

} // namespace
