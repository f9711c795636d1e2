#pragma once

#include "media/AbstractProperties.h"
#include "platform/FileTime.h"

#include <optional>
#include <vector>

// Reader of Flash Video files: tag headers, Sorenson H.263 picture headers, MP3 frame headers and the
// AMF0 metadata of script tags.
class CFLVProperties : public CAbstractProperties {
public:
    using CAbstractProperties::CAbstractProperties;
    // Opens the file, walks its tags and closes it; false when it cannot be opened or is no FLV file.
    bool ReadProperties(const QString& path) override;

    static QString FlvAudioFormatName(int32_t soundFormat);
    static QString FlvVideoCodecName(int32_t codecId);
    // Created date of a metadata text; 0 when no rule applies.
    static FileTime ParseFlvDateText(const QString& text);
    // Seconds since 1970 of an AMF date (milliseconds and a zone in minutes) with its zone applied;
    // none when the sum does not fit.
    static std::optional<int64_t> AmfDateSeconds(double milliseconds, uint16_t zone);

private:
    bool ReadFlvHeader();
    bool ReadFlvTags();
    bool ReadFlvTag();
    bool ReadFlvAudioTag();
    // The rate and frame size of an AAC sequence header's AudioSpecificConfig.
    void ReadAacSequenceHeader();
    bool ReadFlvVideoTag();
    // The timestamps of the last audio and video tags of the kinds wanted, found walking back from the end
    // through the tag sizes (as many tags as the forward walk reads at most); found is false for a kind
    // not met.
    void FindLastTimes(bool wantAudio, bool& audioFound, uint32_t& audioTime, bool wantVideo,
                       bool& videoFound, uint32_t& videoTime);
    // Length and frames from where the last frame of each stream ends, as mediainfo has them; false when
    // the duration of a stream's frames is not known.
    bool ComposeFromLastFrames();
    bool ReadAmfValue(QString& text, bool& end, int depth);
    bool ReadAmfString(uint32_t length, QString& text);
    bool ReadAmfObject(int depth);
    bool ReadAmfStrictArray(int depth);
    void ApplyMetaDataValue(const QString& key, const QString& value);

    // Reads inside the current tag only (the whole file outside a tag).
    bool Take(uint8_t* buffer, uint32_t count);
    bool TakeByte(uint8_t& value);
    bool TakeWord(uint16_t& value);
    bool Take24(uint32_t& value);
    bool TakeDWord(uint32_t& value);
    bool TakeQWord(uint64_t& value);

    bool m_bHasAudio = false;
    bool m_bHasVideo = false;
    bool m_bAudioSeen = false;
    bool m_bVideoSeen = false;
    uint32_t m_nTagTime = 0;
    std::vector<uint32_t> m_audioTimes;
    std::vector<uint32_t> m_videoTimes;
    uint32_t m_audioFrameSamples = 0; // samples of one audio frame, 0 when the format's are not known
    uint64_t m_dataStart = 0;         // where the first tag's size begins
    uint64_t m_limit = UINT64_MAX;    // end of the tag being read
};

// Reads an FLV file into the records.
void ReadFlvProperties(const QString& path, const CAmPropertyRecords& records, const CAmReadContext& context);
