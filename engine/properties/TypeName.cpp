/*
 * Turns a path into the text of the type column by looking only at its name: Qt's MIME database is
 * matched by extension, and the settings supply the folder, unknown-extension and generic file
 * texts when the database has no description.
 */
#include "engine/properties/TypeName.h"

#include "engine/state/RunSettings.h"

#include <QMimeDatabase>

QString GetTypeName(const CAmRunSettings& settings, const QString& path, bool isFolder, bool diskAccess) {
    QString name = path;
    if (diskAccess) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // A path with no slash leaves the name empty, so the lookup fails and the settings'
        // generic texts are used.
        name = slash < 0 ? QString() : path.mid(slash + 1);
    }
    const QMimeDatabase mimes;
    const QMimeType type = isFolder ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                                    : mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    if (isFolder)
        return settings.m_strFolderTypeName;
    // Takes the text after the last dot; for "a.tar.gz" that is "gz", which fills the pattern's
    // "%s" as "GZ".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    if (!ext.isEmpty() && !settings.m_strFileTypePattern.isEmpty()) {
        QString text = settings.m_strFileTypePattern;
        return text.replace(QLatin1String("%s"), ext.toUpper());
    }
    return settings.m_strFileTypeName;
}
