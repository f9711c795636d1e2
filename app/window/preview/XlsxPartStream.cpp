#include "app/window/preview/XlsxPartStream.h"

#include "archive/ZipReader.h"
#include "model/Globals.h"

#include <algorithm>

namespace {

// Inflated bytes taken at a time.
constexpr uint32_t kPieceSize = 64 * 1024;

} // namespace

CAmXlsxPartStream::CAmXlsxPartStream(ZipReader& zip, uint64_t archiveSize)
    : m_zip(zip), m_limit(std::min(kMaxPartSize, std::max(kMinInflateLimit, archiveSize * kInflateRatio))) {}

CAmXlsxPartStream::~CAmXlsxPartStream() {
    Close();
}

void CAmXlsxPartStream::Close() {
    if (m_open)
        m_zip.CloseEntry();
    m_open = false;
}

bool CAmXlsxPartStream::Open(const QString& name) {
    Close();
    m_name = name;
    m_inflated = 0;
    m_xml.Clear();
    m_entryError.clear();
    const auto it = m_zip.Entries().find(name);
    if (it == m_zip.Entries().end()) {
        m_entryError = Globals().Text(IDS_XLSX_NO_PART).arg(name);
        return false;
    }
    if (it->second.uncompressedSize > kMaxPartSize) {
        m_entryError = Globals().Text(IDS_XLSX_PART_TOO_LARGE).arg(name);
        return false;
    }
    if (m_zip.OpenEntry(it->second) != kZipOk) {
        m_entryError = Globals().Text(IDS_XLSX_PART_UNREADABLE).arg(name);
        return false;
    }
    m_open = true;
    m_declaredSize = it->second.uncompressedSize;
    return true;
}

// Up to size inflated bytes into buffer (n of them, 0 at the end of the entry, whose checksum is then
// checked); false when the entry is damaged or inflates beyond what it declares or the limit allows.
bool CAmXlsxPartStream::Inflate(char* buffer, uint32_t size, int64_t& n) {
    n = m_open ? m_zip.Read(buffer, size) : 0;
    const auto fail = [this](uint32_t textId) {
        Close();
        m_entryError = Globals().Text(textId).arg(m_name);
        return false;
    };
    if (n < 0 || m_inflated + uint64_t(n) > m_declaredSize)
        return fail(IDS_XLSX_PART_DAMAGED); // a stream longer than its declared size is damaged (or a bomb)
    m_inflated += uint64_t(n);
    if (m_inflated > m_limit)
        return fail(IDS_XLSX_PART_TOO_LARGE);
    if (n == 0 && m_open) {
        m_open = false;
        if (m_zip.CloseEntry() != kZipOk)
            return fail(IDS_XLSX_PART_DAMAGED);
    }
    return true;
}

// Hands the reader the next piece of the part; false when there is none or it is refused.
bool CAmXlsxPartStream::Feed() {
    char buffer[kPieceSize];
    int64_t n = 0;
    if (!Inflate(buffer, kPieceSize, n))
        return false;
    if (n == 0) {
        m_xml.End();
        return true;
    }
    if (m_xml.Add(QByteArrayView(buffer, qsizetype(n))))
        return true;
    Close();
    return false;
}

bool CAmXlsxPartStream::Next() {
    for (;;) {
        switch (m_xml.Next()) {
        case CAmXlsxGuardedXml::Step::Token:
            return true;
        case CAmXlsxGuardedXml::Step::NeedData:
            if (!Feed())
                return false;
            break;
        case CAmXlsxGuardedXml::Step::Done:
            return false;
        }
    }
}

QString CAmXlsxPartStream::ElementText() {
    QXmlStreamReader& xml = Xml();
    QString text;
    while (Next()) {
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isEndElement()) {
            break;
        } else if (xml.isStartElement()) {
            xml.raiseError(QStringLiteral("Expected character data."));
            break;
        }
    }
    return text;
}

void CAmXlsxPartStream::SkipElement() {
    for (int depth = 1; depth > 0 && Next();) {
        if (Xml().isStartElement())
            ++depth;
        else if (Xml().isEndElement())
            --depth;
    }
}

void CAmXlsxPartStream::Finish() {
    char buffer[kPieceSize];
    int64_t n = 0;
    while (m_open && Inflate(buffer, kPieceSize, n) && n > 0) {
    }
}

QString CAmXlsxPartStream::Failure(uint32_t damagedTextId) {
    if (!m_entryError.isEmpty())
        return m_entryError;
    return Globals().Text(damagedTextId).arg(Xml().errorString());
}
