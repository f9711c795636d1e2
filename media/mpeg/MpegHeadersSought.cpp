/*
 * Tracks which stream kinds a file announces and which headers were found, to decide whether the
 * start of a file still needs reading.
 */
#include "media/mpeg/MpegHeadersSought.h"

void CMpegHeadersSought::VideoOnly() {
    m_videoAnnounced = true;
    m_audioAnnounced = false;
}

bool CMpegHeadersSought::Pending() const {
    if (m_videoFound && m_audioFound)
        return false;
    if (m_videoAnnounced && !m_videoFound)
        return true;
    if (m_audioAnnounced && !m_audioFound)
        return true;
    return !m_videoAnnounced && !m_audioAnnounced;
}
