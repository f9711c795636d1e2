#pragma once

#include <QString>
#include <string>

// Removes path and everything below it, whatever bytes the names hold and however deep the tree goes:
// each folder is first made readable, writable and searchable by its owner. A link is removed, never
// followed. True where nothing is left; otherwise false with the path, step and errno text in *error.
bool RemoveTree(const std::string& path, std::string* error = nullptr);

// A fresh folder in the temporary folder (QTemporaryDir's template rules), removed with RemoveTree when the
// object goes, so that names that are not UTF-8 and folders without permissions go too; a folder that
// cannot be removed fails the current test.
class CTempFolder {
public:
    CTempFolder();
    explicit CTempFolder(const QString& templatePath);
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};
