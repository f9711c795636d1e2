#pragma once

#include <QString>

// Music tags; the track and the year hold the text the tag held.
struct CMusicTagInfo {
    QString m_strTrack;  // MP3Track (51)
    QString m_strArtist; // MP3Artist (52)
    QString m_strAlbum;  // MP3Album (53)
    QString m_strYear;   // MP3Year (54)
    QString m_strGenre;  // MP3Genre (55)

    bool operator==(const CMusicTagInfo&) const = default;
};
