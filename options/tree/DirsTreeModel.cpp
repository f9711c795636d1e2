/*
 * Holds the folder items with their path and check state in item roles. A folder that may have
 * subfolders gets a dummy "." child until ExpandItem replaces it with the lister's results. A
 * click sets the item's state, adjusts each ancestor from the state below it, and can copy the
 * state down. The selection map is then rebuilt from the states and m_selectionChanged is called.
 * SelectPath and ApplySelection reach items by path, expanding folders on the way.
 */
#include "options/tree/DirsTreeModel.h"

#include "platform/Paths.h"

namespace {

// A dummy is this text with an empty path and no children; a real folder always has a path.
const QString kDummyText = QStringLiteral(".");

QList<QStandardItem*> Children(const QStandardItem* item) {
    QList<QStandardItem*> children;
    for (int row = 0; row < item->rowCount(); ++row)
        children.append(item->child(row));
    return children;
}

// True for an item with no children. A childless item therefore always resolves to CHECK_ALL or
// CHECK_NONE.
bool AllChildrenIn(const QStandardItem* item, int state) {
    for (const QStandardItem* child : Children(item))
        if (CAmDirsTreeModel::CheckState(child) != state)
            return false;
    return true;
}

void SetState(QStandardItem* item, int state) {
    item->setData(state, CAmDirsTreeModel::CheckStateRole);
}

// The parent's state after one of its children changed to childState.
int AdjustedParentState(const QStandardItem* parent, int childState) {
    const int state = CAmDirsTreeModel::CheckState(parent);
    switch (childState) {
    case CHECK_ALL:
        if (state == CHECK_NONE)
            return CHECK_PARTIAL;
        if (state == CHECK_SELF && AllChildrenIn(parent, CHECK_ALL))
            return CHECK_ALL;
        break;
    case CHECK_NONE:
        if (state == CHECK_ALL)
            return CHECK_SELF;
        if (state == CHECK_PARTIAL && AllChildrenIn(parent, CHECK_NONE))
            return CHECK_NONE;
        break;
    default: // CHECK_SELF, CHECK_PARTIAL
        if (state == CHECK_NONE)
            return CHECK_PARTIAL;
        if (state == CHECK_ALL)
            return CHECK_SELF;
        break;
    }
    return state;
}

} // namespace

CAmDirsTreeModel::CAmDirsTreeModel(QObject* parent) : QStandardItemModel(parent) {}

QStandardItem* CAmDirsTreeModel::AddTopLevel(const QString& text, const QString& path, bool hasSubfolders) {
    return AddChild(invisibleRootItem(), text, path, hasSubfolders);
}

QStandardItem* CAmDirsTreeModel::AddChild(QStandardItem* parent, const QString& text, const QString& path,
                                          bool hasSubfolders) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(path, PathRole);
    SetState(item, CHECK_NONE);
    if (hasSubfolders) {
        auto* dummy = new QStandardItem(kDummyText);
        dummy->setEditable(false);
        SetState(dummy, CHECK_NONE);
        item->appendRow(dummy);
    }
    parent->appendRow(item);
    return item;
}

void CAmDirsTreeModel::ClearItems() {
    // Rebuilding after the removal empties the map and fires the change callback.
    removeRows(0, rowCount());
    RebuildSelection();
}

// Missing data reads as 0, and it and any other out-of-range value count as CHECK_NONE.
int CAmDirsTreeModel::CheckState(const QStandardItem* item) {
    const int state = item->data(CheckStateRole).toInt();
    return state >= CHECK_NONE && state <= CHECK_PARTIAL ? state : CHECK_NONE;
}

QString CAmDirsTreeModel::ItemPath(const QStandardItem* item) {
    return item->data(PathRole).toString();
}

bool CAmDirsTreeModel::IsDummy(const QStandardItem* item) {
    return item->text() == kDummyText && ItemPath(item).isEmpty() && !item->hasChildren();
}

// True when there is nothing to read: an item without children, or one already expanded. False
// when the item has no path, there is no lister, or the lister fails; in each case the dummy
// stays.
bool CAmDirsTreeModel::ExpandItem(QStandardItem* item) {
    if (item->rowCount() != 1 || !IsDummy(item->child(0)))
        return true;
    const QString path = ItemPath(item);
    if (path.isEmpty() || !m_lister)
        return false;
    const std::optional<QList<Folder>> folders = m_lister(path);
    if (!folders)
        return false;
    const int parentState = CheckState(item);
    // Children of a CHECK_ALL folder are selected too; under any other state they start
    // unselected.
    const int childState = parentState == CHECK_ALL ? CHECK_ALL : CHECK_NONE;
    item->removeRow(0);
    for (const Folder& folder : *folders) {
        QStandardItem* child = AddChild(item, folder.name, JoinPath(path, folder.name), folder.hasSubfolders);
        SetState(child, childState);
        if (child->hasChildren())
            SetState(child->child(0), childState);
    }
    return true;
}

// A CHECK_ALL or CHECK_SELF item, unless select is set, becomes CHECK_NONE, or CHECK_PARTIAL if
// some child stays selected and subfolders do not follow. Any other item becomes CHECK_ALL, or
// CHECK_SELF if some child is not CHECK_ALL and subfolders do not follow.
void CAmDirsTreeModel::SetItemCheckState(QStandardItem* item, bool withSubfolders, bool select) {
    const int state = CheckState(item);
    int next;
    if (!select && (state == CHECK_ALL || state == CHECK_SELF))
        next = withSubfolders || AllChildrenIn(item, CHECK_NONE) ? CHECK_NONE : CHECK_PARTIAL;
    else
        next = withSubfolders || AllChildrenIn(item, CHECK_ALL) ? CHECK_ALL : CHECK_SELF;
    SetState(item, next);

    int childState = next;
    // Each ancestor is adjusted with the state its child ended in, up to the top.
    for (QStandardItem* parent = item->parent(); parent; parent = parent->parent()) {
        SetState(parent, AdjustedParentState(parent, childState));
        childState = CheckState(parent);
    }
    RebuildSelection();
}

void CAmDirsTreeModel::SetSubtreeCheckState(QStandardItem* item, int state, bool withSubfolders) {
    // Nothing changes below without subfolders. Children loaded later take their state in
    // ExpandItem.
    if (!withSubfolders)
        return;
    for (QStandardItem* child : Children(item)) {
        SetState(child, state);
        if (child->hasChildren())
            SetSubtreeCheckState(child, state, true);
    }
}

void CAmDirsTreeModel::Click(QStandardItem* item, bool withSubfolders) {
    SetItemCheckState(item, withSubfolders);
    // The map was already rebuilt inside SetItemCheckState, which is enough. A with-subfolders
    // click leaves only CHECK_ALL or CHECK_NONE, and collection neither descends below the one nor
    // enters the other.
    SetSubtreeCheckState(item, CheckState(item), withSubfolders);
}

void CAmDirsTreeModel::RebuildSelection() {
    m_selection.clear();
    CollectSelection(invisibleRootItem());
    if (m_selectionChanged)
        m_selectionChanged();
}

// CHECK_NONE items and dummies add nothing. CHECK_ALL adds a with-subfolders entry and stops.
// CHECK_SELF adds a folder-only entry and descends. CHECK_PARTIAL only descends.
void CAmDirsTreeModel::CollectSelection(const QStandardItem* parent) {
    for (const QStandardItem* item : Children(parent)) {
        const int state = CheckState(item);
        const QString path = ItemPath(item);
        if (state == CHECK_NONE || IsDummy(item))
            continue;
        // An item without a folder of its own (the network node, a server) only groups its children.
        if (path.isEmpty()) {
            CollectSelection(item);
            continue;
        }
        if (state == CHECK_ALL) {
            m_selection.insert(path, kSelectionWithSubfolders);
            continue;
        }
        if (state == CHECK_SELF)
            m_selection.insert(path, kSelectionFolderOnly);
        CollectSelection(item);
    }
}

// Among the top-level items whose path IsPathInside accepts, the longest path wins, so a nested
// top-level folder is preferred to one that contains it.
QStandardItem* CAmDirsTreeModel::FindTopLevel(const QString& path) const {
    QStandardItem* best = nullptr;
    qsizetype bestLength = -1;
    const QStandardItem* root = invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem* item = root->child(row);
        const QString top = ItemPath(item);
        if (!top.isEmpty() && IsPathInside(path, top) && top.size() > bestLength) {
            best = item;
            bestLength = top.size();
        }
    }
    return best;
}

bool CAmDirsTreeModel::SelectPath(const QString& path, bool withSubfolders) {
    const QString wanted = StripTrailingSeparators(path);
    QStandardItem* item = FindTopLevel(wanted);
    // Walks down one level at a time into the first real child that contains wanted. It fails when
    // a folder cannot be read or no child matches.
    while (item && ItemPath(item) != wanted) {
        if (!ExpandItem(item))
            return false;
        QStandardItem* next = nullptr;
        for (QStandardItem* child : Children(item)) {
            const QString childPath = ItemPath(child);
            if (!IsDummy(child) && !childPath.isEmpty() && IsPathInside(wanted, childPath)) {
                next = child;
                break;
            }
        }
        item = next;
    }
    if (!item)
        return false;
    // select keeps an already selected item selected instead of toggling it off.
    SetItemCheckState(item, withSubfolders, /*select=*/true);
    SetSubtreeCheckState(item, CheckState(item), withSubfolders);
    return true;
}

void CAmDirsTreeModel::ApplySelection(const SelectionMap& selection, bool commandLineRun) {
    // In a command-line run no item is touched: entries are inserted as they stand, replacing
    // equal keys, and the callback fires once.
    if (commandLineRun) {
        for (auto it = selection.cbegin(); it != selection.cend(); ++it)
            m_selection.insert(it.key(), it.value());
        if (m_selectionChanged)
            m_selectionChanged();
        return;
    }
    // Otherwise each path is selected through the tree. Paths that match no item are skipped, and
    // each successful path rebuilds the map.
    for (auto it = selection.cbegin(); it != selection.cend(); ++it)
        SelectPath(it.key(), it.value() == kSelectionWithSubfolders);
}
