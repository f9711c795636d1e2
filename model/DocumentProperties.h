#pragma once

#include "platform/FileTime.h"

#include <QString>

#include <cstdint>

// A document number that a file may or may not give; stored as NULL when absent.
struct OptionalInt32 {
    int32_t m_nValue = 0;
    uint8_t m_bPresent = 0;

    void Set(int32_t value) {
        m_nValue = value;
        m_bPresent = 1;
    }
    void Clear() {
        m_nValue = 0;
        m_bPresent = 0;
    }
    bool operator==(const OptionalInt32&) const = default;
};

// Properties of an office document, e-book, PDF or HTML page.
struct DocumentProperties {
    uint8_t m_bDocCounted = 0;    // 1 once the document properties of the file were read
    QString m_strTitle;           // DocTitle (23)
    QString m_strSubject;         // DocSubject (24)
    QString m_strAuthor;          // DocAuthor (25)
    QString m_strKeywords;        // DocKeywords (26)
    QString m_strComments;        // DocComments (27)
    QString m_strTemplate;        // DocTemplate (28)
    QString m_strLastAuthor;      // DocLastAuthor (29)
    QString m_strRevision;        // DocRevision (30)
    QString m_strManager;         // DocManager (60)
    QString m_strCompany;         // DocCompany (61)
    QString m_strAppName;         // DocAppName (37)
    QString m_strCategory;        // DocCategory (38)
    FileTime m_ftLastPrinted = 0; // DocLastPrinted (31)
    FileTime m_ftCreated = 0;     // DocCreated (32)
    FileTime m_ftLastSaved = 0;   // DocLastSaved (33)
    OptionalInt32 m_editTime;     // DocEditTime (57)
    OptionalInt32 m_pageCount;    // DocPageCount (34)
    OptionalInt32 m_wordCount;    // DocWordCount (35)
    OptionalInt32 m_charCount;    // DocCharCount (36)
    OptionalInt32 m_security;     // DocSecurity (39)

    bool operator==(const DocumentProperties&) const = default;
};
