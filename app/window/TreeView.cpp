#include "app/window/TreeView.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/MessageBox.h"
#include "app/core/ProgramFolders.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/RunController.h"
#include "model/FileFilter.h"
#include "model/Globals.h"
#include "options/model/OptionIds.h"
#include "options/model/SelectionFile.h"
#include "options/tree/DirsTree.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Time a folder may take to list its subfolders before its expansion gives up.
constexpr int kListFolderTimeoutMs = 3000;

// Shows a selection-file dialog; the chosen path, empty when cancelled.
QString AskSelectionFile(QWidget* owner, bool save) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("ams"));
    dialog.setNameFilter(QtFileFilter(Globals().Text(5003)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

// The view as the threads of its fills see it: null once the view is gone. A thread posts to the view only
// while holding the lock, so that the view cannot go away in between.
struct CAmTreeView::Liveness {
    std::mutex mutex;
    CAmTreeView* view = nullptr;

    template <typename F> void Post(F&& call) {
        std::lock_guard<std::mutex> lock(mutex);
        if (view)
            QMetaObject::invokeMethod(view, std::forward<F>(call), Qt::QueuedConnection);
    }
};

CAmTreeView::CAmTreeView(CAmbrelonDoc& doc, bool commandLineRun, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_bCommandLineRun(commandLineRun),
      m_pLiveness(std::make_shared<Liveness>()) {
    m_pLiveness->view = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 1);
    m_pWithSubdirs = new QCheckBox(QStringLiteral("Select &with subdirectories"), this);
    m_pWithSubdirs->setProperty("amId", IDC_WITH_SUBDIRS);
    m_pWithSubdirs->setObjectName(QStringLiteral("c1208"));
    m_pWithSubdirs->setStatusTip(Globals().Text(IDC_WITH_SUBDIRS));
    layout->addWidget(m_pWithSubdirs);
    m_pTree = new CAmDirsTree(this);
    m_pTree->setProperty("amId", IDC_FOLDER_TREE);
    layout->addWidget(m_pTree, 1);
    LoadOptions();
    // The box's state belongs to the configuration: a click changes it, and the configuration no longer
    // matches its file. The listing does not depend on it, so no preview run is started.
    connect(m_pWithSubdirs, &QCheckBox::clicked, this, [this](bool on) {
        m_pTree->SetWithSubdirectories(on);
        m_doc.m_config.m_state.SetInt(IDC_WITH_SUBDIRS, on ? 1 : 0);
        m_doc.SetModifiedFlag(true);
    });
    if (m_bCommandLineRun)
        return; // the selection comes from the command line's file; the tree stays empty
    m_pTree->Model()->SetFolderLister(
        CAmTreeReader::MakeFolderLister(kListFolderTimeoutMs, [this] { return FolderOptions(); }));
    m_pTree->SetOptionChanged([this] { m_doc.OnOptionChanged(0); });
    auto* reader = new CAmTreeReader(m_pTree->Model(), this);
    reader->WatchMounts();
    StartFirstFill();
}

CAmTreeView::~CAmTreeView() {
    std::lock_guard<std::mutex> lock(m_pLiveness->mutex);
    m_pLiveness->view = nullptr;
}

CAmTreeReader::FolderOptions CAmTreeView::FolderOptions() const {
    const CAmOptionState& state = m_doc.m_config.m_state;
    CAmTreeReader::FolderOptions options;
    options.archivesAsDirs = state.Int(IDC_ARCHIVES_AS_DIRS) != 0;
    options.linksAsDirs = state.Int(IDC_LINKS_AS_DIRS) != 0;
    options.numericSort = state.Int(IDC_NUMERIC_SORT) != 0;
    return options;
}

const SelectionMap& CAmTreeView::Selection() const {
    return m_pTree->Model()->Selection();
}

void CAmTreeView::LoadOptions() {
    const bool on = m_doc.m_config.m_state.Int(IDC_WITH_SUBDIRS) == 1;
    m_pWithSubdirs->setChecked(on);
    m_pTree->SetWithSubdirectories(on);
}

void CAmTreeView::OnUpdate(int hint) {
    if (hint == HINT_AM_COLLECT_OPTIONS)
        m_pTree->Model()->CopySelection(m_doc.Controller().Engine().m_settings.m_selection);
}

void CAmTreeView::StartFirstFill() {
    // The mount table is read on a thread of its own; the tree takes the result on this thread.
    std::shared_ptr<Liveness> liveness = m_pLiveness;
    const int generation = m_nGeneration;
    CAmTreeReader::ReadTopLevelAsync([liveness, generation](const QList<CAmTreeReader::TopLevel>& entries) {
        if (liveness->view)
            liveness->view->OnFirstFill(entries, generation);
    });
}

bool CAmTreeView::RememberSelection() const {
    return m_doc.m_options.m_bRememberSelection != 0;
}

void CAmTreeView::OnFirstFill(const QList<CAmTreeReader::TopLevel>& entries, int generation) {
    CAmTreeReader::Apply(*m_pTree->Model(), entries);
    const QString file = DefaultSelectionFile();
    // A selection file loaded before the fill arrived takes the place of the remembered one.
    if (!RememberSelection() || file.isEmpty() || generation != m_nGeneration) {
        m_bFirstFillDone = true;
        return;
    }
    // The remembered selection is read (and its paths checked) on a thread of its own, so that a dead mount
    // in it never holds the window; it is applied here.
    std::shared_ptr<Liveness> liveness = m_pLiveness;
    auto load = [liveness, file, generation] {
        SelectionMap selection;
        SelectionFile::Load(file, selection);
        liveness->Post([liveness, generation, selection] {
            if (liveness->view)
                liveness->view->OnRememberedSelection(generation, selection);
        });
    };
    try {
        std::thread(load).detach();
    } catch (const std::system_error&) {
        SelectionMap selection;
        SelectionFile::Load(file, selection);
        OnRememberedSelection(generation, selection);
    }
}

void CAmTreeView::OnRememberedSelection(int generation, const SelectionMap& selection) {
    // A tree read afresh meanwhile (a selection file loaded) keeps what it has.
    if (generation == m_nGeneration)
        m_pTree->Model()->ApplySelection(selection, m_bCommandLineRun);
    m_bFirstFillDone = true;
}

void CAmTreeView::Refill() {
    ++m_nGeneration;
    CAmDirsTreeModel* model = m_pTree->Model();
    model->ClearItems();
    CAmTreeReader::Apply(*model, CAmTreeReader::TopLevelEntries(CAmMountTable::Read(), QDir::homePath(),
                                                                CAmTreeReader::Labels::Current()));
}

bool CAmTreeView::LoadSelectionFile(const QString& path, QString* errorText) {
    SelectionMap selection;
    QStringList problems;
    if (SelectionFile::Load(path, selection, nullptr, nullptr, &problems) ==
        SelectionFile::LoadResult::NotFound) {
        if (errorText)
            *errorText = problems.join(u' ');
        return false;
    }
    m_pTree->Model()->ApplySelection(selection, m_bCommandLineRun);
    return true;
}

bool CAmTreeView::SaveSelectionFile(const QString& path, QString* errorText) {
    SelectionMap selection;
    m_pTree->Model()->CopySelection(selection);
    return SelectionFile::Save(path, selection, errorText);
}

bool CAmTreeView::LoadSelection(const QString& path) {
    // The file replaces whatever was ticked: the tree starts afresh, every item unselected.
    if (!m_bCommandLineRun)
        Refill();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString why;
    const bool loaded = LoadSelectionFile(path, &why);
    QGuiApplication::restoreOverrideCursor();
    if (!loaded)
        AmMessageBox(Globals().Text(IDS_SELECTION_UNREADABLE).arg(ShowUndecodableBytes(path)) +
                         (why.isEmpty() ? QString() : QStringLiteral(" ") + why),
                     MessageIcon::Error);
    return loaded;
}

bool CAmTreeView::SaveSelection(const QString& path) {
    QString error;
    if (SaveSelectionFile(path, &error))
        return true;
    AmMessageBox(Globals().Text(IDS_SELECTION_SAVE_FAILED).arg(ShowUndecodableBytes(path), error),
                 MessageIcon::Error);
    return false;
}

void CAmTreeView::OnLoadSelection() {
    const QString path = AskSelectionFile(this, false);
    if (!path.isEmpty())
        LoadSelection(path);
}

void CAmTreeView::OnSaveSelection() {
    const QString path = AskSelectionFile(this, true);
    if (!path.isEmpty())
        SaveSelection(path);
}

QString CAmTreeView::DefaultSelectionFile() const {
    return ProgramFolders::GetDefaultSelectionFile(m_doc.m_config.m_bPortable,
                                                   m_doc.m_config.m_strProgramFolder);
}

void CAmTreeView::SaveRememberedSelection() {
    if (m_bCommandLineRun || !RememberSelection())
        return;
    const QString file = DefaultSelectionFile();
    QString error = Globals().Text(IDS_NO_PROGRAM_DATA_FOLDER);
    if (file.isEmpty() ||
        !ProgramFolders::MakeAppDataFolderFor(file, m_doc.m_config.m_bPortable,
                                              m_doc.m_config.m_strProgramFolder) ||
        !SaveSelectionFile(file, &error))
        AmMessageBox(Globals().Text(IDS_SELECTION_REMEMBER_FAILED).arg(error), MessageIcon::Error);
}
