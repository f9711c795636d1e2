#pragma once

#include <QString>

#include <functional>

class QMenu;

// The File menu's quick-configuration and quick-HTML-style submenus: the settings files of the program
// folder (flat) and of the per-user data folder (with its subfolders as submenus). An item keeps only its
// command id and its file's name without extension; its file is found again from its place in the menu.
class CAmQuickMenu {
public:
    struct Kind {
        QString caption;   // the submenu's caption
        QString extension; // ".amc" or ".amh"
        int popupId;       // marks the submenu in the File menu
        int firstId;       // the first item's command id
        int saveCommand;   // the item the submenu follows
    };
    static const Kind& Configurations();
    static const Kind& Styles();
    // The number of items a submenu serves.
    static constexpr int kMaxItems = 100;

    // Replaces the kind's submenu in the File menu. userFolder is empty in portable mode (only the program
    // folder is listed). Each item calls choose with its id. Returns the next free id.
    static int Build(QMenu* fileMenu, const Kind& kind, const QString& programFolder,
                     const QString& userFolder, const std::function<void(int)>& choose);
    // The kind's submenu in the File menu; null when there is none.
    static QMenu* Find(QMenu* fileMenu, const Kind& kind);
    // The file an item stands for: the program folder's file of the item's relative name when it exists,
    // else the per-user folder's. Empty when no item carries the id.
    static QString FileOfItem(QMenu* fileMenu, const Kind& kind, int id, const QString& programFolder,
                              const QString& userFolder);
    // The file a quick save of the name writes: inside the per-user folder. Empty, with errorText set,
    // for a name that is blank, absolute or climbs out of the folder with "..".
    static QString SaveTarget(const QString& userFolder, const QString& name, const Kind& kind,
                              QString* errorText);
};
