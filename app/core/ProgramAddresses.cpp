/*
 * Reads the support and web addresses from the program ini. Web pages and the support mailbox are
 * kept only when they pass the WebPage and Mailbox checks.
 */
#include "app/core/ProgramAddresses.h"

#include "app/core/SettingsStore.h"

#include <QUrl>

QString CAmProgramAddresses::WebPage(const QString& value) {
    const QString text = value.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QString();
    // The trimmed text is returned as written, not in the parsed URL's form; an ftp address, or
    // one without a host, gives empty.
    return text;
}

QString CAmProgramAddresses::Mailbox(const QString& value) {
    const QString text = value.trimmed();
    const qsizetype at = text.indexOf(u'@');
    // Requires exactly one "@" with text on both sides; a leading "-" is refused so that the
    // mailbox cannot be taken for an option.
    if (at <= 0 || at != text.lastIndexOf(u'@') || at + 1 == text.size() || text.startsWith(u'-'))
        return QString();
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>' || c == u',')
            return QString();
    }
    return text;
}

void CAmProgramAddresses::Read(const CAmSettingsStore& ini) {
    m_strHomePage = WebPage(ini.GetStringSetting(QStringLiteral("HomePage")));
    m_strForumPage = WebPage(ini.GetStringSetting(QStringLiteral("ForumPage")));
    m_strSupportAddress = Mailbox(ini.GetStringSetting(QStringLiteral("SupportAddress")));
    m_strTranslatorPage = WebPage(ini.GetStringSetting(QStringLiteral("TranslatorPage")));
    // These two values are stored without any check.
    m_strUpdateCheckAddress = ini.GetStringSetting(QStringLiteral("UpdateCheckAddress"));
    m_strDownloadPage = ini.GetStringSetting(QStringLiteral("DownloadPage"));
}
