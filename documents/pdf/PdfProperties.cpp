// The walk over the cross-reference sections and the objects that hold document properties.
#include "documents/pdf/PdfDate.h"
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfText.h"
#include "model/DocumentProperties.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

using PairStep = CAmPdfTokenizer::PairStep;

template <typename Outcome, typename Read>
const Outcome* PdfReader::ReadOnce(PdfStepMemo<Outcome>& memo, int64_t number, const Read& read,
                                   bool* readNow) {
    const PdfObjectPlace place = PlaceOf(number);
    const Outcome* held = memo.Find(place);
    if (readNow)
        *readNow = held == nullptr;
    if (held)
        return held;
    Outcome outcome;
    const Found found = FindObject(number);
    if (found == Found::kSeekFailed)
        return nullptr;
    if (found != Found::kNo)
        read(found, outcome);
    return &memo.Store(place, std::move(outcome));
}

bool PdfReader::ReadProperties(const QString& path, DocumentProperties& properties) {
    m_record = &properties;
    m_infoReferences.clear();
    m_queuedReferences.clear();
    m_waiting.clear();
    m_due.clear();
    m_objectStreams.Clear();
    m_sectionsRead.clear();
    m_freeObjects.clear();
    m_entriesCut = false;
    m_objectStreamBudget.Reset();
    m_xrefStreamBudget.Reset();
    m_xrefBudgetReported = false;
    m_streamsReported.clear();
    m_stopped = false;
    m_infoSetSinceXmp = false;
    if (!m_file.Open(path))
        return false;
    const int64_t sectionOffset = FindLastSection();
    if (sectionOffset < 0)
        return false;
    const bool walked = Walk(sectionOffset);
    // What the steps kept refers to this record.
    m_encryptRead.Clear();
    m_infoRead.Clear();
    m_catalogRead.Clear();
    m_pagesRead.Clear();
    m_metadataRead.Clear();
    return walked;
}

bool PdfReader::Walk(int64_t sectionOffset) {
    WalkState state;
    // The chain is followed as far as the file gives it; a section already read adds nothing (a /Prev
    // that points back), so each is read once. A step whose object was not read to its end looks for it
    // again after each section, but reads it again only where an older section has put it elsewhere.
    std::unordered_set<int64_t> offsetsRead;
    bool newest = true;
    for (;;) {
        if (StopRequested() || !offsetsRead.insert(sectionOffset).second)
            break;
        if (!m_tokens.Seek(sectionOffset))
            return false;
        if (ReadXrefSection(sectionOffset) == SectionRead::kAgain || StopRequested())
            break;

        const auto named = [this](const char* key) {
            const auto it = m_trailer.find(key);
            return it == m_trailer.end() ? int64_t{-1} : PdfObjectNumber(it->second);
        };
        // The information and catalog objects are the newest trailer's: an update that drops one from its
        // trailer has removed it, and an older trailer does not bring it back. The encryption is the
        // newest that a trailer names: an update whose trailer leaves it out holds the older objects as
        // they were.
        if (newest) {
            state.infoObject = named("Info");
            state.catalogObject = named("Root");
            newest = false;
        }
        if (state.encryptObject < 0)
            state.encryptObject = named("Encrypt");
        if (state.encryptObject >= 0 && !state.encryption.read) {
            const EncryptOutcome* encrypt =
                ReadOnce(m_encryptRead, state.encryptObject,
                         [this](Found, EncryptOutcome& outcome) { outcome.read = ReadEncrypt(outcome); });
            if (!encrypt)
                return false;
            if (encrypt->read) {
                state.encryption = *encrypt;
                if (!encrypt->stringsInClear && !encrypt->metadataInClear)
                    return false;
            }
        }
        // Until the encryption is known nothing else is read: an older section may still hold it.
        if (state.encryption.read && !ReadDocumentSteps(state))
            return false;
        const auto prev = m_trailer.find("Prev");
        if (prev == m_trailer.end())
            break;
        sectionOffset = PdfDecimal(prev->second);
    }
    if (StopRequested() || state.encryption.read)
        return true;
    // An encryption dictionary named but never read blocks the document; with none, it is in the clear.
    if (state.encryptObject >= 0)
        return false;
    return ReadDocumentSteps(state);
}

bool PdfReader::ReadDocumentSteps(WalkState& state) {
    if (!state.infoRead && state.encryption.stringsInClear && state.infoObject >= 0) {
        bool readNow = false;
        const InfoOutcome* info = ReadOnce(
            m_infoRead, state.infoObject,
            [this](Found, InfoOutcome& outcome) { outcome.read = ReadInfo(outcome.values); }, &readNow);
        if (!info)
            return false;
        // An outcome set once is not set again: its fields stay as later steps left them.
        if (readNow && !info->values.empty()) {
            SetInfoFields(info->values);
            m_infoSetSinceXmp = true;
        }
        state.infoRead = info->read;
    }
    if (StopRequested())
        return true;
    ResolveInfoReferences();
    if (!state.catalogRead && state.catalogObject >= 0) {
        const CatalogOutcome* catalog =
            ReadOnce(m_catalogRead, state.catalogObject,
                     [this](Found, CatalogOutcome& outcome) { ReadCatalog(outcome); });
        if (!catalog)
            return false;
        if (catalog->read) {
            // The metadata before the page count; a failed metadata read is not tried again.
            if (state.readMetadata && state.encryption.metadataInClear)
                state.readMetadata = MetadataStep(catalog->metadata);
            state.catalogRead = PagesStep(catalog->pages);
        }
    }
    return true;
}

bool PdfReader::ReadEncrypt(EncryptOutcome& encrypt) {
    if (!EnterDictionary())
        return false;
    int64_t version = 0;
    bool metadataFlagFalse = false;
    // Crypt filters (version 4 on) may leave strings or streams as they are: Identity, the default.
    QString stringFilter = QStringLiteral("Identity");
    QString streamFilter = QStringLiteral("Identity");
    const bool ended = m_tokens.ReadPairs([&](const QByteArray& key, const QString& value) {
        if (key == "EncryptMetadata")
            metadataFlagFalse = value.toLower() == QLatin1String("false");
        else if (key == "V")
            version = PdfDecimal(value);
        else if (key == "StrF")
            stringFilter = value;
        else if (key == "StmF")
            streamFilter = value;
        return PairStep::kGoOn;
    });
    const bool cryptFilters = version >= 4;
    encrypt.stringsInClear = cryptFilters && stringFilter == QLatin1String("Identity");
    encrypt.metadataInClear =
        metadataFlagFalse || (cryptFilters && streamFilter == QLatin1String("Identity"));
    return ended;
}

namespace {

// The field an information key fills; nullptr for keys that fill none or a date.
QString* InfoTextField(DocumentProperties& record, const QByteArray& key) {
    if (key == "Title")
        return &record.m_strTitle;
    if (key == "Author")
        return &record.m_strAuthor;
    if (key == "Subject")
        return &record.m_strSubject;
    if (key == "Keywords")
        return &record.m_strKeywords;
    if (key == "Creator")
        return &record.m_strAppName;
    if (key == "Company")
        return &record.m_strCompany;
    return nullptr;
}

FileTime* InfoDateField(DocumentProperties& record, const QByteArray& key) {
    if (key == "CreationDate")
        return &record.m_ftCreated;
    if (key == "ModDate")
        return &record.m_ftLastSaved;
    return nullptr;
}

} // namespace

bool PdfReader::ReadInfo(PdfDictionary& values) {
    if (!EnterDictionary())
        return false;
    DocumentProperties& record = *m_record;
    uint32_t pairs = 0;
    return m_tokens.ReadPairs([&](const QByteArray& key, const QString& value) {
        if ((++pairs & 0x3FF) == 0 && StopRequested())
            return PairStep::kEndFalse;
        if (!InfoTextField(record, key) && !InfoDateField(record, key))
            return PairStep::kGoOn;
        // A value given by reference is the string that object holds, read once the dictionary ends.
        if (m_tokens.LastValueKind() == CAmPdfTokenizer::ValueKind::kReference) {
            const int64_t number = PdfObjectNumber(value);
            if (m_queuedReferences.emplace(key, number).second) {
                m_due.push_back(m_infoReferences.size());
                m_infoReferences.push_back({key, number});
            }
        } else {
            values[key] = value;
        }
        return PairStep::kGoOn;
    });
}

void PdfReader::SetInfoFields(const PdfDictionary& values) {
    DocumentProperties& record = *m_record;
    for (const auto& [key, value] : values) {
        if (QString* text = InfoTextField(record, key))
            *text = value;
        else if (FileTime* date = InfoDateField(record, key))
            *date = ParsePdfDate(value);
    }
}

bool PdfReader::ReadReferencedString(int64_t number, QString& text) {
    text.clear();
    // A freed object is null: it holds no string, and no older section brings it back.
    if (number < 0 || m_freeObjects.count(number) != 0)
        return true;
    const Found where = FindObject(number);
    if (where == Found::kNo)
        return false;
    // One level only: an object that holds a reference (or anything but a string) gives nothing.
    QString value;
    const bool read = where != Found::kSeekFailed && m_tokens.SkipWhitespace() &&
                      m_tokens.ReadValue(value, nullptr) &&
                      m_tokens.LastValueKind() == CAmPdfTokenizer::ValueKind::kString;
    if (read)
        text = value;
    return true;
}

void PdfReader::WaitForEntry(size_t index) {
    // An offset for the number itself wins over an object stream; for a number in an object stream,
    // the stream's own offset may still come.
    const int64_t number = m_infoReferences[index].number;
    if (m_objectOffsets.count(number))
        return;
    m_waiting[number].push_back(index);
    const auto compressed = m_compressedObjects.find(number);
    if (compressed != m_compressedObjects.end() && !m_objectOffsets.count(compressed->second))
        m_waiting[compressed->second].push_back(index);
}

void PdfReader::ResolveInfoReferences() {
    DocumentProperties& record = *m_record;
    // In the order the dictionary gave them; each object number read once per resolution.
    std::vector<size_t> due;
    due.swap(m_due);
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    std::unordered_map<int64_t, std::pair<bool, QString>> read;
    for (const size_t index : due) {
        if (StopRequested())
            return;
        InfoReference& reference = m_infoReferences[index];
        if (reference.resolved)
            continue;
        auto [it, added] = read.try_emplace(reference.number);
        if (added)
            it->second.first = ReadReferencedString(reference.number, it->second.second);
        if (!it->second.first) {
            WaitForEntry(index);
            continue;
        }
        reference.resolved = true;
        const QString& text = it->second.second;
        // Values met since (XMP text) stay when they are longer, as the metadata's own do.
        if (QString* field = InfoTextField(record, reference.key)) {
            if (field->size() < text.size())
                *field = text;
        } else if (FileTime* date = InfoDateField(record, reference.key); date && *date == 0) {
            *date = ParsePdfDate(text);
        }
    }
}

bool PdfReader::ReadCatalog(CatalogOutcome& catalog) {
    if (!EnterDictionary())
        return false;
    QString& pages = catalog.pages;
    QString& metadata = catalog.metadata;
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
    catalog.read = isCatalog && ended;
    return catalog.read;
}

bool PdfReader::PagesStep(const QString& reference) {
    const int64_t number = PdfObjectNumber(reference);
    if (number < 0)
        return false;
    const PagesOutcome* pages = ReadOnce(m_pagesRead, number, [this](Found, PagesOutcome& outcome) {
        outcome.read = ReadPages(outcome.count);
    });
    if (!pages)
        return false;
    // A count below 1 is no page count.
    if (pages->count > 0)
        m_record->m_pageCount.Set(static_cast<int32_t>(std::min<int64_t>(pages->count, INT32_MAX)));
    return pages->read;
}

bool PdfReader::ReadPages(int64_t& count) {
    if (!EnterDictionary())
        return false;
    bool result = true;
    m_tokens.ReadPairs([&](const QByteArray& key, const QString& value) {
        if (key == "Type" && value != QLatin1String("Pages")) {
            result = false;
            return PairStep::kEndFalse;
        }
        if (key == "Count") {
            count = PdfDecimal(value);
            return PairStep::kEndTrue;
        }
        return PairStep::kGoOn;
    });
    return result;
}

int64_t PdfReader::ReadIndirectLength(int64_t number) {
    QString value;
    int64_t header = -1;
    if (!m_tokens.Next() || !m_tokens.ReadObjectHeader(&header) || header != number ||
        !m_tokens.ReadValue(value, nullptr) || !m_tokens.SkipWhitespace() || !m_tokens.Expect("endobj"))
        return 0;
    return PdfDecimal(value);
}

bool PdfReader::MetadataStep(const QString& reference) {
    const int64_t number = PdfObjectNumber(reference);
    if (number < 0)
        return false;
    // A length given by reference whose object had no offset then is looked for again once it has one.
    if (const MetadataOutcome* held = m_metadataRead.Find(PlaceOf(number));
        held && held->lengthObject >= 0 && !held->lengthFound && m_objectOffsets.count(held->lengthObject))
        m_metadataRead.Clear();
    bool readNow = false;
    const MetadataOutcome* metadata = ReadOnce(
        m_metadataRead, number,
        [this](Found found, MetadataOutcome& outcome) { outcome.read = ReadMetadata(found, outcome); },
        &readNow);
    if (!metadata)
        return false;
    // A packet fills the fields once, and again only after the information dictionary has set them.
    if (metadata->fillXmp && (readNow || m_infoSetSinceXmp)) {
        metadata->fillXmp();
        ++m_xmpFills;
        m_infoSetSinceXmp = false;
    }
    return metadata->read;
}

bool PdfReader::ReadMetadata(Found found, MetadataOutcome& metadata) {
    if (!EnterDictionary())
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
        metadata.lengthObject = PdfObjectNumber(lengthText);
        metadata.lengthFound = m_objectOffsets.count(metadata.lengthObject) != 0;
        length = ReadLengthObject(metadata.lengthObject);
        if (length < 0)
            return false;
    }
    if (!m_tokens.EnterStreamData())
        return false;
    metadata.fillXmp = ParseXmp(length);
    return true;
}
