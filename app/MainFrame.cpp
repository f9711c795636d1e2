#include "app/MainFrame.h"

#include "app/AmbrelonDoc.h"
#include "app/MessageBox.h"
#include "app/TreeView.h"
#include "engine/Globals.h"
#include "engine/ListingEngine.h"
#include "engine/ListingMessages.h"
#include "engine/RunController.h"
#include "engine/RunMode.h"
#include "options/SelectionFile.h"
#include "platform/UnicodeTextFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

namespace {

const QString kFrameTitle = QStringLiteral("Ambrelon v" AM_VERSION);

QWidget* Placeholder(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

} // namespace

CMainFrame::CMainFrame(CAmbrelonDoc& doc, bool commandLineRun)
    : m_doc(doc), m_bCommandLineRun(commandLineRun) {
    resize(986, 600);
    setMinimumSize(790, 570);

    // Menus and commands.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    AddCommand(file, ID_FILE_SAVE_AS, QStringLiteral("&Save listing..."),
               QKeySequence(QStringLiteral("Ctrl+S")));
    file->addSeparator();
    AddCommand(file, ID_LOAD_SELECTION, QStringLiteral("Load directories selection"));
    AddCommand(file, ID_SAVE_SELECTION, QStringLiteral("Save directories selection"));
    file->addSeparator();
    AddCommand(file, ID_CANCEL_LISTING, QStringLiteral("&Cancel"));
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, QStringLiteral("E&xit"));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    AddCommand(edit, ID_COPY_LISTING, QStringLiteral("&Copy listing"),
               QKeySequence(QStringLiteral("Ctrl+C")));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    AddCommand(view, ID_REFRESH_LISTING, QStringLiteral("Refresh listing"), QKeySequence(Qt::Key_F5));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("&About Ambrelon..."));

    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setMovable(false);
    bar->addAction(Action(ID_FILE_SAVE_AS));
    bar->addSeparator();
    bar->addAction(Action(ID_COPY_LISTING));
    bar->addSeparator();
    bar->addAction(Action(ID_REFRESH_LISTING));
    bar->addAction(Action(ID_CANCEL_LISTING));
    bar->addSeparator();
    bar->addAction(Action(ID_APP_EXIT));

    connect(Action(ID_FILE_SAVE_AS), &QAction::triggered, this, [this] {
        const int type = m_doc.m_config.m_state.OutputType();
        if (type == OUTPUT_DATABASE) {
            OnSaveListing(QString());
            return;
        }
        const QString path =
            QFileDialog::getSaveFileName(this, QString(), ProposedListingName(m_pTreeView->Selection(), type),
                                         QStringLiteral("*") + GetOutputExtension(type));
        if (!path.isEmpty())
            OnSaveListing(path);
    });
    connect(Action(ID_CANCEL_LISTING), &QAction::triggered, this, [this] { OnCancelListing(); });
    connect(Action(ID_LOAD_SELECTION), &QAction::triggered, this, [this] { m_pTreeView->OnLoadSelection(); });
    connect(Action(ID_SAVE_SELECTION), &QAction::triggered, this, [this] { m_pTreeView->OnSaveSelection(); });
    connect(Action(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    connect(Action(ID_COPY_LISTING), &QAction::triggered, this, [this] {
        if (m_pPreview->currentWidget() == m_pTextView)
            m_pTextView->copy();
        else
            m_pHtmlView->copy();
    });
    connect(Action(ID_REFRESH_LISTING), &QAction::triggered, this, [this] { OnRefreshListing(); });
    connect(Action(ID_APP_ABOUT), &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("About Ambrelon"),
                           QStringLiteral("Ambrelon v2\nVersion " AM_VERSION));
    });

    // Folder pane | (options pane / preview).
    m_pOuter = new QSplitter(Qt::Horizontal, this);
    m_pTreeView = new CAmTreeView(m_doc, commandLineRun, m_pOuter);
    if (!commandLineRun)
        m_doc.SetUpdateAllViews([this](int hint) { m_pTreeView->OnUpdate(hint); });
    m_pInner = new QSplitter(Qt::Vertical, m_pOuter);
    m_pInner->addWidget(Placeholder(QStringLiteral("Options"), m_pInner));
    m_pPreview = new QStackedWidget(m_pInner);
    m_pTextView = new QPlainTextEdit(m_pPreview);
    m_pTextView->setReadOnly(true);
    m_pTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_pTextView->setFont(mono);
    m_pHtmlView = new QTextBrowser(m_pPreview);
    m_pHtmlView->setOpenLinks(false);
    m_pPreview->addWidget(m_pTextView);
    m_pPreview->addWidget(m_pHtmlView);
    m_pInner->addWidget(m_pPreview);
    m_pOuter->addWidget(m_pTreeView);
    m_pOuter->addWidget(m_pInner);
    m_pOuter->setSizes({200, 786});
    m_pInner->setSizes({246, 300});
    setCentralWidget(m_pOuter);

    // Status bar: message, progress bar, run-state pane.
    m_pProgress = new QProgressBar(statusBar());
    m_pProgress->setFixedWidth(100);
    m_pProgress->setRange(0, 14);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pStateIcon = new QLabel(statusBar());
    m_pStateIcon->setFixedWidth(20);
    statusBar()->addPermanentWidget(m_pProgress);
    statusBar()->addPermanentWidget(m_pStateIcon);

    m_doc.SetNotifyTarget(this);
    m_doc.SetRunStarted([this] { SetBusy(); });
    m_doc.SetTitleChanged([this](const QString& title) { UpdateTitle(title); });
    UpdateTitle(m_doc.Title());
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    m_doc.SetNotifyTarget(nullptr);
    m_doc.SetRunStarted(nullptr);
    m_doc.SetTitleChanged(nullptr);
    m_doc.SetUpdateAllViews(nullptr);
}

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

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommands() {
    for (int id :
         {ID_FILE_SAVE_AS, ID_LOAD_SELECTION, ID_SAVE_SELECTION, ID_COPY_LISTING, ID_REFRESH_LISTING})
        Action(id)->setEnabled(!m_bRunning);
    Action(ID_CANCEL_LISTING)->setEnabled(m_bRunning);
}

void CMainFrame::UpdateTitle(const QString& documentTitle) {
    setWindowTitle(documentTitle.isEmpty() ? kFrameTitle
                                           : documentTitle + QStringLiteral(" - ") + kFrameTitle);
}

void CMainFrame::SetBusy() {
    m_bRunning = true;
    m_pStateIcon->setText(QStringLiteral("\u25CF"));
    m_pStateIcon->setToolTip(QStringLiteral("Generating listing..."));
    UpdateCommands();
}

void CMainFrame::ResetProgress() {
    m_bRunning = false;
    m_pStateIcon->clear();
    m_pStateIcon->setToolTip(QString());
    m_pProgress->setRange(0, 14);
    m_pProgress->setValue(0);
    if (m_pProgressDialog) {
        m_pProgressDialog->hide();
        m_pProgressDialog->deleteLater();
        m_pProgressDialog = nullptr;
    }
    UpdateCommands();
}

void CMainFrame::OnRefreshListing() {
    if (!m_bRunning)
        m_doc.OnRefreshListing();
}

void CMainFrame::OnCancelListing() {
    m_doc.OnCancelListing();
    // A run stopped before its worker took it up reports nothing: end it here. When the worker did report,
    // its event comes first and this one finds the frame idle.
    if (m_bRunning)
        QCoreApplication::postEvent(this, new CAmListingDoneEvent(RUN_PREVIEW, LISTING_STOPPED, QString()));
}

QString CMainFrame::ProposedListingName(const SelectionMap& selection, int outputType) {
    return SelectionFile::DefaultListingName(selection) + GetOutputExtension(outputType);
}

bool CMainFrame::OnSaveListing(const QString& path) {
    if (m_bRunning)
        return false;
    return m_doc.StartListing(RUN_SAVE, path);
}

QString CMainFrame::PreviewText() const {
    return m_pPreview->currentWidget() == m_pTextView ? m_pTextView->toPlainText()
                                                      : m_pHtmlView->toPlainText();
}

void CMainFrame::ShowListing(const QString& path) {
    QString text;
    ReadUnicodeTextFile(path, text);
    if (path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) {
        m_pHtmlView->setHtml(text);
        m_pPreview->setCurrentWidget(m_pHtmlView);
    } else {
        m_pTextView->setPlainText(text);
        m_pPreview->setCurrentWidget(m_pTextView);
    }
}

void CMainFrame::OnListingDone(int mode, int result, const QString& outputPath) {
    if (result == LISTING_STOPPED) {
        ResetProgress();
        return;
    }
    if (result == LISTING_FAILED) {
        ResetProgress();
        AmMessageBox(QStringLiteral("The listing could not be completed."), MessageIcon::Error);
        return;
    }
    switch (mode) {
    case RUN_SAVE:
        if (m_doc.m_config.m_bOpenAfterCreation && !outputPath.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(outputPath));
        if (m_bCommandLineRun) {
            close();
            return;
        }
        if (m_doc.m_config.m_state.OutputType() == OUTPUT_DATABASE)
            ShowListing(outputPath);
        break;
    case RUN_PREVIEW:
    case RUN_PRINT:
    case RUN_PRINT_PREVIEW:
        ShowListing(outputPath);
        break;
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
    if (type == ListingEventType(WM_AM_PROGRESS)) {
        auto* progress = static_cast<CAmProgressEvent*>(event);
        const CProgressInfo& info = progress->Info();
        if (info.m_nPointsTotal != 0) {
            const bool shift = info.m_nPointsTotal > 2147483647ull;
            m_pProgress->setRange(0,
                                  static_cast<int>(shift ? info.m_nPointsTotal >> 16 : info.m_nPointsTotal));
            m_pProgress->setValue(static_cast<int>(shift ? info.m_nPointsDone >> 16 : info.m_nPointsDone));
        }
        const QString path = info.m_strPath;
        statusBar()->showMessage(path);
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
        if (m_pProgress->maximum() == 0)
            m_pProgress->setRange(0, 14);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_DETERMINATE)) {
        m_pProgress->setRange(0, 100);
        m_pProgress->setValue(0);
        if (m_pProgressDialog)
            m_pProgressDialog->setRange(0, 100);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_RESET)) {
        m_pProgress->setValue(0);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_doc.StopListingThread();
    // The placement and the splitters go into the configuration: show command (1 normal, 3 maximised),
    // minimised and maximised positions, normal rectangle.
    const QRect r = normalGeometry();
    m_doc.m_config.m_strWindow = QStringLiteral("%1|-1|-1|-1|-1|%2|%3|%4|%5")
                                     .arg(isMaximized() ? 3 : 1)
                                     .arg(r.left())
                                     .arg(r.top())
                                     .arg(r.right() + 1)
                                     .arg(r.bottom() + 1);
    m_doc.m_config.m_strSplitters = SplittersText();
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

void CMainFrame::RestoreSplitters(const QString& text) {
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

QString CMainFrame::SplittersText() const {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(m_pOuter->sizes().value(0))
        .arg(m_pOuter->widget(0)->minimumWidth())
        .arg(m_pInner->sizes().value(0))
        .arg(m_pInner->widget(0)->minimumHeight());
}
