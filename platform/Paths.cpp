/*
 * Path helpers that work only on the text of '/'-separated QStrings; none touches the file system,
 * so links and '..' stay as written.
 */
#include "platform/Paths.h"

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    const bool folderEnds = folder.endsWith(QLatin1Char('/'));
    const bool nameStarts = name.startsWith(QLatin1Char('/'));
    QString path;
    path.reserve(folder.size() + name.size() + 1);
    path.append(folder);
    // Exactly one separator joins the parts: "a/" + "/b" and "a" + "b" both give "a/b"; doubled
    // slashes inside a part are left.
    if (folderEnds && nameStarts)
        path.append(QStringView(name).mid(1));
    else if (folderEnds || nameStarts)
        path.append(name);
    else
        path.append(QLatin1Char('/')).append(name);
    return path;
}

QString StripTrailingSeparators(const QString& path) {
    qsizetype n = path.size();
    // n > 1 keeps a lone root: "///" becomes "/", "a//" becomes "a".
    while (n > 1 && path[n - 1] == QLatin1Char('/'))
        --n;
    return path.left(n);
}

QString ParentPath(const QString& path) {
    const QString p = StripTrailingSeparators(path);
    if (p == QLatin1String("/"))
        return QString();
    const qsizetype k = p.lastIndexOf(QLatin1Char('/'));
    if (k < 0)
        return QString();
    // A name in the root, "/a", has "/" as parent; a bare name has none and gives empty.
    if (k == 0)
        return QStringLiteral("/");
    return p.left(k);
}

QString PathFileName(const QString& path) {
    const QString p = StripTrailingSeparators(path);
    if (p == QLatin1String("/"))
        return QString();
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsAbsolutePath(const QString& path) {
    return path.startsWith(QLatin1Char('/'));
}

bool IsPathInside(const QString& path, const QString& folder) {
    const QString f = StripTrailingSeparators(folder);
    if (f.isEmpty())
        return false;
    if (f == QLatin1String("/"))
        return IsAbsolutePath(path);
    if (!path.startsWith(f))
        return false;
    // The match must end at a separator, so "/ab" is not inside "/a", while "/a" and "/a/b" are.
    return path.size() == f.size() || path[f.size()] == QLatin1Char('/');
}

QString ToLongPath(const QString& path) {
    return IsAbsolutePath(path) ? path : QString();
}
