#pragma once

#include "documents/pdf/PdfObjectStreamCache.h"
#include "documents/pdf/PdfTokenizer.h"
#include "platform/MorFile.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

struct DocumentProperties;

// Reads the document properties of one PDF file: finds the cross-reference sections from the end of
// the file, records where each object lies and reads single objects as dictionaries of texts. Nothing
// is decrypted and no filter but Flate is applied (to cross-reference and object streams). All state
// lives in the object: one reader per file.
class PdfReader {
public:
    PdfReader() : m_tokens(m_file) {}

    // Fills properties from the file's information dictionary, page tree and XMP metadata. False when
    // the file cannot be opened, its last section cannot be found, a seek fails or it is encrypted
    // with its metadata encrypted too; fields read before a failure stay.
    bool ReadProperties(const QString& path, DocumentProperties& properties);
    // Polled in the reader's loops: true ends the read at once, with what was read so far.
    void SetStopPoll(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }

    // How many object streams were inflated (for tests: each at most once per file while the cache
    // holds it).
    int Inflations() const { return m_inflations; }
    // The bytes the object stream cache holds now (for tests).
    size_t ObjectStreamBytes() const { return m_objectStreams.BytesHeld(); }
    // The bytes parsed since the reader was made, from the file and from object streams (for tests that
    // bound the work a file costs).
    uint64_t BytesParsed() const { return m_tokens.BytesRead(); }

    // The object offsets and compressed objects found so far (for tests and tools).
    const std::unordered_map<int64_t, int64_t>& ObjectOffsets() const { return m_objectOffsets; }
    const std::unordered_map<int64_t, int64_t>& CompressedObjects() const { return m_compressedObjects; }

    // Stream data longer than this (compressed or, for metadata, raw) is not used.
    static constexpr int64_t kMaxStreamLength = 16383;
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

    // Offset of the last cross-reference section, or -1.
    int64_t FindLastSection();
    int64_t FindXrefFallback();
    bool ReadTail(QByteArray& tail, int64_t& tailStart);

    bool ReadXrefSection();
    bool ReadXrefTable();
    bool ReadXrefStream();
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

    bool ReadEncrypt(bool& blocked);
    bool ReadInfo();
    // Reads the string object number names into text (empty when it holds anything else or cannot be
    // read). False when the object is in none of the sections read so far.
    bool ReadReferencedString(int64_t number, QString& text);
    // Fills the information fields given by reference that are due: newly queued, or waiting for an
    // entry that the last section stored.
    void ResolveInfoReferences();
    // Files reference index under the numbers whose entries could still resolve it; one that no older
    // section can change is dropped.
    void WaitForEntry(size_t index);
    bool ReadCatalog(bool& readMetadata);
    bool ReadPages(const QString& reference);
    bool ReadMetadata(const QString& reference);
    // At the offset of the length object number: its value, 0 on any failure.
    int64_t ReadIndirectLength(int64_t number);
    // Reads a stream's length bytes from the current byte on. False when length is out of range
    // (1 to kMaxStreamLength) or the file ends first.
    bool ReadStreamBytes(int64_t length, std::vector<uint8_t>& bytes);
    bool ParseXmp(int64_t length);

    void StoreOffset(int64_t number, int64_t offset);
    void StoreCompressed(int64_t number, int64_t stream);
    // A new entry for number: the references waiting for it are due.
    void EntryStored(int64_t number);
    int64_t MaxMapEntries() const;

    CMorFile m_file;
    CAmPdfTokenizer m_tokens;
    DocumentProperties* m_record = nullptr;
    std::unordered_map<int64_t, int64_t> m_objectOffsets;
    std::unordered_map<int64_t, int64_t> m_compressedObjects;
    PdfDictionary m_trailer;
    PdfDictionary m_decodeParameters;
    // Information values given by reference, in the order met, each pair once.
    std::vector<InfoReference> m_infoReferences;
    std::set<std::pair<QByteArray, int64_t>> m_queuedReferences;
    // Unresolved references by the number whose entry they wait for (their object's or that of the
    // object stream holding it), and the references to try at the next resolution.
    std::unordered_map<int64_t, std::vector<size_t>> m_waiting;
    std::vector<size_t> m_due;
    PdfObjectStreamCache m_objectStreams;
    int m_inflations = 0;
    std::function<bool()> m_stopRequested;
    bool m_stopped = false;
};
