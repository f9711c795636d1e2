#pragma once

#include "options/tree/DirsTreeModel.h"

#include <QTreeView>
#include <functional>

class CAmCheckStateDelegate;

// The folder tree: a click on an item's state picture, a double click there, or Space on the current
// item changes its check state. With subfolders when "Select with subdirectories" is ticked and Ctrl is
// not held, or when Shift is held.
class CAmDirsTree : public QTreeView {
public:
    explicit CAmDirsTree(QWidget* parent = nullptr);

    CAmDirsTreeModel* Model() const { return m_model; }
    void SetWithSubdirectories(bool on) { m_withSubdirs = on; }
    bool WithSubdirectories() const { return m_withSubdirs; }
    // Called after every change of a check state made by the user.
    void SetOptionChanged(std::function<void()> callback) { m_optionChanged = std::move(callback); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnStatePicture(const QPoint& pos, QModelIndex* index) const;
    void ClickItem(const QModelIndex& index, Qt::KeyboardModifiers modifiers);

    CAmDirsTreeModel* m_model;
    CAmCheckStateDelegate* m_delegate;
    bool m_withSubdirs = true;
    std::function<void()> m_optionChanged;
};
