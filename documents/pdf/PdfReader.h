#pragma once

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

    // How many object streams were inflated (for tests: each at most once per file).
    int Inflations() const { return m_inflations; }

    // The object offsets and compressed objects found so far (for tests and tools).
    const std::unordered_map<int64_t, int64_t>& ObjectOffsets() const { return m_objectOffsets; }
    const std::unordered_map<int64_t, int64_t>& CompressedObjects() const { return m_compressedObjects; }

    // Stream data longer than this (compressed or, for metadata, raw) is not used.
    static constexpr int64_t kMaxStreamLength = 16383;
    static constexpr int kMaxSections = 10;
    static constexpr int kTailSize = 4096;

private:
    friend class PdfReaderTestAccess;

    // An inflated object stream: its data (a blank appended), where its first object starts and the
    // offsets of its objects from there.
    struct ObjectStream {
        std::vector<uint8_t> data;
        int64_t first = 0;
        std::unordered_map<int64_t, int64_t> offsets;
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
    // The object stream of that number, read and inflated on first use; nullptr when it cannot be used.
    const ObjectStream* ParsedObjectStream(int64_t streamNumber);
    // Polls the stop once more; once it was seen, true without polling.
    bool StopRequested() {
        if (!m_stopped && m_stopRequested)
            m_stopped = m_stopRequested();
        return m_stopped;
    }
    // Moves to object number: at its header in the file, or at its first byte in an object stream.
    Found FindObject(int64_t number);
    // At the object found: skips its header when it lies in the file, then expects "<<".
    bool EnterDictionary(bool fromObjectStream);

    bool ReadEncrypt(bool fromObjectStream, bool& blocked);
    bool ReadInfo(bool fromObjectStream);
    // Reads the string object number names into text (empty when it holds anything else or cannot be
    // read). False when the object is in none of the sections read so far.
    bool ReadReferencedString(int64_t number, QString& text);
    // Fills the information fields given by reference whose objects the sections read so far hold.
    void ResolveInfoReferences();
    bool ReadCatalog(bool fromObjectStream, bool& readMetadata);
    bool ReadPages(const QString& reference);
    bool ReadMetadata(const QString& reference);
    int64_t ReadIndirectLength();
    // Reads a stream's length bytes from the current byte on. False when length is out of range
    // (1 to kMaxStreamLength) or the file ends first.
    bool ReadStreamBytes(int64_t length, std::vector<uint8_t>& bytes);
    bool ParseXmp(int64_t length);

    void StoreOffset(int64_t number, int64_t offset);
    void StoreCompressed(int64_t number, int64_t stream);
    int64_t MaxMapEntries() const;

    CMorFile m_file;
    CAmPdfTokenizer m_tokens;
    DocumentProperties* m_record = nullptr;
    std::unordered_map<int64_t, int64_t> m_objectOffsets;
    std::unordered_map<int64_t, int64_t> m_compressedObjects;
    PdfDictionary m_trailer;
    PdfDictionary m_decodeParameters;
    // Information keys whose values are references not yet read, with the object numbers they name,
    // each pair once.
    std::vector<std::pair<QByteArray, int64_t>> m_infoReferences;
    std::set<std::pair<QByteArray, int64_t>> m_queuedReferences;
    std::unordered_map<int64_t, std::unique_ptr<ObjectStream>> m_objectStreams;
    int m_inflations = 0;
    std::function<bool()> m_stopRequested;
    bool m_stopped = false;
};
