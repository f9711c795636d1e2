#pragma once

#include "media/AbstractProperties.h"
#include "platform/FileTime.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

// A 16-byte identifier of an MXF file (UL, UUID or reference): the first and the last eight bytes, each
// read big-endian.
struct Uid128 {
    uint64_t hi = 0;
    uint64_t lo = 0;
    bool IsZero() const { return hi == 0 && lo == 0; }
    bool operator==(const Uid128&) const = default;
};

struct Uid128Hash {
    size_t operator()(const Uid128& u) const {
        return std::hash<uint64_t>()(u.hi * 0x9E3779B97F4A7C15ull ^ u.lo);
    }
};

// Reads an MXF file as a sequence of KLV packets: partition packs, the primer, the structural metadata
// sets and a peek into the first picture and sound essence elements, then the footer partition; the
// results are composed into the multimedia record and the document's identification fields.
class CMxfProperties : public CAbstractProperties {
public:
    struct Track {
        Uid128 instance;
        Uid128 sequence;
        uint64_t editRate = 0; // frames per second x 100
    };
    struct Sequence {
        Uid128 instance;
        int64_t duration = 0; // edit units
        int32_t dataKind = 0; // 0 none, 1 timecode, 2 picture, 3 sound
    };
    struct MaterialPackage {
        Uid128 instance;
        std::vector<Uid128> tracks;
    };

    // Longest list of labels, codings or references kept from one file.
    static constexpr size_t kMaxListSize = 4096;

    CMxfProperties(const CAmPropertyRecords& records, const CAmReadContext& context);

    bool ReadProperties(const QString& path) override;
    // The walk and the composition of the results; always true.
    bool ReadPackets();

    // Name of the first coding of the list found in the coding-name table with the kind asked for (2 video,
    // 3 audio, 4 any); empty when none.
    static QString LookupCodingName(const std::vector<Uid128>& list, int kind);

private:
    // Packet walk.
    bool ReadPacket();
    bool ReadKeyPrefix(bool resync);
    // A BER length, clamped to the bytes left in the file.
    bool ReadBerLength(uint64_t& length);
    bool SkipBytes(uint64_t count);
    // Moves forward to end; a position already past it stays where it is.
    bool MoveTo(uint64_t end);
    bool HandleSmpteKey();
    bool HandleGroupKey();
    bool HandleFileStructurePack();
    bool ReadPartitionPack(bool header);
    bool ReadPrimerPack();
    bool ReadEssenceElement();
    bool EssenceAwaited() const;
    bool DataLeft() const;
    bool ReadUid(Uid128& uid);

    // Metadata sets.
    bool ParseMetadataSet();
    // The items of a local set whose value ends at end.
    bool ParseLocalSet(uint64_t end);
    bool ParseLocalItem();
    bool ParseDynamicItem(uint16_t tag, uint32_t length, uint64_t itemEnd);
    bool ReadPixelLayout(uint32_t length);
    bool ReadUtf16String(uint32_t length, QString& target);
    bool ReadTimestamp(uint32_t length, FileTime& target);
    bool ReadEssenceContainerLabel(uint32_t length);
    bool ReadBatch(uint32_t length, uint32_t itemSize, bool sizeRequiredWhenEmpty,
                   std::vector<Uid128>* target);
    bool ReadIndexEntries(uint64_t itemEnd);
    bool ReadRational(int64_t& numerator, int64_t& denominator);
    size_t FindTrack(const Uid128& instance);
    size_t FindSequence(const Uid128& instance);

    // Essence peeks and results.
    bool ReadPictureEssence(uint64_t length);
    bool ReadSoundEssence(uint64_t length);
    bool ReadMpegVideoHeader(uint64_t length);
    bool ReadVc3Header(uint64_t length);
    bool ReadMpegAudioHeader();
    QString GetVideoFormatName() const;
    QString GetAudioFormatName() const;
    void ComposeResults();
    void SetVideoFormat();
    size_t FindMaterialPackage();
    void TakeTrackDuration(size_t package, int32_t dataKind);
    void SetMpegBitDepth();
    void SetAudioBitRate();

    uint8_t m_registryDesignator = 0;
    uint64_t m_packetLength = 0;
    uint64_t m_setSampleRate = 0;
    uint64_t m_essenceStart = 0;
    uint64_t m_essenceEnd = 0;
    bool m_setIsPicture = false;
    bool m_setIsSound = false;
    bool m_soundPending = true;
    bool m_picturePending = true;
    int32_t m_pictureDescriptors = 0;
    int32_t m_soundDescriptors = 0;
    int32_t m_bodyPictureDescriptors = 0;
    int32_t m_bodySoundDescriptors = 0;
    int32_t m_footerPictureDescriptors = 0;
    int32_t m_footerSoundDescriptors = 0;
    uint64_t m_resyncBytes = 0;
    uint32_t m_keyPrefix = 0;
    uint8_t m_frameLayout = 0;
    uint8_t m_sliceCount = 0;
    uint8_t m_posTableCount = 0;
    uint8_t m_setKind = 0;
    std::unordered_map<uint16_t, Uid128> m_primer;
    std::vector<Track> m_tracks;
    std::vector<Sequence> m_sequences;
    std::vector<MaterialPackage> m_packages;
    std::unordered_map<Uid128, size_t, Uid128Hash> m_trackIndex;
    std::unordered_map<Uid128, size_t, Uid128Hash> m_sequenceIndex;
    Uid128 m_primaryPackage;
    // Scratch of the local set being parsed.
    Uid128 m_setInstance;
    Uid128 m_setSequence;
    uint64_t m_setEditRate = 0;
    int64_t m_setDuration = 0;
    int32_t m_setDataKind = 0;
    uint32_t m_storedHeight = 0;
    uint32_t m_storedWidth = 0;
    uint32_t m_codedHeight = 0;
    uint32_t m_codedWidth = 0;
    uint32_t m_displayHeight = 0;
    uint32_t m_displayWidth = 0;
    std::vector<Uid128> m_partitionContainers;
    std::vector<Uid128> m_pictureCodings;
    std::vector<Uid128> m_soundCompressions;
    std::vector<Uid128> m_pictureLabels;
    std::vector<Uid128> m_soundLabels;
};
