#include "engine/state/RunSettings.h"

CAmRunSettings::CAmRunSettings() {
    InitExtensionTable(m_extensionTable);
    m_options.m_chThousandSep = QChar(u' ');
    m_options.m_chDecimalSep = QChar(u'.');

    // Type names for entries the shared MIME database names nothing for (GetTypeName asks it first).
    m_strFolderTypeName = QStringLiteral("File folder");
    m_strFileTypeName = QStringLiteral("File");
    m_strFileTypePattern = QStringLiteral("%s File");
}

EXTENSION_CLASS CAmRunSettings::GetExtensionClass(const QString& name) const {
    return ::GetExtensionClass(m_extensionTable, name);
}
