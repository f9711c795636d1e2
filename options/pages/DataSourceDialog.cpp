/*
 * Fills two lists from the ODBC catalog and composes a connection string from the selected item
 * plus the typed keywords. accept tries that string on a detached thread, and SetBusy starts a 50
 * ms timer. On each tick Finish looks at the shared Job, then either accepts with the completed
 * string or reports the failure and returns the dialog to idle. Resetting m_job in SetBusy(false)
 * is how a finished or abandoned attempt is forgotten; the thread holds its own share of the Job
 * until it ends.
 */
#include "options/pages/DataSourceDialog.h"

#include "model/Globals.h"

#include "writers/odbc/DataSourceCatalog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

// One connection attempt, shared with its thread: a dialog closed meanwhile just drops its share.
struct CAmDataSourceDialog::Job {
    // The thread stores true with release order after writing attempt, and Finish loads it with
    // acquire order before copying attempt, so the copy sees the whole result.
    std::atomic<bool> done{false};
    CAmDataSourceCatalog::Attempt attempt; // written before done is set
};

namespace {

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

CAmDataSourceDialog::CAmDataSourceDialog(QWidget* parent)
    : QDialog(parent), m_report([this](const QString& message) {
          QMessageBox::warning(this, QStringLiteral("Ambrelon"), message);
      }) {
    setWindowTitle(Globals().Text(IDS_DSN_TITLE));
    m_sources = new QListWidget(this);
    m_sources->setObjectName(QStringLiteral("dataSources"));
    m_drivers = new QListWidget(this);
    m_drivers->setObjectName(QStringLiteral("drivers"));
    m_keywords = new QLineEdit(this);
    m_keywords->setObjectName(QStringLiteral("keywords"));
    m_keywords->setPlaceholderText(QStringLiteral("Database=/path/to/file.db;UID=name;PWD=password"));
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ConnectButton()->setText(Globals().Text(IDS_DSN_CONNECT));
    m_poll = new QTimer(this);
    m_poll->setInterval(50);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuddyLabel(Globals().Text(IDS_DSN_SOURCES), m_sources, this));
    layout->addWidget(m_sources, 1);
    layout->addWidget(BuddyLabel(Globals().Text(IDS_DSN_DRIVERS), m_drivers, this));
    layout->addWidget(m_drivers, 1);
    layout->addWidget(BuddyLabel(Globals().Text(IDS_DSN_KEYWORDS), m_keywords, this));
    layout->addWidget(m_keywords);
    layout->addWidget(m_status);
    layout->addWidget(m_buttons);

    // One choice at a time: a data source or a driver.
    connect(m_sources, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_sources->selectedItems().isEmpty())
            m_drivers->clearSelection();
    });
    connect(m_drivers, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_drivers->selectedItems().isEmpty())
            m_sources->clearSelection();
    });
    // A double-click on either list starts a connection, just as the Connect button does.
    connect(m_sources, &QListWidget::itemDoubleClicked, this, &CAmDataSourceDialog::accept);
    connect(m_drivers, &QListWidget::itemDoubleClicked, this, &CAmDataSourceDialog::accept);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CAmDataSourceDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CAmDataSourceDialog::reject);
    connect(m_poll, &QTimer::timeout, this, &CAmDataSourceDialog::Finish);
    Fill();
    resize(460, 420);
}

CAmDataSourceDialog::~CAmDataSourceDialog() {
    // If an attempt is still running, this restores the override cursor and drops the dialog's
    // share of the Job, while the thread keeps its own.
    SetBusy(false);
}

QPushButton* CAmDataSourceDialog::ConnectButton() const {
    return m_buttons->button(QDialogButtonBox::Ok);
}

void CAmDataSourceDialog::Fill() {
    for (const OdbcDataSource& source : CAmDataSourceCatalog::DataSources()) {
        auto* item = new QListWidgetItem(source.description.isEmpty()
                                             ? source.name
                                             : source.name + QStringLiteral(" (") + source.description + u')',
                                         m_sources);
        item->setData(Qt::UserRole, source.name);
        item->setToolTip(Globals().Text(source.system ? IDS_DSN_SYSTEM : IDS_DSN_USER));
    }
    for (const QString& driver : CAmDataSourceCatalog::Drivers()) {
        auto* item = new QListWidgetItem(driver, m_drivers);
        item->setData(Qt::UserRole, driver);
    }
    // With no data sources defined, the idle status line says so; otherwise the idle text stays
    // empty.
    if (m_sources->count() == 0)
        m_idleText = Globals().Text(IDS_DSN_NONE_DEFINED);
    m_status->setText(m_idleText);
}

QString CAmDataSourceDialog::ChosenString() const {
    const QString more = m_keywords->text();
    // A selected data source takes precedence over a selected driver, and the constructor's
    // selection handlers keep at most one list selected. With neither selected, only the keywords
    // go to Compose.
    if (const QList<QListWidgetItem*> s = m_sources->selectedItems(); !s.isEmpty())
        return CAmDataSourceCatalog::Compose(QStringLiteral("DSN"), s.first()->data(Qt::UserRole).toString(),
                                             more);
    if (const QList<QListWidgetItem*> d = m_drivers->selectedItems(); !d.isEmpty())
        return CAmDataSourceCatalog::Compose(QStringLiteral("DRIVER"),
                                             d.first()->data(Qt::UserRole).toString(), more);
    return CAmDataSourceCatalog::Compose(QString(), QString(), more);
}

bool CAmDataSourceDialog::IsConnecting() const {
    return m_job != nullptr;
}

void CAmDataSourceDialog::accept() {
    // An accept while an attempt is under way is ignored, so one dialog never waits on two jobs.
    if (m_job)
        return;
    const QString chosen = ChosenString();
    if (chosen.isEmpty()) {
        m_report(Globals().Text(IDS_DSN_CHOOSE));
        return;
    }
    m_job = std::make_shared<Job>();
    // The thread captures its own copy of the shared pointer, the string and the timeout, so it
    // never touches the dialog. It writes attempt before it sets done.
    std::thread([job = m_job, chosen, timeout = m_loginTimeout] {
        job->attempt = CAmDataSourceCatalog::TryConnect(chosen, timeout);
        job->done.store(true, std::memory_order_release);
    }).detach();
    SetBusy(true);
}

void CAmDataSourceDialog::reject() {
    // A connection under way is left to end on its own; its answer is dropped.
    SetBusy(false);
    QDialog::reject();
}

void CAmDataSourceDialog::Finish() {
    // Ticks before the thread finishes do nothing, and the timer keeps running.
    if (!m_job || !m_job->done.load(std::memory_order_acquire))
        return;
    // The attempt is copied before SetBusy(false) resets m_job, which may free the Job.
    const CAmDataSourceCatalog::Attempt attempt = m_job->attempt;
    SetBusy(false);
    if (attempt.connected) {
        m_result = attempt.connectionString;
        QDialog::accept();
        return;
    }
    // On failure the dialog stays open, and SetBusy(false) has already enabled its controls again
    // for another try.
    m_report(CAmDataSourceCatalog::FailureText(attempt));
}

void CAmDataSourceDialog::SetBusy(bool busy) {
    if (!busy) {
        // The cursor is pushed only when the timer starts, so it is restored only while the timer
        // runs. A repeated SetBusy(false), as from reject and then the destructor, pops nothing
        // more.
        if (m_poll->isActive())
            QApplication::restoreOverrideCursor();
        m_poll->stop();
        m_job.reset();
        m_status->setText(m_idleText);
    } else if (!m_poll->isActive()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_poll->start();
        m_status->setText(Globals().Text(IDS_DSN_CONNECTING));
    }
    // The choice and the Connect button stay disabled while an attempt runs, so the string being
    // tried cannot change underneath it.
    m_sources->setEnabled(!busy);
    m_drivers->setEnabled(!busy);
    m_keywords->setEnabled(!busy);
    ConnectButton()->setEnabled(!busy);
}
