// XMP metadata of the catalog.
#include "documents/pdf/PdfReader.h"

bool PdfReader::ParseXmp(int64_t length) {
    if (length < 1 || length > kMaxStreamLength)
        return false;
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    bytes[0] = static_cast<char>(m_tokens.Current());
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        if (!m_tokens.Next())
            return false;
        bytes[i] = static_cast<char>(m_tokens.Current());
    }
    return false; // not read until the XML layer is in
}
