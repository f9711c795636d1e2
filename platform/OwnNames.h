#pragma once

#include <string>

// The names of the files and folders this program makes for itself carry a check code of their other
// characters, so that a cleanup never takes a user's look-alike (".out.txt-backup.txt", "ambrelon-master").

// The hidden names of one target: "." + its name (shortened at a character boundary to fit 255 bytes) +
// "-" + six random letters or digits + four check characters + its extension.
class CAmStagingName {
public:
    explicit CAmStagingName(const std::string& target);

    // A new hidden name, its six characters random.
    std::string Make() const;
    // A name for a listing kept beside the target, which no cleanup takes: the target's name without its
    // extension + "-kept-" + six random letters or digits + the extension. Never one that Matches.
    std::string MakeKept() const;
    // A hidden name that Make of this target could have made.
    bool Matches(const std::string& name) const;

private:
    std::string m_head; // "." + the (shortened) name + "-"
    std::string m_tail; // the extension
};

// The name of a private temporary folder: "ambrelon-" + six random letters or digits + four check
// characters.
std::string MakeTempFolderName();
bool IsTempFolderName(const std::string& name);
