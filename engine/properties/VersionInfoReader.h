#pragma once

#include <QString>
#include <cstdint>

// The version texts of a file, as the version columns show them.
struct VersionTexts {
    QString fileVersion;
    QString productVersion;
    QString productName;
    QString comments;
    QString companyName;
    QString fileDescription;
    QString legalCopyright;
    QString language;
};

// Fills the version texts from the version resource of the file at path (Windows executables and DLLs;
// other files have none). FileVersion and ProductVersion are emptied first; the other texts change only
// where the resource gives a value. A non-zero fixed version wins over the string table's text.
void ReadVersionInfo(const QString& path, VersionTexts& texts);

// The name of a Windows language id ("English (United States)"), empty when unknown.
QString WindowsLanguageName(uint16_t languageId);
