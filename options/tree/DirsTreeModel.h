#pragma once

#include "engine/state/SelectionMap.h"

#include <QList>
#include <QStandardItemModel>
#include <QString>
#include <functional>
#include <optional>

// The check states of a folder item.
enum TreeCheckState {
    CHECK_NONE = 1,    // not selected
    CHECK_ALL = 2,     // the folder with all its subfolders ("3")
    CHECK_SELF = 3,    // the folder itself, its subfolders chosen one by one ("2")
    CHECK_PARTIAL = 4, // not selected, but some folder below it is
};

// The items of the folder tree with their check states, and the selection map built from them. Lives on
// the user-interface thread, which alone changes the items and the map.
class CAmDirsTreeModel : public QStandardItemModel {
public:
    static constexpr int CheckStateRole = Qt::UserRole + 1;
    static constexpr int PathRole = Qt::UserRole + 2;

    struct Folder {
        QString name;
        bool hasSubfolders = true;
    };
    // Reads the subfolders of a folder; nullopt when the folder could not be read (in time).
    using FolderLister = std::function<std::optional<QList<Folder>>(const QString& path)>;

    explicit CAmDirsTreeModel(QObject* parent = nullptr);

    void SetFolderLister(FolderLister lister) { m_lister = std::move(lister); }
    // Called after every change of the selection map.
    void SetSelectionChanged(std::function<void()> callback) { m_selectionChanged = std::move(callback); }

    // A top-level item (a volume, the home folder, the network) whose folder is path.
    QStandardItem* AddTopLevel(const QString& text, const QString& path, bool hasSubfolders);
    // A child item; a folder with (possibly) subfolders gets the dummy child ".".
    QStandardItem* AddChild(QStandardItem* parent, const QString& text, const QString& path,
                            bool hasSubfolders);
    // Removes every item; the selection map becomes empty.
    void ClearItems();

    static int CheckState(const QStandardItem* item);
    static QString ItemPath(const QStandardItem* item);
    static bool IsDummy(const QStandardItem* item);

    // Reads the children of an item that has only its dummy child; they inherit a parent's state 1 or 2.
    // False when the folder could not be read (the dummy stays, so that it can be tried again).
    bool ExpandItem(QStandardItem* item);

    // The state change of one click (or Space), with the ancestors, then a rebuild of the selection map.
    // With select set, a selected item is not deselected: the state is chosen as from an unselected one.
    void SetItemCheckState(QStandardItem* item, bool withSubfolders, bool select = false);
    // Copies a state to all existing descendants when withSubfolders is set.
    void SetSubtreeCheckState(QStandardItem* item, int state, bool withSubfolders);
    // One user click: both of the above.
    void Click(QStandardItem* item, bool withSubfolders);

    // Finds (reading folders as needed) the item of path and selects it: "3" with subfolders, else "2".
    // False when no item matches.
    bool SelectPath(const QString& path, bool withSubfolders);
    // Applies a loaded selection. In a command-line run the entries are merged into the map as they stand.
    void ApplySelection(const SelectionMap& selection, bool commandLineRun);
    // Replaces dest's entries with a copy of the selection map.
    void CopySelection(SelectionMap& dest) const { dest = m_selection; }
    const SelectionMap& Selection() const { return m_selection; }
    // Builds the selection map afresh from the check states (after items were added or removed).
    void RefreshSelection() { RebuildSelection(); }

private:
    void RebuildSelection();
    void CollectSelection(const QStandardItem* parent);
    QStandardItem* FindTopLevel(const QString& path) const;

    SelectionMap m_selection;
    FolderLister m_lister;
    std::function<void()> m_selectionChanged;
};
