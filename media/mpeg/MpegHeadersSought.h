#pragma once

#include <cstdint>

// Which kinds of stream a file announces and whose headers have been read: what decides how far the
// start of a large file is read.
class CMpegHeadersSought {
public:
    void AnnounceVideo() { m_videoAnnounced = true; }
    void AnnounceAudio() { m_audioAnnounced = true; }
    // A video elementary stream: video only.
    void VideoOnly();
    void VideoFound() { m_videoFound = true; }
    void AudioFound() { m_audioFound = true; }
    // Whether a header of an announced kind is still missing, or nothing is announced and not both kinds
    // were found.
    bool Pending() const;

private:
    bool m_videoAnnounced = false;
    bool m_audioAnnounced = false;
    bool m_videoFound = false;
    bool m_audioFound = false;
};
