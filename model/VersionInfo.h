#pragma once

#include <QString>

#include <cstdint>

// Version information of an executable (and a copyright text that media and document readers find).
struct CVersionInfo {
    QString m_strFileVersion;    // ExeFileVersion (12)
    QString m_strProductVersion; // ExeProductVersion (13)
    QString m_strProductName;    // ExeProductName (14)
    QString m_strComments;       // ExeComments (18)
    QString m_strCompany;        // ExeCompany (17)
    QString m_strDescription;    // ExeDescription (15)
    QString m_strCopyright;      // ExeCopyright (16)
    QString m_strLanguage;       // ExeLanguage (19)
    uint8_t m_bExeCounted = 0;   // 1 once the version information of the file was read

    bool operator==(const CVersionInfo&) const = default;
};
