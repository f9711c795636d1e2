#pragma once

#include <string>

// The names of the files and folders this program makes for itself carry a check code of their other
// characters, so that a cleanup never takes a user's look-alike (".out.txt-backup.txt", "ambrelon-master").

// The hidden names of one target: "." + its name (shortened at a character boundary to fit 255 bytes) +
// "-" + six random letters or digits + four check characters + its extension.
class CAmStagingName {
public:
    explicit CAmStagingName(const std::string& target);

    std::string Make() const;
    // A kept listing's name, which no cleanup takes (never one that Matches): the target's name without its
    // extension + "-kept-" + six random letters or digits + the extension.
    std::string MakeKept() const;
    // A hidden name that Make could have made.
    bool Matches(const std::string& name) const;

private:
    std::string m_head; // "." + the (shortened) name + "-"
    std::string m_tail; // the extension
};

// A private temporary folder's name: "ambrelon-" + six random letters or digits + four check characters.
std::string MakeTempFolderName();
bool IsTempFolderName(const std::string& name);
