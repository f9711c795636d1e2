#pragma once

#include "options/tree/DirsTreeModel.h"

#include <QList>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class CAmMountTable;
class QSocketNotifier;

// What a folder's children in the folder tree are besides its folders, and their order.
struct TreeFolderOptions {
    bool archivesAsDirs = false; // ZIP and RAR files shown as folders
    bool linksAsDirs = false;    // links to folders shown as folders
    bool numericSort = false;    // digit runs compared by value ("d2" before "d10")
    bool operator==(const TreeFolderOptions&) const = default;
};

// Fills the top level of the folder tree: the home folder, "/", the mounted volumes and a network node
// of the mounted network file systems. The mount table is read on a thread of its own and the result
// applied on the user-interface thread; a change of the mounts reads it again.
class CAmTreeReader : public QObject {
public:
    using FolderOptions = TreeFolderOptions;

    struct TopLevel {
        QString text;
        QString path;  // empty for a node that only groups its children
        int depth = 0; // 0 top level, 1 and 2 below the network node
        bool hasSubfolders = true;
        bool operator==(const TopLevel&) const = default;
    };

    explicit CAmTreeReader(CAmDirsTreeModel* model, QObject* parent = nullptr);
    ~CAmTreeReader() override;

    // Reads the mounts on a thread of its own; the result reaches the model through the event loop.
    void Start();
    // Watches /proc/self/mountinfo and reads again when a mount is added or removed.
    bool WatchMounts();

    // Reads the top-level entries on a thread of its own and hands them to done on the thread of the event
    // loop (here at once when no thread can be started). done guards against what went away meanwhile.
    static void ReadTopLevelAsync(std::function<void(const QList<TopLevel>&)> done);
    // The texts of the two items that name no path of their own: the home folder and the network node.
    struct Labels {
        QString home = QStringLiteral("Home");
        QString network = QStringLiteral("Network");
        // The text table's, in the current language; read on the window's thread.
        static Labels Current();
    };

    // The top-level entries for a mount table, in order (the network node last, with its servers and shares).
    static QList<TopLevel> TopLevelEntries(const CAmMountTable& mounts, const QString& home,
                                           const Labels& labels);
    // The home and network items of a filled model take the labels (a language was chosen); their
    // children and check states stay.
    static void Relabel(CAmDirsTreeModel& model, const Labels& labels);
    static void Relabel(QList<TopLevel>& entries, const Labels& labels);
    // Puts entries into the model: items no longer present are removed, new ones added, the others (and
    // their check states) kept.
    static void Apply(CAmDirsTreeModel& model, const QList<TopLevel>& entries);
    // A folder lister for the model: reads subfolders on a thread of its own and gives up after timeoutMs,
    // so that a dead network mount costs one expansion, never the window. options, when set, is asked on
    // the calling thread at every expansion.
    static CAmDirsTreeModel::FolderLister MakeFolderLister(int timeoutMs,
                                                           std::function<FolderOptions()> options = {});
    // The subfolders of a folder, without regard to case and, with numericSort, digit runs by value. Links
    // to folders only with linksAsDirs, ZIP and RAR files (without children) only with archivesAsDirs.
    static std::optional<QList<CAmDirsTreeModel::Folder>> ReadSubfolders(const QString& path,
                                                                         const FolderOptions& options = {});

private:
    CAmDirsTreeModel* m_model;
    QSocketNotifier* m_notifier = nullptr;
    int m_mountinfoFd = -1;
};
