#pragma once

#include "app/core/Language.h"

#include <QLocale>
#include <QString>

#include <functional>

class CMainFrame;
class CAmTextTable;
class QAction;
class QMenu;
class QWidget;

// The languages of the main window: the Language menu and the translation of every control, menu,
// toolbar button, tab, column name and text of the text table through the English reference.
class CAmFrameLanguage {
public:
    static constexpr int kFirstCommand = 400;
    static constexpr int kMaxLanguages = 100;
    static constexpr int kTopMenuSection = 600;

    explicit CAmFrameLanguage(CMainFrame& frame);

    // Inserts the "&Language" menu at position 1 of the menu bar: the first 100 language files of the
    // program folder by name, command ids from 400.
    void BuildLanguageMenu();
    // A Language menu item chosen: loads the language it names through the main window.
    void OnLanguage(int id);
    // Loads a language and translates the window. False, changing nothing, when the language file is
    // missing (or the name is empty or no plain file name); a file that cannot be read, or a required
    // language that is missing, is said in a message box.
    bool LoadLanguage(const QString& name, bool required = false);

    // Controls made after a language was loaded (a new preview view) take its texts.
    void TranslateControls(QWidget* root);
    // A menu item made again after a language was loaded (a rebuilt submenu) takes its translated text.
    void TranslateMenuItem(QAction* item) const;

    QMenu* Menu() const { return m_pMenu; }
    int LanguageCount() const { return m_nLanguageCount; }
    const CAmLanguage& Language() const { return m_language; }
    // The locale of the loaded language (dates, Qt's own texts); English before any load.
    const QLocale& Locale() const { return m_locale; }
    // The command line whose override pairs win over the reference's values.
    void SetOverrides(const CAmCmdLineInfo* cmdLine) { m_language.SetOverrides(cmdLine); }

    // The walk over every widget below root, parent before children; key is the control id in decimal,
    // empty for a widget without one.
    static void ForEachControl(QWidget* root,
                               const std::function<void(QWidget*, const QString& key)>& action);
    static bool IsTranslatableControl(QWidget* widget, const QString& key);
    // A control's caption as the reference holds it: its text, the items of a drop-down list, the tab
    // titles or the column names joined by "|". Null for a control whose text is a value (an edit, an
    // editable combo box).
    static QString ControlCaption(QWidget* widget);
    // The reference's caption and hint of the control, translated, applied to it; its hint goes into texts.
    static void ApplyControlLanguage(QWidget* widget, const QString& key, const CAmLanguage& language,
                                     CAmTextTable& texts);
    // The tool tip of a toolbar button: the command's hint (or, without one, its caption without
    // mnemonic), shown as plain text.
    static QString ToolbarTip(const QString& caption, const QString& hint);
    // Text shown as plain text where Qt would take it for markup (tool tips).
    static QString PlainTip(const QString& text);
    // The help file a language names by text 5000: accepted only as a plain file name ending in ".html"
    // of a regular file inside the program folder. Empty otherwise.
    static QString AcceptedHelpFile(const QString& programFolder, const QString& name);

private:
    CMainFrame& m_frame;
    CAmLanguage m_language;
    QMenu* m_pMenu = nullptr;
    int m_nLanguageCount = 0;
    bool m_bLoaded = false;
    QLocale m_locale{QLocale::English};
};
