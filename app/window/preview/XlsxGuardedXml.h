#pragma once

#include "app/window/preview/XlsxMarkupScan.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QXmlStreamReader>

// Qt's stream reader given a workbook's XML part in pieces, each decoded in the encoding the part's first
// bytes show (UTF-8 or UTF-16 only, see XlsxPartEncoding) and passed by the markup scan before the reader
// gets it. The reader keeps to that decoding whatever the part's declaration names, and stops at a
// document type or an entity reference it cannot resolve.
class CAmXlsxGuardedXml {
public:
    enum class Step {
        Token,    // a token was read into Xml()
        NeedData, // Add the next piece, or End
        Done,     // the end of the document, or an error
    };

    // Starts on a new part.
    void Clear();
    // The next piece of the part's bytes, split anywhere; false (with the reader's error raised) when
    // refused.
    bool Add(QByteArrayView bytes);
    // The part has no more bytes.
    void End();
    Step Next();
    QXmlStreamReader& Xml() { return m_xml; }
    // Whether the reader itself met a document type or an entity it cannot resolve, which the scan should
    // have refused before.
    bool ReaderMetDeclarations() const { return m_readerMetDeclarations; }

private:
    bool Stopped() const;
    bool Start();
    bool Pass(QByteArrayView bytes);

    QByteArray m_head; // bytes kept until the encoding can be told
    QStringDecoder m_decoder;
    CAmXlsxMarkupScan m_scan;
    QXmlStreamReader m_xml;
    bool m_ended = false;
    bool m_readerMetDeclarations = false;
};
