// Writes Reference.ini: the English caption and hint of every translatable id, read from the program's
// own main window (built on the offscreen platform), its menus and toolbar, and the text table.

#include "app/core/AmbrelonDoc.h"
#include "app/core/ReferenceIni.h"
#include "app/window/FrameLanguage.h"
#include "app/window/MainFrame.h"
#include "engine/run/ListingPhases.h"
#include "model/Globals.h"
#include "platform/UnicodeTextFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// One id's entry in the file. hasCaption tells an empty caption that was set apart from no caption
// at all, so a menu title or action text that is empty still writes an empty "Caption=" line.
struct Section {
    QString caption;
    bool hasCaption = false;
    QString hint;
};

// A later call for the same id overwrites the earlier caption. The order in main therefore decides
// which source wins: controls first, then menu titles and items, then toolbar buttons, and
// frame.Actions() last.
void SetCaption(std::map<int, Section>& sections, int id, const QString& caption) {
    Section& s = sections[id];
    s.caption = caption;
    s.hasCaption = true;
}

// std::map iterates in ascending id order, so sections come out sorted by id. Ids with neither a
// caption nor a hint are left out, and every line ends in CR LF.
QByteArray IniText(const std::map<int, Section>& sections) {
    QString text;
    for (const auto& [id, s] : sections) {
        if (!s.hasCaption && s.hint.isEmpty())
            continue;
        text += u'[' + QString::number(id) + QStringLiteral("]\r\n");
        if (s.hasCaption)
            text += QStringLiteral("Caption=") + s.caption + QStringLiteral("\r\n");
        if (!s.hint.isEmpty())
            text += QStringLiteral("Hint=") + s.hint + QStringLiteral("\r\n");
    }
    // Three fixed bytes come before the UTF-8 text; CheckReadBack strips exactly these three with
    // mid(3) before parsing.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Every value must come back unchanged through the reader the program uses.
bool CheckReadBack(const std::map<int, Section>& sections, const QByteArray& bytes) {
    CAmReferenceIni ini;
    // Parses the same text that will be saved, minus its three-byte prefix, so the check covers
    // the exact bytes written.
    ini.LoadText(QString::fromUtf8(bytes.mid(3)));
    bool ok = true;
    const auto check = [&ok](int id, const char* key, const QString& written, const QString& read) {
        // A caption or hint holding CR or LF would break its line in the file. Such a value fails
        // even when the reader happens to return it unchanged.
        if (written != read || written.contains(u'\r') || written.contains(u'\n')) {
            std::fprintf(stderr, "Reference.ini: %s of %d does not read back: \"%s\"\n", key, id,
                         written.toUtf8().constData());
            ok = false;
        }
    };
    for (const auto& [id, s] : sections) {
        if (s.hasCaption)
            check(id, "Caption", s.caption, ini.Caption(id));
        // Hints are checked for every id, including those written with no "Hint=" line; for these
        // the reader must return an empty string.
        check(id, "Hint", s.hint, ini.Hint(id));
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output path. A usage error exits with 2, and every other failure
    // exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s REFERENCE_INI\n", argv[0]);
        return 2;
    }
    // The environment is set before QApplication is constructed, because the platform plugin is
    // chosen when the application starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The window lists the per-user quick configurations: a private folder stands for the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The quick configurations are then read from the empty temporary folder, which is removed
    // when home goes out of scope at the end of main.
    setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    // The text table has to be filled before the frame is built, and before its ids are read back
    // further down.
    Globals().InitTextTableAndColumns();

    std::map<int, Section> sections;
    bool suppress = true;
    {
        // doc and frame live only inside this block, so both are destroyed before the hints are
        // gathered and the file is written.
        CAmbrelonDoc doc(&suppress, CAmListingPhases());
        CMainFrame frame(doc, false);

        // ForEachControl passes each widget with its key, and the key converted to int is the
        // section id. Controls with an empty caption add nothing.
        CAmFrameLanguage::ForEachControl(&frame, [&sections](QWidget* widget, const QString& key) {
            if (!CAmFrameLanguage::IsTranslatableControl(widget, key))
                return;
            const QString caption = CAmFrameLanguage::ControlCaption(widget);
            if (!caption.isEmpty())
                SetCaption(sections, key.toInt(), caption);
        });
        const QList<QAction*> menus = frame.menuBar()->actions();
        for (qsizetype n = 0; n < menus.size(); ++n) {
            QMenu* menu = menus.at(n)->menu();
            if (!menu)
                continue;
            // A menu's id is kTopMenuSection plus its index among all menu bar actions, counting
            // entries without a menu. For example, the third entry is kTopMenuSection + 2.
            SetCaption(sections, CAmFrameLanguage::kTopMenuSection + static_cast<int>(n), menu->title());
            // The second menu bar entry records only its title; its items are not collected here.
            if (n == 1)
                continue;
            for (QAction* item : menu->actions()) {
                // Items whose data is zero, or does not convert to an int, carry no id and are
                // skipped.
                if (!item->isSeparator() && item->data().toInt() != 0)
                    SetCaption(sections, item->data().toInt(), item->text());
            }
        }
        for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
            for (QAction* button : bar->actions()) {
                if (!button->isSeparator() && button->data().toInt() != 0)
                    SetCaption(sections, button->data().toInt(), button->text());
            }
        }
        for (const auto& [id, action] : frame.Actions())
            SetCaption(sections, id, action->text());
    }
    // Every id in the text table gets its text as the hint. This also creates sections for ids
    // that received no caption.
    for (const uint32_t id : Globals().m_texts.Ids())
        sections[static_cast<int>(id)].hint = Globals().m_texts.Text(id);
    // Ids with a caption and no text of their own read an empty hint.
    const QByteArray bytes = IniText(sections);
    // If any value fails to read back, nothing is written.
    if (!CheckReadBack(sections, bytes))
        return 1;
    QString error;
    // The error reported names the path exactly as it was given on the command line.
    if (!SaveFileAtomically(QString::fromLocal8Bit(argv[1]), bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
