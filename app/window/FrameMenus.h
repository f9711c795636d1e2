#pragma once

#include "app/window/CommandIds.h"

#include <QList>
#include <QString>

#include <map>

class CAmProgramAddresses;
class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;

// The main window's menus (File, Edit, View, Help) and toolbar: one action per command id, its status
// prompt from the text table.
class CAmFrameMenus {
public:
    // Builds the menus and the toolbar of the window.
    explicit CAmFrameMenus(QMainWindow& window);

    QAction* Action(int id) const;
    const std::map<int, QAction*>& Actions() const { return m_actions; }
    QMenu* FileMenu() const { return m_pFile; }
    // The four menus of the bar, in their order.
    QList<QMenu*> Menus() const { return {m_pFile, m_pEdit, m_pView, m_pHelp}; }
    // Without a mail program: the mail commands leave the menus (the toolbar button stays).
    void RemoveMailCommands();
    // The commands that open an address of the program ini (menu item and toolbar button) are hidden
    // while it has none.
    void ShowAddressCommands(const CAmProgramAddresses& addresses);

private:
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut);
    QAction* AddCommand(QMenu* menu, int id, const QString& text);
    void BuildToolbar(QMainWindow& window);
    // Removes a command's menu item, and the separator above it when separators stood on both sides.
    static void RemoveMenuItem(QMenu* menu, QAction* action);

    std::map<int, QAction*> m_actions;
    QMenu* m_pFile = nullptr;
    QMenu* m_pEdit = nullptr;
    QMenu* m_pView = nullptr;
    QMenu* m_pHelp = nullptr;
};
