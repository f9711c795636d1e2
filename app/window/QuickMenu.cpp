/*
 * Builds the File menu's quick-configuration and quick-HTML-style submenus from the settings files
 * on disk, and maps a chosen item back to its file. Build deletes any earlier submenu of the kind
 * and places a new one after the kind's save item. A Filler then lists the program folder (top
 * level only) and the user folder (with subfolders), giving items consecutive ids from
 * kind.firstId until kMaxItems are out. Each action keeps its own unescaped name in a property, so
 * FileOfItem rebuilds the relative path by walking the menu. SaveTarget checks a name before it is
 * written into the user folder.
 */
#include "app/window/QuickMenu.h"

#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// FindItem joins these names into a relative path, so the menu text, where "&" is doubled, is
// never read back.
const char* const kNameProperty = "quickName";
// Subfolders nested deeper than this (a symlink loop) are not entered.
constexpr int kMaxDepth = 32;

// Holds the raw bytes from readdir, so names that do not decode are still matched by extension and
// sorted byte by byte.
struct Entry {
    std::string bytes;
    bool folder;
    // Folders sort as their name with "/", so that the menu's order is the sorted order of full paths.
    std::string Key() const { return folder ? bytes + '/' : bytes; }
};

// An unopenable folder gives an empty list; entries whose stat fails, or that are neither folders
// nor regular files, are dropped.
std::vector<Entry> ReadFolder(const QString& folder) {
    std::vector<Entry> entries;
    const std::string path = EncodeFileName(folder);
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return entries;
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Flags 0 follows symlinks, so a link to a folder is listed as a folder, which is why
        // kMaxDepth exists.
        if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            entries.push_back({name, true});
        else if (S_ISREG(st.st_mode))
            entries.push_back({name, false});
    }
    closedir(dir);
    // Example: "a.amc", folder "a" and "a b.amc" have keys "a.amc", "a/" and "a b.amc", and sort
    // as "a b.amc", "a.amc", "a/" because ' ' < '.' < '/'.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Key() < b.Key(); });
    return entries;
}

// Without this Qt would take "&" as a mnemonic marker; "R&D" becomes "R&&D".
QString MenuText(const QString& name) {
    QString text = name;
    return text.replace(u'&', QStringLiteral("&&"));
}

// One Filler serves both folders of a Build, so ids continue across them and the item cap is
// shared. It holds references to Build's arguments and must not outlive that call.
class Filler {
public:
    Filler(const CAmQuickMenu::Kind& kind, const std::function<void(int)>& choose)
        : m_kind(kind), m_choose(choose), m_nextId(kind.firstId) {}

    void Fill(QMenu* menu, const QString& folder, bool descend, int depth) {
        const std::string extension = m_kind.extension.toStdString();
        for (const Entry& entry : ReadFolder(folder)) {
            // With firstId 700 the ids run 700 to 799; the 101st matching file is left out, and
            // nested calls stop as well.
            if (Full())
                return;
            const QString name = DecodeFileName(entry.bytes);
            if (entry.folder) {
                if (!descend || depth >= kMaxDepth)
                    continue;
                auto* sub = new QMenu(MenuText(name), menu);
                sub->menuAction()->setProperty(kNameProperty, name);
                Fill(sub, JoinPath(folder, name), true, depth + 1);
                // A subfolder with no matching file at any depth is deleted instead of being shown
                // as an empty submenu.
                if (sub->actions().isEmpty())
                    delete sub;
                else
                    menu->addMenu(sub);
                continue;
            }
            // The match is case-sensitive and byte for byte; a file named exactly ".amc" is
            // skipped because its title would be empty.
            if (entry.bytes.size() <= extension.size() ||
                entry.bytes.compare(entry.bytes.size() - extension.size(), extension.size(), extension) != 0)
                continue;
            const QString title = name.chopped(m_kind.extension.size());
            const int id = m_nextId++;
            QAction* item = menu->addAction(MenuText(title));
            item->setData(id);
            item->setProperty(kNameProperty, title);
            // The callback is copied because m_choose refers to Build's argument, which is gone
            // when the item fires.
            const auto choose = m_choose;
            // With the item as context, the connection ends when the item is deleted.
            QObject::connect(item, &QAction::triggered, item, [choose, id] {
                if (choose)
                    choose(id);
            });
        }
    }
    bool Full() const { return m_nextId >= m_kind.firstId + CAmQuickMenu::kMaxItems; }
    int NextId() const { return m_nextId; }

private:
    const CAmQuickMenu::Kind& m_kind;
    const std::function<void(int)>& m_choose;
    int m_nextId;
};

// The relative name (folders joined by "/", then the item's name) of the item with the id.
bool FindItem(QMenu* menu, int id, const QString& relative, QString* found) {
    // Searches depth first in menu order, and the first match wins; an action whose data matches
    // but has no name property is skipped.
    for (QAction* action : menu->actions()) {
        const QString name = action->property(kNameProperty).toString();
        if (QMenu* sub = action->menu()) {
            if (FindItem(sub, id, relative + name + u'/', found))
                return true;
        } else if (action->data().toInt() == id && !name.isEmpty()) {
            *found = relative + name;
            return true;
        }
    }
    return false;
}

} // namespace

const CAmQuickMenu::Kind& CAmQuickMenu::Configurations() {
    // Configurations use ids 700 to 799 (700 plus kMaxItems) and styles start at 800, so the two
    // ranges do not meet.
    static const Kind kind{QStringLiteral("&Quick configuration"), QStringLiteral(".amc"), 699, 700, 32824};
    return kind;
}

const CAmQuickMenu::Kind& CAmQuickMenu::Styles() {
    static const Kind kind{QStringLiteral("Quick HTML style"), QStringLiteral(".amh"), 698, 800, 32827};
    return kind;
}

QMenu* CAmQuickMenu::Find(QMenu* fileMenu, const Kind& kind) {
    for (QAction* action : fileMenu->actions()) {
        if (action->menu() && action->data().toInt() == kind.popupId)
            return action->menu();
    }
    return nullptr;
}

int CAmQuickMenu::Build(QMenu* fileMenu, const Kind& kind, const QString& programFolder,
                        const QString& userFolder, const std::function<void(int)>& choose) {
    // Deleting an old submenu also removes its action from the File menu, so a rebuild never
    // leaves two; with no old submenu this deletes null.
    delete Find(fileMenu, kind);
    auto* menu = new QMenu(kind.caption, fileMenu);
    menu->menuAction()->setData(kind.popupId);
    const QList<QAction*> items = fileMenu->actions();
    QAction* before = nullptr;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i)->menu() && items.at(i)->data().toInt() == kind.saveCommand) {
            // If the save item is last or missing, the submenu is appended at the end.
            before = i + 1 < items.size() ? items.at(i + 1) : nullptr;
            break;
        }
    }
    if (before)
        fileMenu->insertMenu(before, menu);
    else
        fileMenu->addMenu(menu);

    Filler filler(kind, choose);
    if (!programFolder.isEmpty())
        filler.Fill(menu, programFolder, false, 0);
    if (!userFolder.isEmpty())
        filler.Fill(menu, userFolder, true, 0);
    // One past the last id handed out, e.g. 705 after five items from 700.
    return filler.NextId();
}

QString CAmQuickMenu::FileOfItem(QMenu* fileMenu, const Kind& kind, int id, const QString& programFolder,
                                 const QString& userFolder) {
    QMenu* menu = Find(fileMenu, kind);
    QString relative;
    if (!menu || !FindItem(menu, id, QString(), &relative))
        return QString();
    // Example: relative "dark" tries <program>/dark.amc first. The user-folder path is returned
    // without checking that it exists.
    if (!programFolder.isEmpty()) {
        const QString candidate = JoinPath(programFolder, relative + kind.extension);
        struct stat st {};
        if (stat(EncodeFileName(candidate).c_str(), &st) == 0)
            return candidate;
    }
    return userFolder.isEmpty() ? QString() : JoinPath(userFolder, relative + kind.extension);
}

QString CAmQuickMenu::SaveTarget(const QString& userFolder, const QString& name, const Kind& kind,
                                 QString* errorText) {
    // Sets errorText only when one is given, and always yields an empty path.
    const auto refuse = [errorText](const QString& reason) {
        if (errorText)
            *errorText = reason;
        return QString();
    };
    if (userFolder.isEmpty())
        return refuse(Globals().Text(IDS_QUICK_NO_FOLDER));
    if (name.trimmed().isEmpty())
        return refuse(Globals().Text(IDS_QUICK_NO_NAME));
    if (name.startsWith(u'/'))
        return refuse(Globals().Text(IDS_QUICK_PATH).arg(name));
    if (name.contains(QChar(0)))
        return refuse(Globals().Text(IDS_QUICK_NUL).arg(name));
    // "a/../b" is refused because one part is ".."; "a/b" gives <user>/a/b plus the extension, and
    // whether that subfolder exists is not checked here.
    if (name.split(u'/').contains(QStringLiteral("..")))
        return refuse(Globals().Text(IDS_QUICK_OUTSIDE).arg(name));
    return JoinPath(userFolder, name + kind.extension);
}
