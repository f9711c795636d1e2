/*
 * Drives CAmDirsTree offscreen with real mouse and key events. Only a press on an item's state
 * picture, or Space on the current item, counts as a click on the model. The with-subdirectories
 * box decides the subfolder flag, Ctrl turns it off and Shift turns it on. Each such click calls
 * the option-changed callback once.
 */
#include "options/tree/CheckStateDelegate.h"
#include "options/tree/DirsTree.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// /t with a (a1) and c; the view shown offscreen with everything expanded.
struct View {
    CAmDirsTree tree;
    QStandardItem* top;
    QStandardItem* a;
    QStandardItem* a1;
    // Counts calls of the option-changed callback that the constructor installs.
    int optionChanges = 0;

    View() {
        CAmDirsTreeModel* model = tree.Model();
        top = model->AddTopLevel(QStringLiteral("t"), QStringLiteral("/t"), false);
        a = model->AddChild(top, QStringLiteral("a"), QStringLiteral("/t/a"), false);
        a1 = model->AddChild(a, QStringLiteral("a1"), QStringLiteral("/t/a/a1"), false);
        model->AddChild(top, QStringLiteral("c"), QStringLiteral("/t/c"), false);
        tree.SetOptionChanged([this] { ++optionChanges; });
        tree.resize(300, 200);
        tree.expandAll();
        tree.show();
        // Lets the view lay itself out so that visualRect gives real positions.
        QApplication::processEvents();
    }
    QPoint StatePicture(QStandardItem* item) {
        // The middle of the indicator that the delegate draws inside the item's row.
        return CAmCheckStateDelegate::IndicatorRect(tree.visualRect(item->index())).center();
    }
    void Mouse(QEvent::Type type, QStandardItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QPoint at = {}) {
        // A null point means aim at the state picture. Positions are viewport coordinates.
        const QPoint pos = at.isNull() ? StatePicture(item) : at;
        QMouseEvent event(type, pos, tree.viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        // Sent to the viewport, which is where a tree view takes its mouse input.
        QApplication::sendEvent(tree.viewport(), &event);
    }
    void Space(QStandardItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        tree.setCurrentIndex(item->index());
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, modifiers, QStringLiteral(" "));
        QApplication::sendEvent(&tree, &event);
    }
    static int S(const QStandardItem* item) { return CAmDirsTreeModel::CheckState(item); }
};

TEST(DirsTreeView, ClickOnTheStatePictureFollowsTheModifiers) {
    TestApp();
    const struct {
        const char* name;
        bool withSubdirs;
        Qt::KeyboardModifiers modifiers;
        int aState;
        int a1State;
    } cases[] = {
        {"box ticked", true, Qt::NoModifier, CHECK_ALL, CHECK_ALL},
        {"box ticked, Ctrl", true, Qt::ControlModifier, CHECK_SELF, CHECK_NONE},
        {"box off", false, Qt::NoModifier, CHECK_SELF, CHECK_NONE},
        {"box off, Shift", false, Qt::ShiftModifier, CHECK_ALL, CHECK_ALL},
    };
    for (const auto& c : cases) {
        View v;
        v.tree.SetWithSubdirectories(c.withSubdirs);
        // A press alone is enough to count as a click.
        v.Mouse(QEvent::MouseButtonPress, v.a, c.modifiers);
        EXPECT_EQ(View::S(v.a), c.aState) << c.name;
        EXPECT_EQ(View::S(v.a1), c.a1State) << c.name;
        EXPECT_EQ(View::S(v.top), CHECK_PARTIAL) << c.name;
        EXPECT_EQ(v.optionChanges, 1) << c.name;
    }
}

TEST(DirsTreeView, AClickBesideThePictureChangesNothing) {
    TestApp();
    View v;
    const QRect rect = v.tree.visualRect(v.a->index());
    // Two pixels inside the row's right edge, well away from the picture.
    v.Mouse(QEvent::MouseButtonPress, v.a, Qt::NoModifier, QPoint(rect.right() - 2, rect.center().y()));
    EXPECT_EQ(View::S(v.a), CHECK_NONE);
    EXPECT_EQ(v.optionChanges, 0);
}

TEST(DirsTreeView, ADoubleClickIsASecondClick) {
    TestApp();
    View v;
    v.Mouse(QEvent::MouseButtonPress, v.a);
    v.Mouse(QEvent::MouseButtonRelease, v.a);
    // The double click toggles a back to NONE as a second click; two callbacks in all.
    v.Mouse(QEvent::MouseButtonDblClick, v.a);
    EXPECT_EQ(View::S(v.a), CHECK_NONE);
    EXPECT_EQ(View::S(v.a1), CHECK_NONE);
    EXPECT_EQ(v.optionChanges, 2);
    EXPECT_TRUE(v.tree.isExpanded(v.a->index())); // not collapsed by the double click
}

TEST(DirsTreeView, SpaceClicksTheCurrentItem) {
    TestApp();
    View v;
    // Ctrl gives SELF. Later, Space on top with no modifier gives ALL, which shows that the box
    // starts ticked.
    v.Space(v.a, Qt::ControlModifier);
    EXPECT_EQ(View::S(v.a), CHECK_SELF);
    // With the box ticked, clicking the SELF folder clears it along with everything below it.
    v.Space(v.a);
    EXPECT_EQ(View::S(v.a), CHECK_NONE);
    v.Space(v.top);
    EXPECT_EQ(View::S(v.top), CHECK_ALL);
    EXPECT_EQ(v.tree.Model()->Selection(), (SelectionMap{{"/t", "3"}}));
    EXPECT_EQ(v.optionChanges, 3);
}

} // namespace
