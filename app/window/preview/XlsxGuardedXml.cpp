/*
 * Feeds one XML part to QXmlStreamReader in pieces. Add keeps the first bytes in m_head until
 * XlsxPartEncoding can tell the encoding; after that each piece is decoded, checked by the markup
 * scan and added to the reader as text. Next maps the reader's wait for data to NeedData until
 * End. After any raised error, Add refuses every later piece.
 */
#include "app/window/preview/XlsxGuardedXml.h"

#include "app/window/preview/XlsxPartEncoding.h"

#include <algorithm>

void CAmXlsxGuardedXml::Clear() {
    m_head.clear();
    // An invalid decoder is how Add knows the encoding is not yet told.
    m_decoder = QStringDecoder();
    m_scan = CAmXlsxMarkupScan();
    m_xml.clear();
    m_ended = false;
    m_readerMetDeclarations = false;
}

// An error other than the reader waiting for more data.
bool CAmXlsxGuardedXml::Stopped() const {
    return m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError;
}

bool CAmXlsxGuardedXml::Add(QByteArrayView bytes) {
    if (Stopped() || m_ended)
        return false;
    if (m_decoder.isValid())
        return Pass(bytes);
    m_head.append(bytes);
    // Until kHeadSize bytes have come, a piece is only kept, and Add returns true.
    return m_head.size() < XlsxPartEncoding::kHeadSize || Start();
}

void CAmXlsxGuardedXml::End() {
    // A part shorter than the head size still has its encoding told and its bytes passed here.
    if (!m_decoder.isValid() && !Stopped())
        Start();
    m_ended = true;
}

// Tells the encoding from the first bytes and passes them on.
bool CAmXlsxGuardedXml::Start() {
    const XlsxPartEncoding encoding = XlsxPartEncoding::Read(
        QByteArrayView(m_head).first(std::min(m_head.size(), XlsxPartEncoding::kHeadSize)));
    if (!encoding.encoding) {
        m_xml.raiseError(encoding.refusal);
        return false;
    }
    m_decoder = QStringDecoder(*encoding.encoding);
    // Moving the head out leaves m_head empty, so its bytes are passed once.
    const QByteArray head = std::move(m_head);
    m_head.clear();
    return Pass(head);
}

bool CAmXlsxGuardedXml::Pass(QByteArrayView bytes) {
    const QString text = m_decoder(bytes);
    if (!m_scan.Take(text)) {
        m_xml.raiseError(m_scan.Refusal());
        return false;
    }
    // Given as text, the reader takes it as it is, without decoding it again.
    m_xml.addData(text);
    return true;
}

CAmXlsxGuardedXml::Step CAmXlsxGuardedXml::Next() {
    if (Stopped())
        return Step::Done;
    switch (m_xml.readNext()) {
    case QXmlStreamReader::Invalid:
        // A premature end only means waiting while more bytes may come; after End it means the
        // part is cut short.
        return m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_ended ? Step::NeedData
                                                                                          : Step::Done;
    case QXmlStreamReader::DTD:
        m_readerMetDeclarations = true;
        m_xml.raiseError(
            QStringLiteral("It declares a document type, which the parts of a workbook never do."));
        return Step::Done;
    case QXmlStreamReader::EntityReference:
        m_readerMetDeclarations = true;
        m_xml.raiseError(QStringLiteral("It refers to an entity it does not declare."));
        return Step::Done;
    case QXmlStreamReader::EndDocument:
        return Step::Done;
    default:
        return Step::Token;
    }
}
