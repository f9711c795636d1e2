#include "options/pages/OptionsPane.h"

#include "options/model/OptionIds.h"
#include "options/pages/OptionPage.h"
#include "options/pages/OptionPages.h"
#include "options/pages/PageList.h"

#include <QAction>
#include <QScrollArea>

CAmOptionsPane::CAmOptionsPane(CAmOptionState& state, std::function<void(int)> optionChanged, QWidget* parent)
    : QTabWidget(parent), m_pPages(std::make_unique<CAmOptionPages>(state, std::move(optionChanged))) {
    setObjectName(QStringLiteral("c1206"));
    setProperty("amId", IDC_OPTIONS_PANE);
    for (const PageEntry& entry : PageEntries()) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        QWidget* page = entry.make ? entry.make(*m_pPages) : new QWidget;
        scroll->setWidget(page);
        addTab(scroll, QString::fromUtf16(entry.title));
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

void CAmOptionsPane::Refresh() {
    m_pPages->Refresh();
}

void CAmOptionsPane::CycleTab(bool forward) {
    if (count() == 0)
        return;
    setCurrentIndex((currentIndex() + (forward ? 1 : count() - 1)) % count());
}
