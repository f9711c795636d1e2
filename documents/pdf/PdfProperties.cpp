// The walk over the cross-reference sections and the objects that hold document properties.
#include "documents/pdf/PdfDate.h"
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfText.h"
#include "model/DocumentProperties.h"

#include <algorithm>

using PairStep = CAmPdfTokenizer::PairStep;

bool PdfReader::ReadProperties(const QString& path, DocumentProperties& properties) {
    m_record = &properties;
    if (!m_file.Open(path))
        return false;
    int64_t sectionOffset = FindLastSection();
    if (sectionOffset < 0)
        return false;

    int64_t encryptObject = -1;
    int64_t infoObject = -1;
    int64_t catalogObject = -1;
    bool blocked = true;
    bool encryptRead = false;
    bool infoRead = false;
    bool catalogRead = false;
    bool readMetadata = true;

    for (int section = 0; section < kMaxSections; ++section) {
        if (!m_tokens.Seek(sectionOffset))
            return false;
        ReadXrefSection();

        if (encryptObject < 0) {
            if (m_trailer.count("Encrypt"))
                encryptObject = PdfObjectNumber(m_trailer["Encrypt"]);
            else
                blocked = false;
        }
        if (!encryptRead) {
            if (encryptObject >= 0) {
                const Found found = FindObject(encryptObject);
                if (found == Found::kSeekFailed)
                    return false;
                if (found != Found::kNo)
                    encryptRead = ReadEncrypt(found == Found::kInObjectStream, blocked);
            }
            if (blocked)
                return false;
        }
        if (infoObject < 0 && m_trailer.count("Info"))
            infoObject = PdfObjectNumber(m_trailer["Info"]);
        if (!infoRead && encryptObject < 0 && infoObject >= 0) {
            const Found found = FindObject(infoObject);
            if (found == Found::kSeekFailed)
                return false;
            if (found != Found::kNo)
                infoRead = ReadInfo(found == Found::kInObjectStream);
        }
        if (catalogObject < 0 && m_trailer.count("Root"))
            catalogObject = PdfObjectNumber(m_trailer["Root"]);
        if (!catalogRead && catalogObject >= 0) {
            const Found found = FindObject(catalogObject);
            if (found == Found::kSeekFailed)
                return false;
            if (found != Found::kNo)
                catalogRead = ReadCatalog(found == Found::kInObjectStream, readMetadata);
        }
        const auto prev = m_trailer.find("Prev");
        if (prev == m_trailer.end())
            break;
        sectionOffset = PdfDecimal(prev->second);
    }
    return true;
}

bool PdfReader::ReadEncrypt(bool fromObjectStream, bool& blocked) {
    if (!EnterDictionary(fromObjectStream))
        return false;
    return m_tokens.ReadPairs([&blocked](const QByteArray& key, const QString& value) {
        if (key == "EncryptMetadata")
            blocked = value.toLower() != QLatin1String("false");
        return PairStep::kGoOn;
    });
}

bool PdfReader::ReadInfo(bool fromObjectStream) {
    if (!EnterDictionary(fromObjectStream))
        return false;
    DocumentProperties& record = *m_record;
    return m_tokens.ReadPairs([&record](const QByteArray& key, const QString& value) {
        if (key == "Title")
            record.m_strTitle = value;
        else if (key == "Author")
            record.m_strAuthor = value;
        else if (key == "Subject")
            record.m_strSubject = value;
        else if (key == "Keywords")
            record.m_strKeywords = value;
        else if (key == "CreationDate")
            record.m_ftCreated = ParsePdfDate(value);
        else if (key == "ModDate")
            record.m_ftLastSaved = ParsePdfDate(value);
        else if (key == "Creator")
            record.m_strAppName = value;
        else if (key == "Company")
            record.m_strCompany = value;
        return PairStep::kGoOn;
    });
}

bool PdfReader::ReadCatalog(bool fromObjectStream, bool& readMetadata) {
    if (!EnterDictionary(fromObjectStream))
        return false;
    QString pages;
    QString metadata;
    bool isCatalog = true;
    const bool ended = m_tokens.ReadPairs([&](const QByteArray& key, const QString& value) {
        if (key == "Type" && value != QLatin1String("Catalog")) {
            isCatalog = false;
            return PairStep::kEndFalse;
        }
        if (key == "Pages")
            pages = value;
        else if (key == "Metadata")
            metadata = value;
        return PairStep::kGoOn;
    });
    if (!isCatalog || !ended)
        return false;
    if (readMetadata)
        readMetadata = ReadMetadata(metadata);
    return ReadPages(pages);
}

bool PdfReader::ReadPages(const QString& reference) {
    const int64_t number = PdfObjectNumber(reference);
    if (number < 0)
        return false;
    const Found found = FindObject(number);
    if (found == Found::kNo || found == Found::kSeekFailed ||
        !EnterDictionary(found == Found::kInObjectStream))
        return false;
    DocumentProperties& record = *m_record;
    bool result = true;
    m_tokens.ReadPairs([&](const QByteArray& key, const QString& value) {
        if (key == "Type" && value != QLatin1String("Pages")) {
            result = false;
            return PairStep::kEndFalse;
        }
        if (key == "Count") {
            // A count below 1 is no page count.
            const int64_t count = PdfDecimal(value);
            if (count > 0)
                record.m_pageCount.Set(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
            return PairStep::kEndTrue;
        }
        return PairStep::kGoOn;
    });
    return result;
}

int64_t PdfReader::ReadIndirectLength() {
    QString value;
    if (!m_tokens.Next() || !m_tokens.ReadObjectHeader() || !m_tokens.ReadValue(value, nullptr) ||
        !m_tokens.SkipWhitespace() || !m_tokens.Expect("endobj"))
        return 0;
    return PdfDecimal(value);
}

bool PdfReader::ReadMetadata(const QString& reference) {
    const int64_t number = PdfObjectNumber(reference);
    if (number < 0)
        return false;
    const Found found = FindObject(number);
    if (found == Found::kNo || found == Found::kSeekFailed ||
        !EnterDictionary(found == Found::kInObjectStream))
        return false;
    PdfDictionary dictionary;
    if (!m_tokens.ReadPairs([&dictionary](const QByteArray& key, const QString& value) {
            dictionary[key] = value;
            return PairStep::kGoOn;
        }))
        return false;
    if (dictionary["Type"] != QLatin1String("Metadata") || dictionary["Subtype"] != QLatin1String("XML"))
        return false;
    if (found == Found::kInObjectStream)
        return true; // a stream's data never lies inside an object stream: nothing more to read
    const QString lengthText = dictionary["Length"];
    int64_t length = PdfDecimal(lengthText);
    if (lengthText.endsWith(QLatin1Char('R'))) {
        length = 0;
        const CAmPdfTokenizer::Place place = m_tokens.SavePlace();
        const auto it = m_objectOffsets.find(PdfObjectNumber(lengthText));
        if (it != m_objectOffsets.end()) {
            if (!m_tokens.Seek(it->second))
                return false;
            length = ReadIndirectLength();
        }
        if (!m_tokens.RestorePlace(place))
            return false;
    }
    if (!m_tokens.SkipWhitespace() || !m_tokens.Expect("stream") || !m_tokens.SkipWhitespace())
        return false;
    ParseXmp(length);
    return true;
}
