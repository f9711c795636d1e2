#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

// Picks an ODBC data source or driver, connects to it without prompting and yields the connection string
// the driver completed. The connection runs on a thread of its own under a login time-out, so a driver
// that does not answer never freezes the window; a failure is reported and the dialog stays open.
class CAmDataSourceDialog : public QDialog {
public:
    using Report = std::function<void(const QString& message)>;

    explicit CAmDataSourceDialog(QWidget* parent = nullptr);
    ~CAmDataSourceDialog() override;

    // The completed connection string once the dialog was accepted.
    QString ConnectionString() const { return m_result; }
    // The string the current choice makes, before the driver completes it.
    QString ChosenString() const;

    // Tests choose shorter time-outs and collect the messages instead of message boxes.
    void SetLoginTimeout(int seconds) { m_loginTimeout = seconds; }
    void SetReport(Report report) { m_report = std::move(report); }
    bool IsConnecting() const;

    // Widgets, named for tests as well: the lists, the further keywords and the Connect button.
    QListWidget* SourcesList() const { return m_sources; }
    QListWidget* DriversList() const { return m_drivers; }
    QLineEdit* KeywordsEdit() const { return m_keywords; }
    QPushButton* ConnectButton() const;

    void accept() override;
    void reject() override;

private:
    struct Job;
    void Fill();
    void Finish();
    void SetBusy(bool busy);

    QListWidget* m_sources = nullptr;
    QListWidget* m_drivers = nullptr;
    QLineEdit* m_keywords = nullptr;
    QLabel* m_status = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QTimer* m_poll = nullptr;
    std::shared_ptr<Job> m_job;
    QString m_result;
    QString m_idleText; // what the status line says while no connection runs
    int m_loginTimeout = 15;
    Report m_report;
};
