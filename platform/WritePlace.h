#pragma once

#include <string>

// Where a shell's ">" puts its file: the folder that holds the path's last name and that name, with the
// links of the last name followed by their text, each from the folder that holds it. Every step is the
// kernel's own walk: a folder is opened as FOLDER/. (so that a link naming it is walked as any folder on
// the way is, never taken for a last name), ".." is taken where the kernel takes it, and a link's text is
// walked from the link's folder.
class CAmWritePlace {
public:
    enum class Failure {
        None,
        FolderMissing, // a folder on the way does not exist or is no folder: Error() tells which
        IsFolder,      // the path (or a link's text at its end) names a folder: it ends in "/", "." or ".."
        KernelLink,    // a link of /proc (/dev/stdout, /proc/self/fd/N): the kernel follows it to an open
                       // file, not by its text, so the walk cannot tell the place
        System,        // a call failed: Error() holds its errno
    };

    CAmWritePlace() = default;
    ~CAmWritePlace();
    CAmWritePlace(const CAmWritePlace&) = delete;
    CAmWritePlace& operator=(const CAmWritePlace&) = delete;

    // Walks path (relative paths from the current folder). False with Failure() and Error() set.
    bool Find(const std::string& path);

    // The folder holding Name(), an O_PATH descriptor kept by this object.
    int Folder() const { return m_folderFd; }
    // The last name: free, or anything but a link.
    const std::string& Name() const { return m_name; }
    // The place as text: the given path with the last name's links followed.
    const std::string& Path() const { return m_path; }
    // A link at the end of the given path was followed.
    bool ThroughLink() const { return m_links > 0; }

    Failure LastFailure() const { return m_failure; }
    int Error() const { return m_error; }

private:
    bool Fail(Failure failure, int error);
    void Close();

    int m_folderFd = -1;
    std::string m_name;
    std::string m_path;
    int m_links = 0;
    Failure m_failure = Failure::None;
    int m_error = 0;
};
