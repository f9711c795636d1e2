#include "engine/run/ListingEngine.h"

#include <QMimeDatabase>

CAmListingEngine::CAmListingEngine() {
    InitExtensionTable(m_extensionTable);
    m_options.m_chThousandSep = QChar(u' ');
    m_options.m_chDecimalSep = QChar(u'.');

    // Type names of the desktop's shared MIME database, in the system's language.
    m_strFolderTypeName = QStringLiteral("File folder");
    m_strFileTypeName = QStringLiteral("File");
    m_strFileTypePattern = QStringLiteral("%s File");
    const QString folder = QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
    if (!folder.isEmpty() && folder.compare(m_strFolderTypeName, Qt::CaseInsensitive) != 0)
        m_strFolderTypeName = folder;
}

CAmListingEngine::~CAmListingEngine() = default;

EXTENSION_CLASS CAmListingEngine::GetExtensionClass(const QString& name) const {
    return ::GetExtensionClass(m_extensionTable, name);
}
