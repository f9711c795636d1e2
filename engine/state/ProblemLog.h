#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

// What went wrong in one listing run, entry by entry: the path concerned, the step that failed and the
// system's or SQLite's reason. Entries that left a file or folder unread are counted apart: the run still
// lists them, with empty cells where nothing could be read. Safe to append to from any thread.
class CAmProblemLog {
public:
    struct Entry {
        QString path;   // may be empty (a step that concerns no one file)
        QString step;   // what was being done, e.g. "reading the folder"
        QString reason; // errno text or SQLite's message
        bool unread;    // a file or folder of the listing that could not be read
    };

    void Clear();
    // A failure of a step; the run may still fail or end well.
    void Add(const QString& path, const QString& step, const QString& reason);
    // A file or folder that could not be read (it is listed all the same).
    void AddUnread(const QString& path, const QString& step, const QString& reason);

    bool IsEmpty() const;
    int Count() const;
    // The number of files and folders that could not be read.
    int UnreadCount() const;
    std::vector<Entry> Entries() const;
    // The first entries as lines "path: step: reason" (no path: "step: reason"), at most count of them,
    // followed by "... and N more" when there are more.
    QStringList FirstLines(int count) const;
    // The same of only the entries of files and folders that could not be read (unread true), or of
    // only the others.
    QStringList FirstLines(int count, bool unread) const;

    static QString Line(const Entry& entry);

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_unread = 0;
};
