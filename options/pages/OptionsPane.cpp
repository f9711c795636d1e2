#include "options/pages/OptionsPane.h"

#include "options/model/OptionIds.h"
#include "options/pages/OptionPage.h"
#include "options/pages/OptionPages.h"
#include "options/pages/OptionsTabBar.h"
#include "options/pages/PageList.h"
#include "options/pages/PageScrollArea.h"

#include <QAction>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

CAmOptionsPane::CAmOptionsPane(CAmOptionState& state, std::function<void(int)> optionChanged, QWidget* parent)
    : QTabWidget(parent), m_pPages(std::make_unique<CAmOptionPages>(state, std::move(optionChanged))) {
    setObjectName(QStringLiteral("c1206"));
    setProperty("amId", IDC_OPTIONS_PANE);
    // The tabs in a column at the left: all thirteen titles show at once.
    setTabBar(new CAmOptionsTabBar(this));
    setTabPosition(QTabWidget::West);
    for (const PageEntry& entry : PageEntries()) {
        QWidget* page = entry.make ? entry.make(*m_pPages) : new QWidget;
        addTab(new CAmPageScrollArea(page, this), QString::fromUtf16(entry.title));
    }
    for (const bool forward : {true, false}) {
        auto* action = new QAction(this);
        // With Shift held, Tab arrives as Backtab.
        action->setShortcuts(forward
                                 ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Tab)}
                                 : QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, forward] { CycleTab(forward); });
        addAction(action);
    }
}

CAmOptionsPane::~CAmOptionsPane() {
    // The pages leave the set as they go; the set must outlive them.
    while (count() > 0) {
        QWidget* w = widget(0);
        removeTab(0);
        delete w;
    }
}

QSize CAmOptionsPane::sizeHint() const {
    // As the tab widget's own hint, but with the whole column of tabs (it counts only a part of a bar
    // that can scroll).
    QSize pages;
    for (int i = 0; i < count(); ++i)
        pages = pages.expandedTo(widget(i)->sizeHint());
    const QSize bar = tabBar()->sizeHint();
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option,
                                     QSize(pages.width() + bar.width(), qMax(pages.height(), bar.height())),
                                     this);
}

void CAmOptionsPane::Refresh() {
    m_pPages->Refresh();
}

void CAmOptionsPane::CycleTab(bool forward) {
    if (count() == 0)
        return;
    setCurrentIndex((currentIndex() + (forward ? 1 : count() - 1)) % count());
}
