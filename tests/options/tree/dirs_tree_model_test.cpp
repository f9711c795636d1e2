/*
 * Tests for CAmDirsTreeModel's four check states and how they spread through a small tree. Click
 * on one item updates its subtree and then every ancestor, and fires the selection-changed
 * callback once per click. Selection turns the states into a path map: "3" marks a folder taken
 * with all its subfolders, "2" marks the folder alone, and partial folders are not listed.
 * Expanding an item asks the folder lister for its children. ApplySelection and SelectPath rebuild
 * a saved selection, expanding items on the way where they need to.
 */
#include "options/tree/DirsTreeModel.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// /t with a (a1, a2), b (not read yet: only its dummy child) and c (no subfolders).
struct Tree {
    CAmDirsTreeModel model;
    QStandardItem* top;
    QStandardItem* a;
    QStandardItem* a1;
    QStandardItem* a2;
    QStandardItem* b;
    QStandardItem* c;
    // Counts calls of the selection-changed callback that the constructor installs, so each test
    // can check how often it fired.
    int changes = 0;

    Tree() {
        top = model.AddTopLevel(QStringLiteral("t"), QStringLiteral("/t"), false);
        a = model.AddChild(top, QStringLiteral("a"), QStringLiteral("/t/a"), false);
        a1 = model.AddChild(a, QStringLiteral("a1"), QStringLiteral("/t/a/a1"), false);
        a2 = model.AddChild(a, QStringLiteral("a2"), QStringLiteral("/t/a/a2"), false);
        // The last argument true is what gives b its dummy child; the other folders are added with
        // no children still to be read.
        b = model.AddChild(top, QStringLiteral("b"), QStringLiteral("/t/b"), true);
        c = model.AddChild(top, QStringLiteral("c"), QStringLiteral("/t/c"), false);
        model.SetSelectionChanged([this] { ++changes; });
    }
    // Lets the table test name its items; an unknown name gives nullptr from QMap::value.
    QStandardItem* Item(const char* name) {
        const QMap<QString, QStandardItem*> items{{"t", top}, {"a", a}, {"a1", a1},
                                                  {"a2", a2}, {"b", b}, {"c", c}};
        return items.value(QString::fromLatin1(name));
    }
    static int S(const QStandardItem* item) { return CAmDirsTreeModel::CheckState(item); }
};

TEST(DirsTreeModel, EveryItemStartsUnselected) {
    Tree t;
    // The dummy child under b is included: it has a state of its own like any real child.
    for (QStandardItem* item : {t.top, t.a, t.a1, t.a2, t.b, t.b->child(0), t.c})
        EXPECT_EQ(Tree::S(item), CHECK_NONE);
    EXPECT_TRUE(CAmDirsTreeModel::IsDummy(t.b->child(0)));
}

// Ticking a with subfolders makes a, a1 and a2 ALL; top becomes PARTIAL because b and c stay
// unticked.
TEST(DirsTreeModel, ClickWithSubfoldersSelectsTheSubtreeAndMarksTheParentPartial) {
    Tree t;
    t.model.Click(t.a, true);
    EXPECT_EQ(Tree::S(t.a), CHECK_ALL);
    EXPECT_EQ(Tree::S(t.a1), CHECK_ALL);
    EXPECT_EQ(Tree::S(t.a2), CHECK_ALL);
    EXPECT_EQ(Tree::S(t.top), CHECK_PARTIAL);
    // The whole subtree is covered by one "3" entry for /t/a, not by one entry per child.
    EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/t/a", "3"}}));
    // One callback for the click, although four items changed state.
    EXPECT_EQ(t.changes, 1);
}

// Without subfolders the folder becomes ALL when every child is already ALL, and SELF otherwise.
TEST(DirsTreeModel, ClickWithoutSubfoldersDependsOnTheChildren) {
    {
        Tree t; // children unselected: the folder itself only
        t.model.Click(t.a, false);
        EXPECT_EQ(Tree::S(t.a), CHECK_SELF);
        EXPECT_EQ(Tree::S(t.a1), CHECK_NONE);
        EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/t/a", "2"}}));
    }
    {
        Tree t; // every child selected already: all of it
        t.model.Click(t.a1, true);
        t.model.Click(t.a2, true);
        EXPECT_EQ(Tree::S(t.a), CHECK_PARTIAL);
        t.model.Click(t.a, false);
        EXPECT_EQ(Tree::S(t.a), CHECK_ALL);
        EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/t/a", "3"}}));
    }
    {
        Tree t; // no children at all counts as all selected
        t.model.Click(t.c, false);
        EXPECT_EQ(Tree::S(t.c), CHECK_ALL);
    }
}

// The dummy counts as an unticked child, so b can only reach SELF without subfolders. With
// subfolders the dummy is ticked as well.
TEST(DirsTreeModel, TheDummyChildTakesPartInTheRules) {
    Tree t;
    t.model.Click(t.b, false);
    EXPECT_EQ(Tree::S(t.b), CHECK_SELF);
    Tree u;
    u.model.Click(u.b, true);
    EXPECT_EQ(Tree::S(u.b), CHECK_ALL);
    EXPECT_EQ(Tree::S(u.b->child(0)), CHECK_ALL);
}

// A second click on an ALL folder: without subfolders only the folder itself is unticked, and with
// subfolders the whole subtree is cleared.
TEST(DirsTreeModel, DeselectingKeepsOrDropsTheSubtree) {
    {
        Tree t; // without with-subfolders, selected children leave the folder partial
        t.model.Click(t.a, true);
        t.model.Click(t.a, false);
        EXPECT_EQ(Tree::S(t.a), CHECK_PARTIAL);
        EXPECT_EQ(Tree::S(t.a1), CHECK_ALL);
        // The folder is no longer selected itself, so its ALL children are listed one by one.
        EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/t/a/a1", "3"}, {"/t/a/a2", "3"}}));
    }
    {
        Tree t; // with it (Shift), everything below goes too
        t.model.Click(t.a, true);
        t.model.Click(t.a, true);
        for (QStandardItem* item : {t.top, t.a, t.a1, t.a2})
            EXPECT_EQ(Tree::S(item), CHECK_NONE);
        EXPECT_TRUE(t.model.Selection().isEmpty());
    }
}

// A SELF folder stays SELF while any child is not ALL. Once the last child is ALL, the folder
// rises to ALL and the map collapses to a single "3" entry.
TEST(DirsTreeModel, ParentInSelfStateBecomesAllWhenEveryChildIsSelected) {
    Tree t;
    t.model.Click(t.a, false);
    ASSERT_EQ(Tree::S(t.a), CHECK_SELF);
    t.model.Click(t.a1, true);
    EXPECT_EQ(Tree::S(t.a), CHECK_SELF);
    t.model.Click(t.a2, true);
    EXPECT_EQ(Tree::S(t.a), CHECK_ALL);
    EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/t/a", "3"}}));
}

TEST(DirsTreeModel, TheAncestorWalkGoesOnPastAnUnchangedParent) {
    Tree t;
    t.a->setData(CHECK_PARTIAL, CAmDirsTreeModel::CheckStateRole); // left unchanged by a selected child
    // a stays PARTIAL because a2 is unticked, yet top must still become PARTIAL. The upward update
    // therefore does not stop at the first ancestor whose state did not change.
    t.model.Click(t.a1, true);
    EXPECT_EQ(Tree::S(t.a), CHECK_PARTIAL);
    EXPECT_EQ(Tree::S(t.top), CHECK_PARTIAL);
}

// Unticking a2 alone breaks the full subtree. Each ALL ancestor falls to SELF, and the siblings
// that are still ALL get their own "3" entries.
TEST(DirsTreeModel, DeselectingAChildOfAFullySelectedTreeChangesEveryAncestor) {
    Tree t;
    t.model.Click(t.top, true);
    t.model.Click(t.a2, false);
    EXPECT_EQ(Tree::S(t.a2), CHECK_NONE);
    EXPECT_EQ(Tree::S(t.a), CHECK_SELF);
    EXPECT_EQ(Tree::S(t.top), CHECK_SELF);
    EXPECT_EQ(t.model.Selection(),
              (SelectionMap{{"/t", "2"}, {"/t/a", "2"}, {"/t/a/a1", "3"}, {"/t/b", "3"}, {"/t/c", "3"}}));
}

// Each case starts from a fresh tree, applies its clicks in order, and then compares the resulting
// map.
TEST(DirsTreeModel, SelectionMapForTickPatterns) {
    struct Tick {
        const char* item;
        bool withSubfolders;
    };
    const struct {
        const char* name;
        std::vector<Tick> ticks;
        SelectionMap expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"top alone", {{"t", false}}, {{"/t", "2"}}},
        {"top with all", {{"t", true}}, {{"/t", "3"}}},
        {"two leaves", {{"a1", true}, {"c", false}}, {{"/t/a/a1", "3"}, {"/t/c", "3"}}},
        {"self under self", {{"t", false}, {"a", false}}, {{"/t", "2"}, {"/t/a", "2"}}},
        {"partial is not listed", {{"a", false}, {"a", false}}, {}},
        {"unticked again", {{"b", true}, {"b", true}}, {}},
        {"leaf under all, then off", {{"a", true}, {"a1", false}}, {{"/t/a", "2"}, {"/t/a/a2", "3"}}},
    };
    for (const auto& c : cases) {
        Tree t;
        for (const Tick& tick : c.ticks)
            t.model.Click(t.Item(tick.item), tick.withSubfolders);
        EXPECT_EQ(t.model.Selection(), c.expected) << c.name;
        // The stale entry must vanish, so CopySelection replaces the target map rather than
        // merging into it.
        SelectionMap copy{{"/stale", "3"}};
        t.model.CopySelection(copy);
        EXPECT_EQ(copy, c.expected) << c.name;
    }
}

// b is ticked with subfolders before it is read. The children the lister returns take b's ALL
// state, and x gets a dummy of its own because the lister reports that it has subfolders.
TEST(DirsTreeModel, ExpandingReadsChildrenThatInheritTheParentState) {
    Tree t;
    QStringList asked;
    t.model.SetFolderLister([&](const QString& path) -> std::optional<QList<CAmDirsTreeModel::Folder>> {
        asked.append(path);
        return QList<CAmDirsTreeModel::Folder>{{QStringLiteral("x"), true}, {QStringLiteral("y"), false}};
    });
    t.model.Click(t.b, true);
    ASSERT_TRUE(t.model.ExpandItem(t.b));
    ASSERT_EQ(t.b->rowCount(), 2);
    EXPECT_EQ(CAmDirsTreeModel::ItemPath(t.b->child(0)), QStringLiteral("/t/b/x"));
    EXPECT_EQ(Tree::S(t.b->child(0)), CHECK_ALL);
    EXPECT_EQ(Tree::S(t.b->child(0)->child(0)), CHECK_ALL); // its dummy
    EXPECT_EQ(Tree::S(t.b->child(1)), CHECK_ALL);
    // A second expand returns true without calling the lister again, as the single path in asked
    // shows.
    ASSERT_TRUE(t.model.ExpandItem(t.b)); // read once only
    EXPECT_EQ(asked, QStringList{QStringLiteral("/t/b")});
}

TEST(DirsTreeModel, AFolderThatCannotBeReadKeepsItsDummy) {
    Tree t;
    t.model.SetFolderLister([](const QString&) { return std::optional<QList<CAmDirsTreeModel::Folder>>(); });
    // A lister that returns no list makes ExpandItem fail and leaves the dummy in place.
    EXPECT_FALSE(t.model.ExpandItem(t.b));
    ASSERT_EQ(t.b->rowCount(), 1);
    EXPECT_TRUE(CAmDirsTreeModel::IsDummy(t.b->child(0)));
}

// Applying a map expands b through the lister to reach /t/b/deep. /elsewhere is not in the tree
// and is dropped because the second argument is false.
TEST(DirsTreeModel, ApplyingASelectionSetsStatesAndNeverToggles) {
    Tree t;
    t.model.SetFolderLister([](const QString& path) -> std::optional<QList<CAmDirsTreeModel::Folder>> {
        if (path == QStringLiteral("/t/b"))
            return QList<CAmDirsTreeModel::Folder>{{QStringLiteral("deep"), false}};
        return std::nullopt;
    });
    const SelectionMap loaded{{"/t/a", "3"}, {"/t/b/deep", "3"}, {"/t/c", "2"}, {"/elsewhere", "3"}};
    t.model.ApplySelection(loaded, false);
    // c has no children, so applying "2" to it still yields ALL, which is listed as "3".
    const SelectionMap expected{{"/t/a", "3"}, {"/t/b/deep", "3"}, {"/t/c", "3"}};
    EXPECT_EQ(t.model.Selection(), expected);
    // Applying sets states and never flips them, so the same map applied twice gives the same
    // result.
    t.model.ApplySelection(loaded, false); // a second time leaves it selected
    EXPECT_EQ(t.model.Selection(), expected);
    EXPECT_EQ(Tree::S(t.a1), CHECK_ALL);
}

TEST(DirsTreeModel, ASelectedFolderGivenAsFolderOnlyIsNotDeselected) {
    Tree t;
    t.model.Click(t.a, false);
    // Applying "2" to a folder that is already SELF leaves it selected; it does not act as a
    // click.
    t.model.ApplySelection(SelectionMap{{"/t/a", "2"}}, false);
    EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/t/a", "2"}}));
}

// With the second argument true, the map is merged into the selection as it is. The outside path
// is kept, and /t/a is listed although its item stays NONE.
TEST(DirsTreeModel, ACommandLineRunMergesTheSelectionAsItStands) {
    Tree t;
    t.model.Click(t.c, true);
    t.model.ApplySelection(SelectionMap{{"/not/in/tree", "2"}, {"/t/a", "3"}}, true);
    EXPECT_EQ(t.model.Selection(), (SelectionMap{{"/not/in/tree", "2"}, {"/t/a", "3"}, {"/t/c", "3"}}));
    EXPECT_EQ(Tree::S(t.a), CHECK_NONE);
}

// "/home/u/" lies under both top-level folders; the longer one, home, is chosen, and the trailing
// slash is accepted.
TEST(DirsTreeModel, SelectPathUsesTheLongestTopLevelFolder) {
    CAmDirsTreeModel model;
    QStandardItem* root = model.AddTopLevel(QStringLiteral("/"), QStringLiteral("/"), true);
    QStandardItem* home = model.AddTopLevel(QStringLiteral("home"), QStringLiteral("/home/u"), false);
    EXPECT_TRUE(model.SelectPath(QStringLiteral("/home/u/"), true));
    EXPECT_EQ(CAmDirsTreeModel::CheckState(home), CHECK_ALL);
    EXPECT_EQ(CAmDirsTreeModel::CheckState(root), CHECK_NONE);
    // home was added without a dummy, so there is nothing below it where missing could be found.
    EXPECT_FALSE(model.SelectPath(QStringLiteral("/home/u/missing"), true));
    // Selecting "/" without subfolders gives SELF because root still has its dummy child, hence
    // "2".
    EXPECT_TRUE(model.SelectPath(QStringLiteral("/"), false));
    EXPECT_EQ(model.Selection(), (SelectionMap{{"/", "2"}, {"/home/u", "3"}}));
}

} // namespace
