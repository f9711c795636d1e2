#pragma once

#include <QString>

class CAmSettingsStore;

// The addresses the program folder's ini gives: the web pages the Help menu, the about box and the HTML
// listings link to, the support mailbox and the update check's addresses. A key that is missing, or
// whose value is no web page (no mailbox), leaves its address empty, and what needs it is not offered.
class CAmProgramAddresses {
public:
    void Read(const CAmSettingsStore& ini);

    // An http or https address with a host; empty for anything else.
    static QString WebPage(const QString& value);
    // A mailbox "name@host" without blanks or control characters that cannot be read as an option;
    // empty for anything else.
    static QString Mailbox(const QString& value);

    QString m_strHomePage;           // "HomePage"
    QString m_strForumPage;          // "ForumPage"
    QString m_strSupportAddress;     // "SupportAddress"
    QString m_strTranslatorPage;     // "TranslatorPage": the translation's credit line names it
    QString m_strUpdateCheckAddress; // "UpdateCheckAddress", checked by the update check itself
    QString m_strDownloadPage;       // "DownloadPage"
};
