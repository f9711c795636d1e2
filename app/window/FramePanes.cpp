#include "app/window/FramePanes.h"

#include "app/core/AmbrelonDoc.h"
#include "app/window/SplitterKeyboardMove.h"
#include "app/window/TreeView.h"
#include "options/pages/OptionsPane.h"

#include <QMainWindow>
#include <QSplitter>

namespace {

// The folder pane's width, and the least height of the preview, at the first start.
constexpr int kFolderWidth = 200;
constexpr int kPreviewHeight = 200;

} // namespace

CAmFramePanes::CAmFramePanes(QMainWindow& window, CAmbrelonDoc& doc, bool commandLineRun,
                             std::function<void(int)> optionChanged) {
    // Folder pane | (options pane / preview).
    m_pOuter = new QSplitter(Qt::Horizontal, &window);
    m_pTreeView = new CAmTreeView(doc, commandLineRun, m_pOuter);
    m_pInner = new QSplitter(Qt::Vertical, m_pOuter);
    m_pOptions = new CAmOptionsPane(doc.m_config.m_state, std::move(optionChanged), m_pInner);
    m_pInner->addWidget(m_pOptions);
}

void CAmFramePanes::Arrange(QMainWindow& window) {
    m_pOuter->addWidget(m_pTreeView);
    m_pOuter->addWidget(m_pInner);
    // As the window's size changes, the folder pane and the options pane keep theirs.
    m_pOuter->setStretchFactor(1, 1);
    m_pInner->setStretchFactor(1, 1);
    // The options pane as high as its largest page.
    m_pOuter->setSizes({kFolderWidth, m_pOptions->sizeHint().width()});
    m_pInner->setSizes({m_pOptions->sizeHint().height(), kPreviewHeight});
    window.setCentralWidget(m_pOuter);
    m_pSplitMove = new CAmSplitterKeyboardMove(m_pOuter, m_pInner, &window);
}

QSize CAmFramePanes::FirstStartSize() const {
    const QSize options = m_pOptions->sizeHint();
    // The folder pane as wide as it is made, or as its texts (its check box's caption) need.
    const int folder = qMax(kFolderWidth, m_pOuter->widget(0)->minimumSizeHint().width());
    return {folder + m_pOuter->handleWidth() + options.width(),
            options.height() + m_pInner->handleWidth() + kPreviewHeight};
}

void CAmFramePanes::FitOptionsPane(int height) {
    const int options = qMin(m_pOptions->sizeHint().height(), qMax(0, height - kPreviewHeight));
    m_pInner->setSizes({options, qMax(0, height - options - m_pInner->handleWidth())});
}

void CAmFramePanes::SetPreview(QWidget* preview) {
    const bool first = m_pPreview == nullptr;
    if (first) {
        m_pInner->addWidget(preview);
    } else {
        QWidget* old = m_pInner->replaceWidget(1, preview);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_pPreview = preview;
}

void CAmFramePanes::StartSplitterMove() {
    m_pSplitMove->Start();
}

void CAmFramePanes::FocusNextPane(QWidget* focused, bool forward) {
    QWidget* panes[] = {m_pOuter->widget(0), m_pInner->widget(0), m_pPreview};
    int current = -1;
    for (int i = 0; i < 3; ++i) {
        if (panes[i]->isAncestorOf(focused) || panes[i] == focused)
            current = i;
    }
    const int next = current < 0 ? (forward ? 0 : 2) : (current + (forward ? 1 : 2)) % 3;
    QWidget* pane = panes[next];
    // A pane's first widget that takes the focus (the folder tree, the preview).
    QWidget* target = pane->focusPolicy() != Qt::NoFocus ? pane : pane->nextInFocusChain();
    if (target && (target == pane || pane->isAncestorOf(target)))
        target->setFocus(Qt::ShortcutFocusReason);
    else
        pane->setFocus(Qt::ShortcutFocusReason);
}

void CAmFramePanes::RestoreSplitters(const QString& text) {
    const QStringList parts = text.split(u'|');
    if (parts.size() < 4)
        return;
    const int width = parts.at(0).toInt();
    const int height = parts.at(2).toInt();
    m_pOuter->setSizes({width, qMax(0, m_pOuter->width() - width)});
    m_pInner->setSizes({height, qMax(0, m_pInner->height() - height)});
    m_pOuter->widget(0)->setMinimumWidth(parts.at(1).toInt());
    m_pInner->widget(0)->setMinimumHeight(parts.at(3).toInt());
}

QString CAmFramePanes::SplittersText() const {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(m_pOuter->sizes().value(0))
        .arg(m_pOuter->widget(0)->minimumWidth())
        .arg(m_pInner->sizes().value(0))
        .arg(m_pInner->widget(0)->minimumHeight());
}
