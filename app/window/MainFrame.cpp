#include "app/window/MainFrame.h"

#include "options/pages/OptionsPane.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/MailSystem.h"
#include "app/core/MessageBox.h"
#include "app/window/ControlToolTips.h"
#include "app/window/DesktopOpen.h"
#include "app/window/FrameLanguage.h"
#include "app/window/FrameMenus.h"
#include "app/window/FramePanes.h"
#include "app/window/ListingPrinter.h"
#include "app/window/QuickMenu.h"
#include "app/window/RunProgress.h"
#include "app/window/TreeView.h"
#include "app/window/preview/OutputView.h"
#include "app/window/preview/OutputViewFactory.h"
#include "engine/run/RunController.h"
#include "engine/state/ListingMessages.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "options/model/OptionIds.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

const QString kFrameTitle = QStringLiteral("Ambrelon v" AM_VERSION);

// The program's icon: the installed theme's, else the one built in.
QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/ambrelon/ambrelon-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/ambrelon/ambrelon-256.png"), QSize(256, 256));
    return QIcon::fromTheme(QStringLiteral("ambrelon"), icon);
}

} // namespace

CMainFrame::CMainFrame(CAmbrelonDoc& doc, bool commandLineRun)
    : m_doc(doc), m_bCommandLineRun(commandLineRun), m_pPrinter(std::make_unique<CAmListingPrinter>()) {
    setWindowIcon(ProgramIcon());
    m_pMenus = std::make_unique<CAmFrameMenus>(*this);
    m_pLanguage = std::make_unique<CAmFrameLanguage>(*this);
    m_pLanguage->BuildLanguageMenu();
    AddPaneShortcuts();
    for (QMenu* menu : m_pMenus->Menus())
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    // Without a mail program the mail commands go from the menus (the toolbar button stays, disabled).
    m_strMailProgram = CAmMailSystem::FindProgram();
    if (m_strMailProgram.isEmpty())
        m_pMenus->RemoveMailCommands();
    m_pMenus->ShowAddressCommands(m_doc.m_config.m_addresses);
    ConnectCommands();
    BuildQuickConfigMenu();
    BuildQuickStyleMenu();

    m_pPanes = std::make_unique<CAmFramePanes>(*this, m_doc, commandLineRun,
                                               [this](int id) { OnOptionChanged(id); });
    if (!commandLineRun)
        m_doc.SetUpdateAllViews([this](int hint) { m_pPanes->TreeView()->OnUpdate(hint); });
    // The window starts with the rich-output view.
    SetOutputView(OUTPUT_TEXT, false);
    m_pPanes->Arrange(*this);
    connect(Action(ID_WINDOW_SPLIT), &QAction::triggered, this, [this] { m_pPanes->StartSplitterMove(); });
    m_pRunProgress = std::make_unique<CAmRunProgress>(*this, commandLineRun, [this] { OnCancelListing(); });
    PlaceWindow();

    m_doc.SetNotifyTarget(this);
    m_doc.SetRunStarted([this] { SetBusy(); });
    m_doc.SetTitleChanged([this](const QString& title) { UpdateTitle(title); });
    UpdateTitle(m_doc.Title());
    UpdateCommands();
    ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
}

void CMainFrame::PlaceWindow() {
    // The first start: room for the options pane's largest page beside the folder pane, above some of
    // the preview, within the screen. A configuration's placement replaces it.
    int bars = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    for (const QToolBar* bar : findChildren<QToolBar*>())
        bars += bar->sizeHint().height();
    // The pages behind their tabs keep the sizes they were last measured at (their texts and states may
    // have changed since): measured anew.
    for (QLayout* layout : OptionsPane()->findChildren<QLayout*>())
        layout->invalidate();
    QSize size = (m_pPanes->FirstStartSize() + QSize(0, bars)).expandedTo(QSize(986, 600));
    QSize minimum(790, 570);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        size = size.boundedTo(screen->availableGeometry().size());
        minimum = minimum.boundedTo(screen->availableGeometry().size());
    }
    setMinimumSize(minimum);
    resize(size);
    m_pPanes->FitOptionsPane(size.height() - bars);
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void CMainFrame::AddPaneShortcuts() {
    // Escape stops a run like Cancel; enabled only while a run is under way, so that otherwise the key
    // reaches the focused widget as before.
    m_pEscapeCancel = new QAction(this);
    m_pEscapeCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_pEscapeCancel->setShortcutContext(Qt::WindowShortcut);
    m_pEscapeCancel->setEnabled(false);
    connect(m_pEscapeCancel, &QAction::triggered, this, [this] { OnCancelListing(); });
    addAction(m_pEscapeCancel);
    // Nothing reports the end of a given-up run: while one goes on, the commands are checked again.
    m_pGivenUpWatch = new QTimer(this);
    m_pGivenUpWatch->setInterval(250);
    connect(m_pGivenUpWatch, &QTimer::timeout, this, [this] { UpdateCommands(); });
    for (const bool forward : {true, false}) {
        auto* pane = new QAction(this);
        pane->setShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6));
        connect(pane, &QAction::triggered, this, [this, forward] { FocusNextPane(forward); });
        addAction(pane);
    }
}

void CMainFrame::OnOptionChanged(int id) {
    // Controls that feed a rule (the output type among them) may call for another preview view.
    if (id == kRuleInputChanged)
        SetOutputViewFromOptions();
    m_doc.OnOptionChanged(id);
    if (id == IDC_TOOL_TIPS)
        ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
    else if (id == IDC_FOLDER_ICONS)
        OnRefreshDirectories(true);
    else if (id == IDC_BROWSER_PREVIEW)
        SetOutputViewFromOptions();
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    m_doc.SetNotifyTarget(nullptr);
    m_doc.SetRunStarted(nullptr);
    m_doc.SetTitleChanged(nullptr);
    m_doc.SetUpdateAllViews(nullptr);
    // The panes and menus send the window events as they go, which event() hands to the run progress:
    // it goes last, and reset() clears the pointer before the object is destroyed.
    m_pLanguage.reset();
    m_pPanes.reset();
    m_pMenus.reset();
    m_pRunProgress.reset();
}

QAction* CMainFrame::Action(int id) const {
    return m_pMenus->Action(id);
}

void CMainFrame::UpdateCommands() {
    const bool idle = !m_bRunning;
    const bool database = m_doc.m_config.m_state.OutputType() == OUTPUT_DATABASE;
    for (const auto& [id, action] : m_pMenus->Actions()) {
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
    m_pEscapeCancel->setEnabled(m_bRunning);
    for (const CAmQuickMenu::Kind* kind : {&CAmQuickMenu::Configurations(), &CAmQuickMenu::Styles()}) {
        if (QMenu* quick = CAmQuickMenu::Find(m_pMenus->FileMenu(), *kind))
            quick->menuAction()->setEnabled(idle);
    }
    // A language replaces texts that a run reads, a given-up one too.
    const bool givenUpRun = GivenUpRunAlive();
    if (QMenu* languages = m_pLanguage ? m_pLanguage->Menu() : nullptr)
        languages->menuAction()->setEnabled(idle && !givenUpRun);
    if (givenUpRun && m_pGivenUpWatch && !m_pGivenUpWatch->isActive())
        m_pGivenUpWatch->start();
    else if (!givenUpRun && m_pGivenUpWatch)
        m_pGivenUpWatch->stop();
}

bool CMainFrame::GivenUpRunAlive() const {
    return m_doc.Controller().RunningAbandonedWorkers() > 0;
}

void CMainFrame::UpdateTitle(const QString& documentTitle) {
    setWindowTitle(documentTitle.isEmpty() ? kFrameTitle
                                           : documentTitle + QStringLiteral(" - ") + kFrameTitle);
}

void CMainFrame::SetBusy() {
    m_bRunning = true;
    // A run has collected the options: the preview pane follows the output type.
    SetOutputViewFromOptions();
    m_pRunProgress->ShowBusy();
    UpdateCommands();
}

void CMainFrame::ResetProgress() {
    m_bRunning = false;
    m_pRunProgress->Reset();
    UpdateCommands();
}

QString CMainFrame::PreviewText() const {
    return m_pView->Text();
}

void CMainFrame::SetOutputView(int outputType, bool browserPreview) {
    const int kind =
        static_cast<int>(OutputViewFactory::KindFor(outputType, browserPreview, m_bCommandLineRun));
    if (kind == m_nViewKind)
        return;
    CAmOutputView* view =
        OutputViewFactory::Make(static_cast<CAmOutputView::Kind>(kind), *m_pPrinter, nullptr);
    m_pPanes->SetPreview(view->Widget());
    m_pView = view;
    m_nViewKind = kind;
    m_pLanguage->TranslateControls(view->Widget());
}

void CMainFrame::SetOutputViewFromOptions() {
    const CAmOptionState& state = m_doc.m_config.m_state;
    SetOutputView(state.OutputType(), state.Int(IDC_BROWSER_PREVIEW) != 0);
}

void CMainFrame::ShowListing(int hint, const QString& path) {
    m_pView->OnUpdate(hint, path);
}

void CMainFrame::OnListingDone(int mode, int result, const QString& outputPath) {
    if (result == LISTING_STOPPED) {
        m_doc.EndMailRun(false);
        m_doc.EndSave(false);
        ResetProgress();
        return;
    }
    if (result == LISTING_FAILED) {
        m_doc.EndMailRun(false);
        m_doc.EndSave(false);
        ResetProgress();
        AmMessageBox(Globals().Text(IDS_LISTING_INCOMPLETE), MessageIcon::Error);
        return;
    }
    switch (mode) {
    case RUN_SAVE: {
        // A staged listing takes its place only now; what is opened is that place.
        const QString saved = m_doc.IsSavePending() ? m_doc.EndSave(true) : outputPath;
        if (m_doc.m_config.m_bOpenAfterCreation && !saved.isEmpty())
            OpenWithDesktop(saved, this);
        if (m_bCommandLineRun) {
            close();
            return;
        }
        if (m_doc.m_config.m_state.OutputType() == OUTPUT_DATABASE)
            ShowListing(HINT_AM_SHOW_LISTING, outputPath);
        break;
    }
    case RUN_PREVIEW:
        ShowListing(HINT_AM_SHOW_LISTING, outputPath);
        break;
    case RUN_MAIL:
        CloseProgressDialog();
        m_doc.EndMailRun(true);
        SendListingMail(outputPath);
        break;
    case RUN_PRINT:
    case RUN_PRINT_PREVIEW: {
        // The run is over before the modal print or preview dialog opens.
        CloseProgressDialog();
        ResetProgress();
        ShowListing(mode == RUN_PRINT ? HINT_AM_PRINT_LISTING : HINT_AM_PREVIEW_LISTING, outputPath);
        return;
    }
    default:
        break;
    }
    ResetProgress();
}

bool CMainFrame::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == ListingEventType(WM_AM_LISTING_DONE)) {
        const auto* done = static_cast<CAmListingDoneEvent*>(event);
        if (!m_bRunning)
            return true; // the end of a run already handled
        OnListingDone(done->RunMode(), done->Result(), done->OutputPath());
        return true;
    }
    // The window gets events before the run progress is made (its icon is set first).
    if (m_pRunProgress && m_pRunProgress->HandleEvent(event))
        return true;
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_cancel)
        m_cancel();
    m_doc.StopListingThread();
    // The placement and the splitters go into the configuration: show command (1 normal, 3 maximised),
    // minimised and maximised positions, normal rectangle.
    StorePlacement();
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
        m_pPanes->TreeView()->SaveRememberedSelection();
    event->accept();
}

void CMainFrame::StorePlacement() {
    const QRect r = normalGeometry();
    m_doc.m_config.m_strWindow = QStringLiteral("%1|-1|-1|-1|-1|%2|%3|%4|%5")
                                     .arg(isMaximized() ? 3 : 1)
                                     .arg(r.left())
                                     .arg(r.top())
                                     .arg(r.right() + 1)
                                     .arg(r.bottom() + 1);
    m_doc.m_config.m_strSplitters = SplittersText();
}

bool CMainFrame::RestorePlacement(const QString& text) {
    const QStringList parts = text.split(u'|');
    if (text.isEmpty())
        return false;
    const auto number = [&parts](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    const QRect normal(QPoint(number(5), number(6)), QPoint(number(7) - 1, number(8) - 1));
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

void CMainFrame::ShowPlaced() {
    if (RestorePlacement(m_doc.m_config.m_strWindow)) {
        showMaximized();
    } else {
        show();
        // A first start is placed again for the pages as shown, in the language loaded meanwhile: a
        // translation may need larger pages than the English the window was made with.
        if (m_doc.m_config.m_strWindow.isEmpty())
            PlaceWindow();
    }
    // The splitters are placed once the window has its size.
    if (!m_doc.m_config.m_strSplitters.isEmpty())
        RestoreSplitters(m_doc.m_config.m_strSplitters);
}

void CMainFrame::FocusNextPane(bool forward) {
    m_pPanes->FocusNextPane(focusWidget(), forward);
}

void CMainFrame::RestoreSplitters(const QString& text) {
    m_pPanes->RestoreSplitters(text);
}

QString CMainFrame::SplittersText() const {
    return m_pPanes->SplittersText();
}

void CMainFrame::CloseProgressDialog() {
    m_pRunProgress->CloseDialog();
}

bool CMainFrame::LoadLanguage(const QString& name, bool required) {
    if (GivenUpRunAlive()) {
        AmMessageBox(Globals().Text(IDS_LANGUAGE_WAITS_FOR_GIVEN_UP_RUN), MessageIcon::Information);
        return false;
    }
    if (!m_pLanguage->LoadLanguage(name, required))
        return false;
    m_doc.m_config.m_strLanguage = name;
    ApplyControlToolTips(this, m_doc.m_options.m_bToolTips != 0);
    return true;
}

void CMainFrame::SetUpdateCheckAvailable(bool available) {
    m_bUpdateCheckAvailable = available;
    UpdateCommands();
}

const std::map<int, QAction*>& CMainFrame::Actions() const {
    return m_pMenus->Actions();
}

QMenu* CMainFrame::FileMenu() const {
    return m_pMenus->FileMenu();
}

QProgressBar* CMainFrame::ProgressBar() const {
    return m_pRunProgress->Bar();
}

QProgressDialog* CMainFrame::ProgressDialog() const {
    return m_pRunProgress->Dialog();
}

CAmTreeView* CMainFrame::TreeView() const {
    return m_pPanes->TreeView();
}

CAmOptionsPane* CMainFrame::OptionsPane() const {
    return m_pPanes->OptionsPane();
}
