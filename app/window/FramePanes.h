#pragma once

#include <QSize>
#include <QString>

#include <functional>

class CAmbrelonDoc;
class CAmOptionsPane;
class CAmSplitterKeyboardMove;
class CAmTreeView;
class QMainWindow;
class QSplitter;
class QWidget;

// The main window's layout: the folder pane beside the options pane above the preview, in two splitters
// that keep the folder and options panes' sizes as the window's size changes.
class CAmFramePanes {
public:
    // optionChanged: called with the id of each option control the user changes.
    CAmFramePanes(QMainWindow& window, CAmbrelonDoc& doc, bool commandLineRun,
                  std::function<void(int)> optionChanged);

    // Sets the panes in the window once the preview is in place.
    void Arrange(QMainWindow& window);
    // The room the panes ask for at the first start: the folder pane, and the options pane showing its
    // largest page whole above some of the preview.
    QSize FirstStartSize() const;
    // Shares height (the panes' own, below the bars) between the options pane, which gets the height of
    // its largest page or what is left beside the least preview, and the preview.
    void FitOptionsPane(int height);

    CAmTreeView* TreeView() const { return m_pTreeView; }
    CAmOptionsPane* OptionsPane() const { return m_pOptions; }
    // Puts the preview in its pane; the one it replaces leaves the window at once and is deleted once its
    // own events are done.
    void SetPreview(QWidget* preview);
    // F6 and Shift+F6: the keyboard focus to the next or previous of the three panes.
    void FocusNextPane(QWidget* focused, bool forward);
    // The splitters' positions and minimum sizes as "outer|outer minimum|inner|inner minimum".
    void RestoreSplitters(const QString& text);
    QString SplittersText() const;
    // The keyboard move of the splitters (the Split command).
    void StartSplitterMove();

private:
    QSplitter* m_pOuter = nullptr;
    QSplitter* m_pInner = nullptr;
    CAmTreeView* m_pTreeView = nullptr;
    CAmOptionsPane* m_pOptions = nullptr;
    QWidget* m_pPreview = nullptr;
    CAmSplitterKeyboardMove* m_pSplitMove = nullptr;
};
