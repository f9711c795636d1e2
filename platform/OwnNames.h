#pragma once

#include <string>

// The names this program gives the files and folders it makes for itself: the hidden file a listing is
// staged in beside its target, and the private temporary folder of a run. Each name carries a check code
// of its other characters, so that a cleanup takes for one of its own only a name that this program made,
// never a user's file or folder that happens to look alike (".out.txt-backup.txt", "ambrelon-master").

// The hidden names of one target: "." + the target's name + "-" + six random letters or digits + four
// check characters + the target's extension. Where the name would pass the file system's limit of 255
// bytes, the target's name in it is shortened (at a character boundary) so that it fits.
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
