/*
 * Builds and runs the main window: menus, toolbar, a folder pane beside a vertical split of the
 * options pane and a swappable preview view, and a status bar with a progress bar and run-state
 * label. Commands are QActions kept in m_actions by numeric id, and UpdateCommands enables them
 * from m_bRunning and the output type whenever a menu opens. A run is started through the
 * CAmbrelonDoc, which calls back SetBusy. The worker then posts progress and done events that
 * event() turns into bar updates and OnListingDone, which ends the run with ResetProgress.
 * Configuration and style files are read into a copy of the configuration before it is replaced.
 */
#include "app/MainFrame.h"

#include "app/AboutDlg.h"
#include "app/AmbrelonDoc.h"
#include "app/ControlToolTips.h"
#include "app/DesktopOpen.h"
#include "app/FrameLanguage.h"
#include "app/ListingPrinter.h"
#include "app/MailSystem.h"
#include "app/MessageBox.h"
#include "app/ProgramFolders.h"
#include "app/QuickConfigDialog.h"
#include "app/QuickMenu.h"
#include "app/SaveListingDialog.h"
#include "app/SplitterKeyboardMove.h"
#include "app/TreeView.h"
#include "app/preview/OutputView.h"
#include "app/preview/OutputViewFactory.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/RunController.h"
#include "engine/state/ListingMessages.h"
#include "model/FileFilter.h"
#include "model/Globals.h"
#include "model/RunMode.h"
#include "options/model/OptionIds.h"
#include "options/model/SelectionFile.h"
#include "options/pages/OptionsPane.h"
#include "options/tree/DirsTree.h"
#include "options/tree/TreeReader.h"
#include "platform/Paths.h"
#include "platform/UnicodeTextFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QUrl>

namespace {

// Program title, with the version taken from AM_VERSION.
const QString kFrameTitle = QStringLiteral("Ambrelon v" AM_VERSION);
const QString kForumPage = QStringLiteral("https://ambrelon.example/forum/");

// The toolbar picture of a command: the desktop theme's icon, else the style's.
QIcon CommandIcon(int id, QStyle* style) {
    struct Picture {
        int id;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    // Only toolbar commands have an entry; any other id gets an empty icon.
    static const Picture pictures[] = {
        {ID_FILE_SAVE_AS, "document-save", QStyle::SP_DialogSaveButton},
        {ID_FILE_PRINT, "document-print", QStyle::SP_FileDialogDetailedView},
        {ID_FILE_SEND_MAIL, "mail-send", QStyle::SP_ArrowForward},
        {ID_COPY_LISTING, "edit-copy", QStyle::SP_FileDialogContentsView},
        {ID_REFRESH_LISTING, "view-refresh", QStyle::SP_BrowserReload},
        {ID_CANCEL_LISTING, "process-stop", QStyle::SP_BrowserStop},
        {ID_HELP_FINDER, "help-contents", QStyle::SP_DialogHelpButton},
        {ID_VISIT_HOMEPAGE, "go-home", QStyle::SP_DirHomeIcon},
        {ID_APP_EXIT, "application-exit", QStyle::SP_DialogCloseButton},
    };
    for (const Picture& picture : pictures) {
        if (picture.id == id)
            return QIcon::fromTheme(QString::fromLatin1(picture.theme),
                                    style->standardIcon(picture.fallback));
    }
    return QIcon();
}

// The program's icon: the installed theme's, else the one built in.
QIcon ProgramIcon() {
    // Both built-in sizes are added so QIcon can pick the nearer one. An installed theme icon
    // named "ambrelon" takes precedence.
    QIcon icon;
    icon.addFile(QStringLiteral(":/ambrelon/ambrelon-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/ambrelon/ambrelon-256.png"), QSize(256, 256));
    return QIcon::fromTheme(QStringLiteral("ambrelon"), icon);
}

} // namespace

// commandLineRun marks a command-line run. The tree view then gets no document update hints, no
// progress dialog is shown, the save question on close is skipped, and a finished save closes the
// window.
CMainFrame::CMainFrame(CAmbrelonDoc& doc, bool commandLineRun)
    : m_doc(doc), m_bCommandLineRun(commandLineRun), m_pPrinter(std::make_unique<CAmListingPrinter>()) {
    setWindowIcon(ProgramIcon());
    resize(986, 600);
    setMinimumSize(790, 570);
    // Centres the window on the primary screen's free area when there is a primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Menus and commands.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_pFileMenu = file;
    AddCommand(file, ID_FILE_SAVE_AS, QStringLiteral("&Save listing..."),
               QKeySequence(QStringLiteral("Ctrl+S")));
    AddCommand(file, ID_FILE_PRINT, QStringLiteral("&Print listing..."),
               QKeySequence(QStringLiteral("Ctrl+P")));
    AddCommand(file, ID_FILE_SEND_MAIL, QStringLiteral("S&end listing..."),
               QKeySequence(QStringLiteral("Ctrl+E")));
    file->addSeparator();
    AddCommand(file, ID_LOAD_CONFIGURATION, QStringLiteral("Load configuration"));
    AddCommand(file, ID_SAVE_CONFIGURATION, QStringLiteral("Save configuration"));
    AddCommand(file, ID_SAVE_CONFIGURATION_AS, QStringLiteral("Save configuration as..."));
    AddCommand(file, ID_SAVE_QUICK_CONFIGURATION, QStringLiteral("Save as quick configuration"));
    file->addSeparator();
    AddCommand(file, ID_LOAD_HTML_STYLE, QStringLiteral("Load HTML style"));
    AddCommand(file, ID_SAVE_HTML_STYLE, QStringLiteral("Save HTML style"));
    AddCommand(file, ID_SAVE_QUICK_STYLE, QStringLiteral("Save as quick HTML style"));
    file->addSeparator();
    AddCommand(file, ID_LOAD_SELECTION, QStringLiteral("Load directories selection"));
    AddCommand(file, ID_SAVE_SELECTION, QStringLiteral("Save directories selection"));
    file->addSeparator();
    AddCommand(file, ID_FILE_PRINT_PREVIEW, QStringLiteral("Print pre&view"));
    AddCommand(file, ID_FILE_PAGE_SETUP, QStringLiteral("Page setup..."));
    file->addSeparator();
    AddCommand(file, ID_CANCEL_LISTING, QStringLiteral("&Cancel"));
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, QStringLiteral("E&xit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    AddCommand(edit, ID_COPY_LISTING, QStringLiteral("&Copy listing"),
               QKeySequence(QStringLiteral("Ctrl+C")));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    AddCommand(view, ID_WINDOW_SPLIT, QStringLiteral("S&plit"));
    AddCommand(view, ID_REFRESH_LISTING, QStringLiteral("Refresh listing"), QKeySequence(Qt::Key_F5));
    AddCommand(view, ID_REFRESH_DIRECTORIES, QStringLiteral("Refresh directories"),
               QKeySequence(Qt::Key_F12));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(help, ID_HELP_FINDER, QStringLiteral("&Help Topics"), QKeySequence(Qt::Key_F1));
    help->addSeparator();
    AddCommand(help, ID_CONTACT_SUPPORT, QStringLiteral("&Contact Support"));
    help->addSeparator();
    AddCommand(help, ID_VISIT_HOMEPAGE, QStringLiteral("&Visit Homepage"));
    AddCommand(help, ID_VISIT_FORUM, QStringLiteral("Visit &Forum"));
    AddCommand(help, ID_CHECK_FOR_UPDATES, QStringLiteral("Check for &updates"));
    help->addSeparator();
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("&About Ambrelon..."));
    // m_pLanguage must exist before the SetOutputView call below, which hands the new view to it
    // for translation.
    m_pLanguage = std::make_unique<CAmFrameLanguage>(*this);
    m_pLanguage->BuildLanguageMenu();
    // Two window-wide actions: F6 moves the focus to the next of the three panes and Shift+F6 to
    // the previous one.
    for (const bool forward : {true, false}) {
        auto* pane = new QAction(this);
        pane->setShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6));
        connect(pane, &QAction::triggered, this, [this, forward] { FocusNextPane(forward); });
        addAction(pane);
    }
    // Enabled states are refreshed each time one of these menus opens, so they follow the run
    // state and options at that moment.
    for (QMenu* menu : {file, edit, view, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    // A zero in this list stands for a separator. Every other entry must be an id AddCommand
    // registered above, since Action returns null for unknown ids.
    const int toolbar[] = {ID_FILE_SAVE_AS,
                           ID_FILE_PRINT,
                           ID_FILE_SEND_MAIL,
                           0,
                           ID_COPY_LISTING,
                           0,
                           ID_REFRESH_LISTING,
                           ID_CANCEL_LISTING,
                           0,
                           ID_HELP_FINDER,
                           ID_VISIT_HOMEPAGE,
                           0,
                           ID_APP_EXIT};
    for (int id : toolbar) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = Action(id);
        action->setIcon(CommandIcon(id, style()));
        // The tooltip is built from the menu text and the status-bar prompt that AddCommand set.
        action->setToolTip(CAmFrameLanguage::ToolbarTip(action->text(), action->statusTip()));
        bar->addAction(action);
    }

    // Without a mail program the mail commands go from the menus (the toolbar button stays, disabled).
    m_strMailProgram = CAmMailSystem::FindProgram();
    if (m_strMailProgram.isEmpty()) {
        RemoveMenuItem(file, Action(ID_FILE_SEND_MAIL));
        RemoveMenuItem(help, Action(ID_CONTACT_SUPPORT));
    }
    // Commands are wired only after all actions exist. The quick menus are then built into the
    // File menu.
    ConnectCommands();
    BuildQuickConfigMenu();
    BuildQuickStyleMenu();

    // Folder pane | (options pane / preview).
    m_pOuter = new QSplitter(Qt::Horizontal, this);
    m_pTreeView = new CAmTreeView(m_doc, commandLineRun, m_pOuter);
    // Only an interactive window lets the document's update hints reach the tree view. m_pTreeView
    // is created first because the callback uses it.
    if (!commandLineRun)
        m_doc.SetUpdateAllViews([this](int hint) { m_pTreeView->OnUpdate(hint); });
    m_pInner = new QSplitter(Qt::Vertical, m_pOuter);
    // The pane edits the configuration's option state directly and calls this function with the id
    // of each changed control. The document hears of the change before the tooltip, tree-refill or
    // view-switch steps that certain ids call for, and the commands are refreshed last.
    m_pOptions = new CAmOptionsPane(
        m_doc.m_config.m_state,
        [this](int id) {
            // Controls that feed a rule (the output type among them) may call for another preview view.
            if (id == 1)
                SetOutputViewFromOptions();
            m_doc.OnOptionChanged(id);
            if (id == 1255)
                ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
            else if (id == 1614)
                OnRefreshDirectories(true);
            else if (id == IDC_BROWSER_PREVIEW)
                SetOutputViewFromOptions();
            UpdateCommands();
        },
        m_pInner);
    m_pInner->addWidget(m_pOptions);
    // The window starts with the rich-output view.
    SetOutputView(OUTPUT_TEXT, false);
    m_pOuter->addWidget(m_pTreeView);
    m_pOuter->addWidget(m_pInner);
    // As the window's size changes, the folder pane and the options pane keep theirs.
    m_pOuter->setStretchFactor(1, 1);
    m_pInner->setStretchFactor(1, 1);
    // The starting sizes add up to the window's starting width: 200 + 786 = 986.
    m_pOuter->setSizes({200, 786});
    m_pInner->setSizes({246, 300});
    setCentralWidget(m_pOuter);
    // The Split command hands both splitters to the keyboard mover.
    m_pSplitMove = new CAmSplitterKeyboardMove(m_pOuter, m_pInner, this);
    connect(Action(ID_WINDOW_SPLIT), &QAction::triggered, this, [this] { m_pSplitMove->Start(); });

    // Status bar: message, progress bar, run-state pane.
    m_pProgress = new QProgressBar(statusBar());
    m_pProgress->setFixedWidth(100);
    // ResetProgress puts the bar back to this same range and value.
    m_pProgress->setRange(0, 14);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pStateIcon = new QLabel(statusBar());
    m_pStateIcon->setFixedWidth(20);
    statusBar()->addPermanentWidget(m_pProgress);
    statusBar()->addPermanentWidget(m_pStateIcon);

    // The document reports to this window through these hooks.
    m_doc.SetNotifyTarget(this);
    m_doc.SetRunStarted([this] { SetBusy(); });
    m_doc.SetTitleChanged([this](const QString& title) { UpdateTitle(title); });
    UpdateTitle(m_doc.Title());
    UpdateCommands();
    ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
}

CMainFrame::~CMainFrame() {
    // Clears all four hooks the constructor may set, including the tree-view update hook that is
    // set only for interactive runs.
    m_doc.SetNotifyTarget(nullptr);
    m_doc.SetRunStarted(nullptr);
    m_doc.SetTitleChanged(nullptr);
    m_doc.SetUpdateAllViews(nullptr);
}

// Registers a menu command under its numeric id. The id goes into the action's data, and the
// status tip is the global text with the same id when one exists. m_actions maps the id to the
// action; a second call with the same id replaces the first entry.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut) {
    auto* action = menu->addAction(text);
    action->setData(id);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    const QString prompt = Globals().Text(static_cast<uint32_t>(id));
    if (!prompt.isEmpty())
        action->setStatusTip(prompt);
    m_actions[id] = action;
    return action;
}

// Returns null for an id never passed to AddCommand.
QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Idle means no run is in progress, and most commands need it. Database output cannot be printed
// or mailed, and mailing also needs a mail program.
void CMainFrame::UpdateCommands() {
    const bool idle = !m_bRunning;
    const bool database = m_doc.m_config.m_state.OutputType() == OUTPUT_DATABASE;
    for (const auto& [id, action] : m_actions) {
        bool enabled = idle; // every other command starts a run or changes the options
        switch (id) {
        case ID_CANCEL_LISTING:
            enabled = m_bRunning;
            break;
        case ID_FILE_PRINT:
            enabled = idle && !database;
            break;
        case ID_FILE_SEND_MAIL:
            enabled = idle && !database && HasMailSystem();
            break;
        case ID_CONTACT_SUPPORT:
            enabled = HasMailSystem();
            break;
        case ID_CHECK_FOR_UPDATES:
            enabled = m_bUpdateCheckAvailable;
            break;
        case ID_APP_EXIT:
        case ID_WINDOW_SPLIT:
        case ID_REFRESH_DIRECTORIES:
        case ID_HELP_FINDER:
        case ID_VISIT_HOMEPAGE:
        case ID_VISIT_FORUM:
        case ID_APP_ABOUT:
            enabled = true;
            break;
        default:
            break;
        }
        action->setEnabled(enabled);
    }
    // The quick-configuration and quick-style submenus, when present, are usable only while idle.
    for (const CAmQuickMenu::Kind* kind : {&CAmQuickMenu::Configurations(), &CAmQuickMenu::Styles()}) {
        if (QMenu* quick = CAmQuickMenu::Find(m_pFileMenu, *kind))
            quick->menuAction()->setEnabled(idle);
    }
    // A language replaces texts that a run reads.
    if (QMenu* languages = m_pLanguage ? m_pLanguage->Menu() : nullptr)
        languages->menuAction()->setEnabled(idle);
}

void CMainFrame::UpdateTitle(const QString& documentTitle) {
    // An empty document title leaves only the program title; otherwise the document title and " -
    // " come first.
    setWindowTitle(documentTitle.isEmpty() ? kFrameTitle
                                           : documentTitle + QStringLiteral(" - ") + kFrameTitle);
}

// Called through the document's run-started hook. It switches the preview view, shows the state
// label and disables the commands that need idleness.
void CMainFrame::SetBusy() {
    m_bRunning = true;
    // A run has collected the options: the preview pane follows the output type.
    SetOutputViewFromOptions();
    m_pStateIcon->setText(QStringLiteral("\u25CF"));
    m_pStateIcon->setToolTip(QStringLiteral("Generating listing..."));
    UpdateCommands();
}

// Ends the run state. It clears the label, returns the bar to its idle range, closes any progress
// dialog and re-enables commands.
void CMainFrame::ResetProgress() {
    m_bRunning = false;
    m_pStateIcon->clear();
    m_pStateIcon->setToolTip(QString());
    m_pProgress->setRange(0, 14);
    m_pProgress->setValue(0);
    CloseProgressDialog();
    UpdateCommands();
}

void CMainFrame::OnRefreshListing() {
    // A refresh asked for during a run is ignored.
    if (!m_bRunning)
        m_doc.OnRefreshListing();
}

void CMainFrame::OnCancelListing() {
    // A set m_cancel callback takes over cancellation; the document is then not told.
    if (m_cancel) {
        m_cancel();
        return;
    }
    m_doc.OnCancelListing();
    // A run stopped before its worker took it up reports nothing: end it here. When the worker did report,
    // its event comes first and this one finds the frame idle.
    if (m_bRunning)
        QCoreApplication::postEvent(this, new CAmListingDoneEvent(RUN_PREVIEW, LISTING_STOPPED, QString()));
}

QString CMainFrame::ProposedListingName(const SelectionMap& selection, int outputType) {
    // The default listing name drawn from the selection, followed by the extension of the given
    // output type.
    return SelectionFile::DefaultListingName(selection) + GetOutputExtension(outputType);
}

bool CMainFrame::OnSaveListing(const QString& path) {
    // Returns false during a run, else what StartListing returns. An empty path is passed for
    // database output.
    if (m_bRunning)
        return false;
    return m_doc.StartListing(RUN_SAVE, path);
}

QString CMainFrame::PreviewText() const {
    return m_pView->Text();
}

void CMainFrame::SetOutputView(int outputType, bool browserPreview) {
    // The factory maps the output type, the browser-preview option and the command-line flag to a
    // view kind. Nothing is rebuilt when the kind is unchanged.
    const int kind =
        static_cast<int>(OutputViewFactory::KindFor(outputType, browserPreview, m_bCommandLineRun));
    if (kind == m_nViewKind)
        return;
    // The view is made without a parent; the splitter takes ownership of its widget below.
    CAmOutputView* view =
        OutputViewFactory::Make(static_cast<CAmOutputView::Kind>(kind), *m_pPrinter, nullptr);
    if (m_pView) {
        // The view replaced leaves the window at once (it answers no hint) and is deleted once its own
        // events are done.
        QWidget* old = m_pInner->replaceWidget(1, view->Widget());
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    } else {
        // The first call, from the constructor, adds the view after the options pane at index 1.
        m_pInner->addWidget(view->Widget());
    }
    m_pView = view;
    m_nViewKind = kind;
    // The new widget's texts are put into the current language.
    m_pLanguage->TranslateControls(view->Widget());
}

void CMainFrame::SetOutputViewFromOptions() {
    const CAmOptionState& state = m_doc.m_config.m_state;
    // Reads the output type and the browser-preview control from the configuration's option state.
    SetOutputView(state.OutputType(), state.Int(IDC_BROWSER_PREVIEW) != 0);
}

void CMainFrame::ShowListing(int hint, const QString& path) {
    // Passes the update hint and listing path to the current preview view.
    m_pView->OnUpdate(hint, path);
}

void CMainFrame::OnListingDone(int mode, int result, const QString& outputPath) {
    // A stopped or failed run also ends any mail run in the document without sending, and only a
    // failure shows a message.
    if (result == LISTING_STOPPED) {
        m_doc.EndMailRun(false);
        ResetProgress();
        return;
    }
    if (result == LISTING_FAILED) {
        m_doc.EndMailRun(false);
        ResetProgress();
        AmMessageBox(QStringLiteral("The listing could not be completed."), MessageIcon::Error);
        return;
    }
    switch (mode) {
    case RUN_SAVE:
        // Opening after creation needs an output path. A command-line save then closes the window
        // and skips the final ResetProgress.
        if (m_doc.m_config.m_bOpenAfterCreation && !outputPath.isEmpty())
            OpenWithDesktop(outputPath);
        if (m_bCommandLineRun) {
            close();
            return;
        }
        // A database save shows its result in the preview; other saved files are not shown.
        if (m_doc.m_config.m_state.OutputType() == OUTPUT_DATABASE)
            ShowListing(HINT_AM_SHOW_LISTING, outputPath);
        break;
    case RUN_PREVIEW:
        ShowListing(HINT_AM_SHOW_LISTING, outputPath);
        break;
    case RUN_MAIL:
        // The mail run is ended as successful before the mail program is started with the output
        // path.
        CloseProgressDialog();
        m_doc.EndMailRun(true);
        SendListingMail(outputPath);
        break;
    case RUN_PRINT:
    case RUN_PRINT_PREVIEW: {
        // The run is over before the modal print or preview dialog opens.
        CloseProgressDialog();
        ResetProgress();
        // Returns here so that ResetProgress, already called above, does not run twice.
        ShowListing(mode == RUN_PRINT ? HINT_AM_PRINT_LISTING : HINT_AM_PREVIEW_LISTING, outputPath);
        return;
    }
    default:
        break;
    }
    // Every other finished run, save and preview included, ends here.
    ResetProgress();
}

bool CMainFrame::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Each event type is compared with the registered type ListingEventType gives for the message
    // id.
    if (type == ListingEventType(WM_AM_LISTING_DONE)) {
        const auto* done = static_cast<CAmListingDoneEvent*>(event);
        if (!m_bRunning)
            return true; // the end of a run already handled
        OnListingDone(done->RunMode(), done->Result(), done->OutputPath());
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS)) {
        auto* progress = static_cast<CAmProgressEvent*>(event);
        const CProgressInfo& info = progress->Info();
        // A report with a zero total leaves the bar's range and value as they are.
        if (info.m_nPointsTotal != 0) {
            // QProgressBar takes int, so a total above the int maximum is scaled down by 2^16 in
            // both range and value. For example, a total of 2^32 points gives a range of 65536,
            // and half done shows 32768.
            const bool shift = info.m_nPointsTotal > 2147483647ull;
            m_pProgress->setRange(0,
                                  static_cast<int>(shift ? info.m_nPointsTotal >> 16 : info.m_nPointsTotal));
            m_pProgress->setValue(static_cast<int>(shift ? info.m_nPointsDone >> 16 : info.m_nPointsDone));
        }
        const QString path = info.m_strPath;
        // The status bar shows the path of every progress report, with or without a total.
        statusBar()->showMessage(path);
        // An open progress dialog copies the label and the bar's already scaled range and value.
        if (m_pProgressDialog) {
            m_pProgressDialog->setLabelText(path);
            if (info.m_nPointsTotal != 0) {
                m_pProgressDialog->setRange(0, m_pProgress->maximum());
                m_pProgressDialog->setValue(m_pProgress->value());
            }
        }
        progress->MarkConsumed();
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_INDETERMINATE)) {
        m_pProgress->setRange(0, 0); // a moving bar
        // The dialog is made once per run and only for interactive windows. Being non-modal with a
        // 500 ms minimum duration, it stays hidden for short runs. Its Cancel button acts like the
        // Cancel command.
        if (!m_bCommandLineRun && !m_pProgressDialog) {
            m_pProgressDialog = new QProgressDialog(QStringLiteral("Generating listing..."),
                                                    QStringLiteral("Cancel"), 0, 0, this);
            m_pProgressDialog->setWindowModality(Qt::NonModal);
            m_pProgressDialog->setMinimumDuration(500);
            connect(m_pProgressDialog, &QProgressDialog::canceled, this, [this] { OnCancelListing(); });
        }
        if (m_pProgressDialog)
            m_pProgressDialog->setRange(0, 0);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_STOP_MARQUEE)) {
        // Only a bar that is still moving returns to the idle range; a range set by a progress
        // report is kept.
        if (m_pProgress->maximum() == 0)
            m_pProgress->setRange(0, 14);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_DETERMINATE)) {
        // Percentage mode: the bar and any open dialog get a range of 0 to 100.
        m_pProgress->setRange(0, 100);
        m_pProgress->setValue(0);
        if (m_pProgressDialog)
            m_pProgressDialog->setRange(0, 100);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_RESET)) {
        // Only the value returns to zero; the range is kept.
        m_pProgress->setValue(0);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Any run is cancelled and the listing thread stopped before the save question is asked.
    if (m_cancel)
        m_cancel();
    m_doc.StopListingThread();
    // The placement and the splitters go into the configuration: show command (1 normal, 3 maximised),
    // minimised and maximised positions, normal rectangle.
    StorePlacement();
    // SaveModified gets a callback mapping the answer to 1 for Yes, 0 for No and -1 for Cancel. A
    // false result ignores the close event, so the window stays open.
    if (!m_bCommandLineRun && !m_doc.SaveModified([this](const QString& question) {
            const auto answer = QMessageBox::question(
                this, kFrameTitle, question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
        })) {
        event->ignore();
        return;
    }
    // The close is certain now: the selection is remembered for the next start when that option is on.
    if (!m_bCommandLineRun)
        m_pTreeView->SaveRememberedSelection();
    event->accept();
}

void CMainFrame::StorePlacement() {
    // Uses the normal geometry so that a maximised window stores the size it returns to. For
    // example, left 100, top 50 and 986 by 600 give right 1085 and bottom 649, stored as
    // "1|-1|-1|-1|-1|100|50|1086|650".
    const QRect r = normalGeometry();
    m_doc.m_config.m_strWindow = QStringLiteral("%1|-1|-1|-1|-1|%2|%3|%4|%5")
                                     .arg(isMaximized() ? 3 : 1)
                                     .arg(r.left())
                                     .arg(r.top())
                                     .arg(r.right() + 1)
                                     .arg(r.bottom() + 1);
    m_doc.m_config.m_strSplitters = SplittersText();
}

// Reads the text StorePlacement writes. Fields 5 to 8 are left, top and the exclusive right and
// bottom, so 1 is taken off the last two: "...|100|50|1086|650" gives a 986 by 600 rectangle at
// 100,50. Missing fields read as 0. The result is true when field 0 is 3, and the caller then
// maximises.
bool CMainFrame::RestorePlacement(const QString& text) {
    const QStringList parts = text.split(u'|');
    if (text.isEmpty())
        return false;
    const auto number = [&parts](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    const QRect normal(QPoint(number(5), number(6)), QPoint(number(7) - 1, number(8) - 1));
    // A size that is not positive, as from missing or zero fields, leaves the geometry untouched.
    if (normal.width() > 0 && normal.height() > 0) {
        // A rectangle off every screen keeps its size and the current position.
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(normal);
        if (onScreen)
            setGeometry(normal);
        else
            resize(normal.size());
    }
    return number(0) == 3;
}

void CMainFrame::FocusNextPane(bool forward) {
    // The three panes in order: folder tree, options pane, preview.
    QWidget* panes[] = {m_pOuter->widget(0), m_pInner->widget(0), m_pView->Widget()};
    int current = -1;
    for (int i = 0; i < 3; ++i) {
        // Finds the pane that holds the focus widget; if none does, current stays -1.
        if (panes[i]->isAncestorOf(focusWidget()) || panes[i] == focusWidget())
            current = i;
    }
    // Adding 2 modulo 3 steps backwards: pane 0 goes to 2, and 1 goes to 0. With no pane focused,
    // forward starts at the tree and backward at the preview.
    const int next = current < 0 ? (forward ? 0 : 2) : (current + (forward ? 1 : 2)) % 3;
    QWidget* pane = panes[next];
    // A pane's first widget that takes the focus (the folder tree, the preview).
    QWidget* target = pane->focusPolicy() != Qt::NoFocus ? pane : pane->nextInFocusChain();
    // The next widget in the focus chain is used only if it lies inside the pane; otherwise the
    // pane itself takes the focus.
    if (target && (target == pane || pane->isAncestorOf(target)))
        target->setFocus(Qt::ShortcutFocusReason);
    else
        pane->setFocus(Qt::ShortcutFocusReason);
}

// Reads "size|minimum width|size|minimum height" as SplittersText writes it, and changes nothing
// when there are fewer than four fields. For example, "200|0|246|0" in an outer splitter 986 wide
// gives sizes 200 and 786.
void CMainFrame::RestoreSplitters(const QString& text) {
    const QStringList parts = text.split(u'|');
    if (parts.size() < 4)
        return;
    const int width = parts.at(0).toInt();
    const int height = parts.at(2).toInt();
    m_pOuter->setSizes({width, qMax(0, m_pOuter->width() - width)});
    m_pInner->setSizes({height, qMax(0, m_pInner->height() - height)});
    // The stored minimum sizes are put back on the folder pane and the options pane.
    m_pOuter->widget(0)->setMinimumWidth(parts.at(1).toInt());
    m_pInner->widget(0)->setMinimumHeight(parts.at(3).toInt());
}

QString CMainFrame::SplittersText() const {
    // sizes().value(0) gives 0 when a splitter has no widgets.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(m_pOuter->sizes().value(0))
        .arg(m_pOuter->widget(0)->minimumWidth())
        .arg(m_pInner->sizes().value(0))
        .arg(m_pInner->widget(0)->minimumHeight());
}

void CMainFrame::ConnectCommands() {
    // Connects an action's triggered signal to a handler, with this window as the context object,
    // so the connections end with the window.
    const auto on = [this](int id, auto handler) { connect(Action(id), &QAction::triggered, this, handler); };
    on(ID_FILE_SAVE_AS, [this] {
        const int type = m_doc.m_config.m_state.OutputType();
        // Database output is saved without asking for a file; an empty path goes to the document.
        if (type == OUTPUT_DATABASE) {
            OnSaveListing(QString());
            return;
        }
        const QString path =
            CAmSaveListingDialog::Ask(this, type, ProposedListingName(m_pTreeView->Selection(), type),
                                      m_doc.m_config.m_bOpenAfterCreation);
        // An empty answer means the save dialog was cancelled.
        if (!path.isEmpty())
            OnSaveListing(path);
    });
    on(ID_LOAD_SELECTION, [this] { m_pTreeView->OnLoadSelection(); });
    on(ID_SAVE_SELECTION, [this] { m_pTreeView->OnSaveSelection(); });
    on(ID_FILE_PRINT, [this] { OnPrintListing(); });
    on(ID_FILE_PRINT_PREVIEW, [this] { OnPrintPreview(); });
    on(ID_FILE_PAGE_SETUP, [this] { OnPageSetup(); });
    on(ID_FILE_SEND_MAIL, [this] { OnSendListing(); });
    on(ID_LOAD_CONFIGURATION, [this] {
        // Each load or save command asks for a file with a filter text id and a default suffix,
        // and does nothing when the dialog is cancelled.
        const QString path = AskFileName(false, 5004, QStringLiteral("amc"));
        if (!path.isEmpty())
            LoadConfiguration(path);
    });
    on(ID_SAVE_CONFIGURATION, [this] { SaveConfiguration(); });
    on(ID_SAVE_CONFIGURATION_AS, [this] {
        const QString path = AskFileName(true, 5004, QStringLiteral("amc"));
        if (!path.isEmpty())
            SaveConfigurationAs(path);
    });
    on(ID_LOAD_HTML_STYLE, [this] {
        const QString path = AskFileName(false, 5019, QStringLiteral("amh"));
        if (!path.isEmpty())
            LoadHtmlStyle(path);
    });
    on(ID_SAVE_HTML_STYLE, [this] {
        const QString path = AskFileName(true, 5019, QStringLiteral("amh"));
        if (!path.isEmpty())
            SaveHtmlStyle(path);
    });
    on(ID_SAVE_QUICK_CONFIGURATION, [this] { OnSaveQuickConfiguration(); });
    on(ID_SAVE_QUICK_STYLE, [this] { OnSaveQuickStyle(); });
    on(ID_CANCEL_LISTING, [this] { OnCancelListing(); });
    on(ID_APP_EXIT, [this] { close(); });
    on(ID_COPY_LISTING, [this] { OnCopyListing(); });
    on(ID_REFRESH_LISTING, [this] { OnRefreshListing(); });
    on(ID_REFRESH_DIRECTORIES, [this] { OnRefreshDirectories(); });
    on(ID_HELP_FINDER, [this] { OnHelpFinder(); });
    on(ID_CONTACT_SUPPORT, [this] { OnContactSupport(); });
    // The homepage and forum open in the desktop's browser, and a failure to open them is not
    // reported.
    on(ID_VISIT_HOMEPAGE, [] { QDesktopServices::openUrl(QUrl(CAboutDlg::HomePage())); });
    on(ID_VISIT_FORUM, [] { QDesktopServices::openUrl(QUrl(kForumPage)); });
    on(ID_APP_ABOUT, [this] {
        CAboutDlg about(this);
        about.exec();
    });
}

void CMainFrame::RemoveMenuItem(QMenu* menu, QAction* action) {
    // Works on a copy of the action list taken before removal, so index i still finds the
    // neighbours. For example, in the Help menu Contact Support sits between two separators, so
    // the one before it is removed too and a single separator remains.
    const QList<QAction*> items = menu->actions();
    const qsizetype i = items.indexOf(action);
    if (i < 0)
        return;
    const bool separatorsAround =
        i > 0 && i + 1 < items.size() && items.at(i - 1)->isSeparator() && items.at(i + 1)->isSeparator();
    menu->removeAction(action);
    if (separatorsAround)
        menu->removeAction(items.at(i - 1));
}

void CMainFrame::OnCopyListing() {
    // Copies the listing held by the current preview view.
    m_pView->CopyListing();
}

void CMainFrame::CloseProgressDialog() {
    if (!m_pProgressDialog)
        return;
    // The dialog's show timer must not outlive it: a modal print or preview dialog that opens next runs
    // its own event loop, where the deferred delete waits while the timer would still show the dialog.
    m_pProgressDialog->disconnect(this);
    m_pProgressDialog->reset();
    m_pProgressDialog->hide();
    m_pProgressDialog->deleteLater();
    // Clearing the pointer lets the next indeterminate event create a fresh dialog, and the other
    // dialog checks then see none.
    m_pProgressDialog = nullptr;
}

void CMainFrame::OnPrintListing() {
    // The same conditions UpdateCommands uses to enable the Print command.
    if (!m_bRunning && m_doc.m_config.m_state.OutputType() != OUTPUT_DATABASE)
        m_doc.StartListing(RUN_PRINT, QString());
}

void CMainFrame::OnPrintPreview() {
    // Unlike Print, preview is allowed for every output type.
    if (!m_bRunning)
        m_doc.StartListing(RUN_PRINT_PREVIEW, QString());
}

void CMainFrame::OnPageSetup() {
    // Page setup is delegated to the current preview view.
    m_pView->PageSetup();
}

void CMainFrame::OnSendListing() {
    // A finished RUN_MAIL run reaches SendListingMail through OnListingDone.
    if (!m_bRunning && HasMailSystem() && m_doc.m_config.m_state.OutputType() != OUTPUT_DATABASE)
        m_doc.OnFileSendMail();
}

void CMainFrame::SendListingMail(const QString& path) {
    // Starts the mail program with the listing path and a global text as arguments. The callback
    // speaks up only on failure.
    CAmMailSystem::Start(
        m_strMailProgram, CAmMailSystem::ListingArguments(path, Globals().Text(32815)), this, [](bool ok) {
            if (!ok)
                AmMessageBox(QStringLiteral("Send Mail failed to send message."), MessageIcon::Error);
        });
}

void CMainFrame::OnContactSupport() {
    if (!HasMailSystem())
        return;
    // Works like sending a listing but with the support arguments; without a mail program nothing
    // happens.
    CAmMailSystem::Start(m_strMailProgram, CAmMailSystem::SupportArguments(), this, [](bool ok) {
        if (!ok)
            AmMessageBox(QStringLiteral("Send Mail failed to send message."), MessageIcon::Error);
    });
}

void CMainFrame::OnRefreshDirectories(bool keepSelection) {
    // The folder tree is read afresh: the mounts on a thread of their own, the items (all new, nothing
    // selected) put in on this thread. A refill asked for while one is under way is dropped. With
    // keepSelection the selection made before the refill is applied to the new items.
    if (!m_bCommandLineRun && !m_bTreeRefilling) {
        m_bTreeRefilling = true;
        // The QPointer lets the callback tell whether the window still exists when the read
        // finishes.
        QPointer<CMainFrame> frame(this);
        const auto refill = [frame, keepSelection](const QList<CAmTreeReader::TopLevel>& entries) {
            if (!frame)
                return;
            CAmDirsTreeModel* model = frame->m_pTreeView->Tree()->Model();
            SelectionMap kept;
            if (keepSelection)
                model->CopySelection(kept);
            model->ClearItems();
            CAmTreeReader::Apply(*model, entries);
            if (keepSelection)
                model->ApplySelection(kept, false);
            // The in-progress flag is cleared only when the callback reaches a live window.
            frame->m_bTreeRefilling = false;
        };
        CAmTreeReader::ReadTopLevelAsync(refill);
    }
    // The document is told of the refresh even when a refill was already under way or the run came
    // from the command line.
    m_doc.OnOptionChanged(ID_REFRESH_DIRECTORIES);
}

namespace {
// Process-wide and shared by every frame; set through SetHelpFile.
QString g_strHelpFile; // the help file a language chose
} // namespace

QString CMainFrame::HelpFile() {
    const QString folder = Globals().m_strProgramFolder;
    // A file chosen by a language comes first, else Ambrelon.html in the program folder. The
    // result is empty unless it names an existing file.
    const QString path = !g_strHelpFile.isEmpty() ? g_strHelpFile
                         : folder.isEmpty()       ? QString()
                                                  : JoinPath(folder, QStringLiteral("Ambrelon.html"));
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void CMainFrame::SetHelpFile(const QString& path) {
    g_strHelpFile = path;
}

bool CMainFrame::LoadLanguage(const QString& name) {
    // The name is stored in the configuration only after the language loaded. Tooltips are then
    // applied again in the new language.
    if (!m_pLanguage->LoadLanguage(name))
        return false;
    m_doc.m_config.m_strLanguage = name;
    ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
    return true;
}

void CMainFrame::OnHelpFinder() {
    const QString help = HelpFile();
    // Without a help file the homepage opens instead; only a failed launch shows an error.
    const QUrl url = help.isEmpty() ? QUrl(CAboutDlg::HomePage()) : QUrl::fromLocalFile(help);
    if (!QDesktopServices::openUrl(url))
        AmMessageBox(QStringLiteral("Failed to launch help."), MessageIcon::Error);
}

QString CMainFrame::AskFileName(bool save, uint32_t filterText, const QString& suffix) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The filter comes from a global text converted to Qt's filter form. The suffix is appended
    // when a typed name has none.
    dialog.setNameFilter(QtFileFilter(Globals().Text(filterText)));
    dialog.setDefaultSuffix(suffix);
    const QString current = m_doc.m_config.m_strPathName;
    // Starts in the folder of the current configuration file, if one is set.
    if (!current.isEmpty())
        dialog.setDirectory(ParentPath(current));
    // Returns empty when the dialog is cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool CMainFrame::LoadSettingsFile(const QString& path) {
    // Refused during a run. Configuration and HTML-style loading both go through here and differ
    // only in the file given.
    if (m_bRunning)
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        AmMessageBox(QStringLiteral("Cannot load \"%1\": the file cannot be read.").arg(path),
                     MessageIcon::Error);
        return false;
    }
    // Read into a copy: a file that cannot be read (too large, say) changes nothing. The language a
    // configuration names is loaded after it; a missing language file keeps the current one.
    CAmConfiguration loaded = m_doc.m_config;
    // Clearing the language first means named holds a language only when the file sets one.
    loaded.m_strLanguage.clear();
    QString error;
    if (!loaded.LoadSettings(path, nullptr, &error)) {
        AmMessageBox(QStringLiteral("Cannot load \"%1\": %2").arg(path, error), MessageIcon::Error);
        return false;
    }
    const QString named = loaded.m_strLanguage;
    // The current language is put back, so m_strLanguage changes only through a successful
    // LoadLanguage.
    loaded.m_strLanguage = m_doc.m_config.m_strLanguage;
    m_doc.m_config = std::move(loaded);
    if (!named.isEmpty())
        LoadLanguage(named);
    // After the swap each consumer reads the configuration again: options pane, document, tree
    // view and tooltips, then the window placement and splitters stored in the file.
    m_pOptions->Refresh();
    m_doc.OnConfigurationLoaded();
    m_pTreeView->LoadOptions();
    ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
    if (RestorePlacement(m_doc.m_config.m_strWindow))
        showMaximized();
    if (!m_doc.m_config.m_strSplitters.isEmpty())
        RestoreSplitters(m_doc.m_config.m_strSplitters);
    UpdateCommands();
    m_doc.OnOptionChanged(0);
    return true;
}

bool CMainFrame::LoadConfiguration(const QString& path) {
    return LoadSettingsFile(path);
}

bool CMainFrame::LoadHtmlStyle(const QString& path) {
    return LoadSettingsFile(path);
}

bool CMainFrame::SaveConfiguration() {
    // Saves under the path of the current configuration.
    return SaveConfigurationAs(m_doc.m_config.m_strPathName);
}

bool CMainFrame::SaveConfigurationAs(const QString& path) {
    if (m_bRunning)
        return false;
    // The placement and splitters are written into the configuration first. SaveSettings gets true
    // here and false for the HTML style, and a success puts the file name in the title.
    StorePlacement();
    QString error;
    if (!m_doc.m_config.SaveSettings(path, true, &error)) {
        AmMessageBox(QStringLiteral("Cannot save the configuration \"%1\": %2").arg(path, error),
                     MessageIcon::Error);
        return false;
    }
    m_doc.SetTitle(PathFileName(path));
    return true;
}

bool CMainFrame::SaveHtmlStyle(const QString& path) {
    if (m_bRunning)
        return false;
    QString error;
    if (!m_doc.m_config.SaveSettings(path, false, &error)) {
        AmMessageBox(QStringLiteral("Cannot save the HTML style \"%1\": %2").arg(path, error),
                     MessageIcon::Error);
        return false;
    }
    return true;
}

void CMainFrame::SetUpdateCheckAvailable(bool available) {
    // Stores whether the update check can run, and refreshes the commands so its menu item
    // follows.
    m_bUpdateCheckAvailable = available;
    UpdateCommands();
}

QString CMainFrame::QuickUserFolder() const {
    // The per-user folder for quick files, which depends on portable mode.
    return ProgramFolders::GetAppDataFolder(m_doc.m_config.m_bPortable, Globals().m_strProgramFolder);
}

void CMainFrame::BuildQuickConfigMenu() {
    const bool portable = m_doc.m_config.m_bPortable;
    // Build returns the first id after the items it made, and the click handler rejects ids from
    // there on. In portable mode no user folder is passed, so only files in the program folder are
    // listed.
    m_nNextQuickConfigId = CAmQuickMenu::Build(
        m_pFileMenu, CAmQuickMenu::Configurations(), Globals().m_strProgramFolder,
        portable ? QString() : QuickUserFolder(), [this](int id) { OnQuickConfiguration(id); });
    // The submenu's title is put into the current language.
    if (QMenu* quick = CAmQuickMenu::Find(m_pFileMenu, CAmQuickMenu::Configurations()))
        m_pLanguage->TranslateMenuItem(quick->menuAction());
    UpdateCommands();
}

void CMainFrame::BuildQuickStyleMenu() {
    const bool portable = m_doc.m_config.m_bPortable;
    m_nNextQuickStyleId =
        CAmQuickMenu::Build(m_pFileMenu, CAmQuickMenu::Styles(), Globals().m_strProgramFolder,
                            portable ? QString() : QuickUserFolder(), [this](int id) { OnQuickStyle(id); });
    if (QMenu* quick = CAmQuickMenu::Find(m_pFileMenu, CAmQuickMenu::Styles()))
        m_pLanguage->TranslateMenuItem(quick->menuAction());
    UpdateCommands();
}

void CMainFrame::OnQuickConfiguration(int id) {
    const CAmQuickMenu::Kind& kind = CAmQuickMenu::Configurations();
    // Clicks during a run and ids outside the range of the last build are ignored.
    if (m_bRunning || id < kind.firstId || id >= m_nNextQuickConfigId)
        return;
    const QString path =
        CAmQuickMenu::FileOfItem(m_pFileMenu, kind, id, Globals().m_strProgramFolder, QuickUserFolder());
    // The path is empty when the item maps to no file, and then nothing is loaded.
    if (!path.isEmpty())
        LoadConfiguration(path);
}

void CMainFrame::OnQuickStyle(int id) {
    const CAmQuickMenu::Kind& kind = CAmQuickMenu::Styles();
    if (m_bRunning || id < kind.firstId || id >= m_nNextQuickStyleId)
        return;
    const QString path =
        CAmQuickMenu::FileOfItem(m_pFileMenu, kind, id, Globals().m_strProgramFolder, QuickUserFolder());
    if (!path.isEmpty())
        LoadHtmlStyle(path);
}

void CMainFrame::OnSaveQuickConfiguration() {
    if (m_bRunning)
        return;
    // The same name dialog serves both quick saves.
    CQuickConfigDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        SaveQuick(false, dialog.Name());
}

void CMainFrame::OnSaveQuickStyle() {
    if (m_bRunning)
        return;
    CQuickConfigDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        SaveQuick(true, dialog.Name());
}

bool CMainFrame::SaveQuick(bool style, const QString& name) {
    if (m_bRunning)
        return false;
    const CAmQuickMenu::Kind& kind = style ? CAmQuickMenu::Styles() : CAmQuickMenu::Configurations();
    QString error;
    // SaveTarget gives the file path for the name in the user folder, or an empty path with a
    // message in error.
    const QString path = CAmQuickMenu::SaveTarget(QuickUserFolder(), name, kind, &error);
    if (path.isEmpty()) {
        AmMessageBox(error, MessageIcon::Error);
        return false;
    }
    // A quick configuration carries the window placement, as SaveConfigurationAs does; a quick
    // style does not.
    if (!style)
        StorePlacement();
    if (!m_doc.m_config.SaveSettings(path, !style, &error)) {
        AmMessageBox(QStringLiteral("Cannot save \"%1\": %2").arg(path, error), MessageIcon::Error);
        return false;
    }
    // The submenu is rebuilt so that the new file appears in it.
    if (style)
        BuildQuickStyleMenu();
    else
        BuildQuickConfigMenu();
    return true;
}
