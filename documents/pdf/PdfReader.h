#pragma once

#include "documents/pdf/PdfDecodeBudget.h"
#include "documents/pdf/PdfObjectStreamCache.h"
#include "documents/pdf/PdfStepMemo.h"
#include "documents/pdf/PdfTokenizer.h"
#include "platform/MorFile.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct DocumentProperties;

// Reads the document properties of one PDF file: finds the cross-reference sections from the end of
// the file, records where each object lies and reads single objects as dictionaries of texts. Nothing
// is decrypted and no filter but Flate is applied (to cross-reference and object streams, which may also
// have none). All state lives in the object: one reader per file.
class PdfReader {
public:
    PdfReader() : m_tokens(m_file) {}

    // Fills properties from the file's information dictionary, page tree and XMP metadata. False when
    // the file cannot be opened, its last section cannot be found, a seek fails or it is encrypted
    // with its metadata encrypted too; fields read before a failure stay.
    bool ReadProperties(const QString& path, DocumentProperties& properties);
    // Polled in the reader's loops: true ends the read at once, with what was read so far.
    void SetStopPoll(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }
    // Told why data the file holds was left unread by a bound (a stream too long, too many entries): the
    // properties that data would give are then missing.
    using ProblemReport = std::function<void(const QString& reason)>;
    void SetProblemReport(ProblemReport report) { m_problemReport = std::move(report); }

    // How many object streams were inflated (for tests: each at most once per file while the cache
    // holds it).
    int Inflations() const { return m_objectStreamBudget.Streams(); }
    // How many cross-reference streams were decoded, and the bytes they came to (for tests: each stream
    // once, whatever names it, and all within their bound).
    int XrefStreamDecodings() const { return m_xrefStreamBudget.Streams(); }
    int64_t XrefStreamBytes() const { return m_xrefStreamBudget.Spent(); }
    // The bytes the object stream cache holds now (for tests).
    size_t ObjectStreamBytes() const { return m_objectStreams.BytesHeld(); }
    // The bytes parsed since the reader was made, from the file and from object streams (for tests that
    // bound the work a file costs).
    uint64_t BytesParsed() const { return m_tokens.BytesRead(); }
    // How many times an XMP packet filled the record's fields since the reader was made (for tests).
    int XmpFills() const { return m_xmpFills; }

    // The object offsets and compressed objects found so far (for tests and tools).
    const std::unordered_map<int64_t, int64_t>& ObjectOffsets() const { return m_objectOffsets; }
    const std::unordered_map<int64_t, int64_t>& CompressedObjects() const { return m_compressedObjects; }

    // A metadata stream longer than this is not read.
    static constexpr int64_t kMaxMetadataLength = 16383;
    // A cross-reference or object stream whose data, as the file holds it or decoded, is longer than this
    // is not used. A valid file of a million objects stays far below it: its cross-reference stream holds
    // 5 to 25 bytes for each (entry fields of at most 8 bytes each, and a predictor byte).
    static constexpr int64_t kMaxStreamData = int64_t{64} << 20;
    // The object streams of one file decode to at most this many bytes in all, counting those read again
    // after the cache dropped them: so the work a file costs stays bounded however its references lead
    // from stream to stream.
    static constexpr int64_t kMaxObjectStreamDataPerFile = int64_t{256} << 20;
    // The same for the cross-reference streams of one file.
    static constexpr int64_t kMaxXrefStreamDataPerFile = int64_t{256} << 20;
    // Entries the offset maps take beyond one for every 20 bytes of the file (what a table entry
    // takes): room for cross-reference streams, whose entries can be denser.
    static constexpr int64_t kMapEntriesBeyondTables = 10 * 16384;
    static constexpr int kTailSize = 4096;

private:
    friend class PdfReaderTestAccess;

    // An information value given by reference: the key it fills, the object number it names and
    // whether that object was read.
    struct InfoReference {
        QByteArray key;
        int64_t number = -1;
        bool resolved = false;
    };

    // Where an object was found.
    enum class Found { kNo, kInFile, kInObjectStream, kSeekFailed };

    // What the steps of the walk take from their objects (nothing from an object not found).
    struct EncryptOutcome {
        bool read = false;
        // What the encryption leaves in the clear: strings (under the crypt filter Identity) and the
        // metadata stream (EncryptMetadata false, or streams under Identity).
        bool stringsInClear = false;
        bool metadataInClear = false;
    };
    struct InfoOutcome {
        bool read = false;
        PdfDictionary values; // the fields' keys given directly, with the last value of each
    };
    struct CatalogOutcome {
        bool read = false;
        QString pages;
        QString metadata;
    };
    struct PagesOutcome {
        bool read = false;
        int64_t count = 0;
    };
    struct MetadataOutcome {
        bool read = false;
        int64_t lengthObject = -1; // a length given by reference
        bool lengthFound = false;  // and whether its object's offset was known
        std::function<void()> fillXmp;
    };

    bool Walk(int64_t sectionOffset);
    // Where object number lies by the entries read so far; no byte of the file is read.
    PdfObjectPlace PlaceOf(int64_t number) const;
    // The outcome of a step for object number: what read took from the object, or what it took before
    // when the object lies where the step last read it (readNow, when given, tells which). nullptr when
    // the seek to the object failed.
    template <typename Outcome, typename Read>
    const Outcome* ReadOnce(PdfStepMemo<Outcome>& memo, int64_t number, const Read& read,
                            bool* readNow = nullptr);

    // Offset of the last cross-reference section, or -1.
    int64_t FindLastSection();
    int64_t FindXrefFallback();
    bool ReadTail(QByteArray& tail, int64_t& tailStart);

    // Moves past the white space at offset (an offset may point at a blank before its section) and gives
    // where the section starts, its first byte current; -1 when the data ends first.
    int64_t SectionStart(int64_t offset);
    // kAgain: the section was read before, under this offset or another that leads to it.
    enum class SectionRead { kRead, kAgain, kFailed };
    // At the section at offset: a table with its trailer (and the entries of the stream it names by
    // /XRefStm), or a cross-reference stream; the trailer or the stream's dictionary goes into m_trailer,
    // which stays empty for a section read before. Free entries stand against the entries met after them.
    SectionRead ReadXrefSection(int64_t offset);
    bool ReadXrefTable();
    // After "<<": the pairs of a trailer or a stream's dictionary; the entries of its DecodeParms go into
    // decodeParameters when given.
    bool ReadSectionDictionary(PdfDictionary& dictionary, PdfDictionary* decodeParameters = nullptr);
    // At the first byte of the cross-reference stream object at offset: its dictionary into dictionary,
    // its entries stored. A stream read before is not read again (dictionary left empty).
    SectionRead ReadXrefStreamObject(int64_t offset, PdfDictionary& dictionary);
    // At the stream's first byte: stores its entries; name tells the stream in a problem report.
    bool ReadXrefStream(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters,
                        const QString& name);
    // At the first byte of a stream's data: reads its /Length bytes (a length given by reference read
    // from its object) and decodes them (see DecodePdfStreamData). kTooLong when the data, as the file
    // holds it or decoded, passes maxBytes; decoded takes the bytes decoding produced, also when refused.
    enum class StreamRead { kRead, kNotRead, kTooLong, kPastBudget };
    StreamRead ReadStreamData(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters,
                              int64_t maxBytes, std::vector<uint8_t>& data, int64_t& decoded);
    // ReadStreamData within the bound of one stream and what budget has left, which it then charges.
    // kPastBudget when the budget, not the bound of one stream, refused the data.
    StreamRead ReadBudgetedStreamData(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters,
                                      PdfDecodeBudget& budget, std::vector<uint8_t>& data);
    void ReportProblem(const QString& reason) const {
        if (m_problemReport)
            m_problemReport(reason);
    }
    bool LoadFromObjectStream(int64_t streamNumber, int64_t objectNumber);
    // The object stream of that number, read and inflated on first use of its offset; nullptr when its
    // offset is not known yet, its header names another number or it cannot be used.
    std::shared_ptr<const PdfObjectStream> ObjectStreamOf(int64_t streamNumber);
    // Reads and inflates the object stream whose object starts at offset.
    PdfObjectStreamCache::Entry ReadObjectStreamAt(int64_t offset);
    // Polls the stop once more; once it was seen, true without polling.
    bool StopRequested() {
        if (!m_stopped && m_stopRequested)
            m_stopped = m_stopRequested();
        return m_stopped;
    }
    // Moves to object number's first byte: past its header (which must name that number) in the file,
    // or in an object stream.
    Found FindObject(int64_t number);
    // At the object found: expects "<<".
    bool EnterDictionary() { return m_tokens.Expect("<<"); }

    // The walk's progress: the objects the trailers name, what the encryption leaves in the clear and
    // which steps are done.
    struct WalkState {
        int64_t encryptObject = -1;
        int64_t infoObject = -1;
        int64_t catalogObject = -1;
        // Once read; all is in the clear when no trailer names an encryption.
        EncryptOutcome encryption{false, true, true};
        bool infoRead = false;
        bool catalogRead = false;
        bool readMetadata = true; // a failed metadata read is not tried again
    };
    bool ReadEncrypt(EncryptOutcome& encrypt);
    // Once the encryption is known, after a section: the information dictionary (when its strings are in
    // the clear) and the catalog, with the metadata when it is in the clear. False when a seek fails.
    bool ReadDocumentSteps(WalkState& state);
    // Reads the fields given directly into values; queues those given by reference.
    bool ReadInfo(PdfDictionary& values);
    void SetInfoFields(const PdfDictionary& values);
    // Reads the string object number names into text (empty when it holds anything else or cannot be
    // read). False when the object is in none of the sections read so far.
    bool ReadReferencedString(int64_t number, QString& text);
    // Fills the information fields given by reference that are due: newly queued, or waiting for an
    // entry that the last section stored.
    void ResolveInfoReferences();
    // Files reference index under the numbers whose entries could still resolve it; one that no older
    // section can change is dropped.
    void WaitForEntry(size_t index);
    bool ReadCatalog(CatalogOutcome& catalog);
    // The page tree and the metadata the catalog names, each object read once per place.
    bool PagesStep(const QString& reference);
    bool MetadataStep(const QString& reference);
    bool ReadPages(int64_t& count);
    bool ReadMetadata(Found found, MetadataOutcome& metadata);
    // At the offset of the length object number: its value, 0 on any failure.
    int64_t ReadIndirectLength(int64_t number);
    // The value of the length object number, read at its offset with the reader then put back where it
    // was: 0 when the object is not known or cannot be read, -1 when the reader cannot be put back.
    int64_t ReadLengthObject(int64_t number);
    // Reads a stream's length bytes from the current byte on. False when length is out of range
    // (1 to maxLength) or the data ends first.
    bool ReadStreamBytes(int64_t length, int64_t maxLength, std::vector<uint8_t>& bytes);
    // Parses the metadata stream's bytes; what fills the record's fields from them, empty when they
    // cannot be read or do not parse.
    std::function<void()> ParseXmp(int64_t length);

    void StoreOffset(int64_t number, int64_t offset);
    void StoreCompressed(int64_t number, int64_t stream);
    // A free entry of the section being read: it stands once the section has been read.
    void StoreFree(int64_t number);
    // Whether the maps (or the free numbers) may take one more entry; the first refusal is reported.
    bool RoomFor(size_t entries);
    // A new entry for number: the references waiting for it are due.
    void EntryStored(int64_t number);
    int64_t MaxMapEntries() const;

    CMorFile m_file;
    CAmPdfTokenizer m_tokens;
    DocumentProperties* m_record = nullptr;
    std::unordered_map<int64_t, int64_t> m_objectOffsets;
    std::unordered_map<int64_t, int64_t> m_compressedObjects;
    PdfDictionary m_trailer;
    // Numbers a free entry took from the entries met after it.
    std::unordered_set<int64_t> m_freeObjects;
    bool m_entriesCut = false;
    // What the object streams and the cross-reference streams decoded so far, and the streams already
    // reported as not read.
    PdfDecodeBudget m_objectStreamBudget{kMaxObjectStreamDataPerFile};
    PdfDecodeBudget m_xrefStreamBudget{kMaxXrefStreamDataPerFile};
    std::unordered_set<int64_t> m_streamsReported;
    bool m_xrefBudgetReported = false;
    // The sections read: where a table starts, where a cross-reference stream's data starts.
    std::unordered_set<int64_t> m_sectionsRead;
    // Information values given by reference, in the order met, each pair once.
    std::vector<InfoReference> m_infoReferences;
    std::set<std::pair<QByteArray, int64_t>> m_queuedReferences;
    // Unresolved references by the number whose entry they wait for (their object's or that of the
    // object stream holding it), and the references to try at the next resolution.
    std::unordered_map<int64_t, std::vector<size_t>> m_waiting;
    std::vector<size_t> m_due;
    PdfObjectStreamCache m_objectStreams;
    PdfStepMemo<EncryptOutcome> m_encryptRead;
    PdfStepMemo<InfoOutcome> m_infoRead;
    PdfStepMemo<CatalogOutcome> m_catalogRead;
    PdfStepMemo<PagesOutcome> m_pagesRead;
    PdfStepMemo<MetadataOutcome> m_metadataRead;
    int m_xmpFills = 0;
    // The information dictionary set fields since the XMP packet last filled them: it fills them again.
    bool m_infoSetSinceXmp = false;
    std::function<bool()> m_stopRequested;
    ProblemReport m_problemReport;
    bool m_stopped = false;
};
