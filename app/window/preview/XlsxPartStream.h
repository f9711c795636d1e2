#pragma once

#include "app/window/preview/XlsxGuardedXml.h"

#include <QString>
#include <QXmlStreamReader>

#include <cstdint>

class ZipReader;

// One XML part of a workbook's archive read through Qt's stream reader a piece at a time, as
// CAmXlsxGuardedXml takes it: the part is never wholly in memory, what may cost the reader more than its
// length is refused before the reader sees it, and so is a part that inflates far beyond the archive.
class CAmXlsxPartStream {
public:
    // A part inflates to no more than kInflateRatio times the archive's size, or kMinInflateLimit when that
    // is more (data that compress further are no listing), and no more than kMaxPartSize.
    static constexpr uint64_t kInflateRatio = 100;
    static constexpr uint64_t kMinInflateLimit = 1024 * 1024;
    static constexpr uint64_t kMaxPartSize = 512ull * 1024 * 1024;

    // zip: the workbook's archive, open; archiveSize: its file's size in bytes.
    CAmXlsxPartStream(ZipReader& zip, uint64_t archiveSize);
    ~CAmXlsxPartStream();
    CAmXlsxPartStream(const CAmXlsxPartStream&) = delete;
    CAmXlsxPartStream& operator=(const CAmXlsxPartStream&) = delete;

    // Starts on the entry name (closing any entry before); false when it is missing or cannot be opened.
    bool Open(const QString& name);
    // Reads the next token into Xml(); false at the end of the part or when it cannot be read further.
    bool Next();
    QXmlStreamReader& Xml() { return m_xml.Xml(); }
    // At a start element: the text of the element and its descendants, up to its end element.
    QString ElementText();
    // At a start element: reads on past its end element.
    void SkipElement();
    // Reads what is left of the entry without parsing it, so that its checksum is checked.
    void Finish();
    // Whether the part could not be read whole: damaged, refused or not found.
    bool Failed() { return !m_entryError.isEmpty() || m_xml.Xml().hasError(); }
    // Why, worded with damagedTextId (whose %1 takes the reason) when the XML is at fault.
    QString Failure(uint32_t damagedTextId);
    // Whether the reader itself met what the guard should have refused before (see CAmXlsxGuardedXml).
    bool ReaderMetDeclarations() const { return m_xml.ReaderMetDeclarations(); }

private:
    bool Feed();
    bool Inflate(char* buffer, uint32_t size, int64_t& n);
    void Close();

    ZipReader& m_zip;
    uint64_t m_limit;
    QString m_name;
    bool m_open = false; // an entry is open in m_zip
    uint64_t m_inflated = 0;
    uint64_t m_declaredSize = 0;
    CAmXlsxGuardedXml m_xml;
    QString m_entryError;
};
