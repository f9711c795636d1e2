"""Audio and video files against mediainfo --Output=JSON: the first general, video and audio track."""
import json
import subprocess

from toolcheck.cells import Check, length_agrees, measured, measured_agrees, same_text, whole_number_agrees

TOOL = 'mediainfo'
KILO = 0.001


def read_records(paths):
    """mediainfo's tracks of each file, by path: {'General': {...}, 'Video': {...}, 'Audio': {...}}, the
    first track of each kind."""
    if not paths:
        return {}
    done = subprocess.run([TOOL, '--Output=JSON', '--'] + paths, capture_output=True)
    if not done.stdout.strip():
        return {}
    found = json.loads(done.stdout)
    if isinstance(found, dict):
        found = [found]
    records = {}
    for entry in found:
        media = entry.get('media') or {}
        tracks = {}
        for track in media.get('track', []):
            tracks.setdefault(track.get('@type'), track)
        records[media.get('@ref')] = tracks
    return records


def field(kind, *names):
    """The first of the names that the first track of the kind gives."""
    def value(tracks):
        track = tracks.get(kind) or {}
        for name in names:
            if track.get(name) not in (None, ''):
                return track[name]
        return None
    return value


def number(kind, *names):
    return lambda tracks: measured(field(kind, *names)(tracks))


def text(kind, *names):
    def value(tracks):
        found = field(kind, *names)(tracks)
        return None if found is None else str(found)
    return value


def track_number(tracks):
    general = tracks.get('General') or {}
    position = general.get('Track_Position')
    if position in (None, ''):
        return None
    return (str(position), str(general.get('Track_Position_Total') or ''))


def track_agrees(listing_text, value):
    """The track's number, alone or with the tracks' count after a slash, as the tag holds it."""
    position, total = value
    return listing_text == position or (total != '' and listing_text == f'{position}/{total}')


def track_shown(value):
    position, total = value
    return position + (f' of {total}' if total else '')


def whole(kind, name):
    def value(tracks):
        found = measured(field(kind, name)(tracks))
        return None if found is None else int(found.value)
    return value


CHECKS = [
    Check('Length', number('General', 'Duration'), length_agrees),
    Check('Width', whole('Video', 'Width'), whole_number_agrees),
    Check('Height', whole('Video', 'Height'), whole_number_agrees),
    Check('Frames/sec', number('Video', 'FrameRate'), measured_agrees(), extra_counts=False),
    Check('Frames', whole('Video', 'FrameCount'), whole_number_agrees, extra_counts=False),
    Check('Video bitrate', number('Video', 'BitRate', 'BitRate_Nominal'), measured_agrees(KILO),
          extra_counts=False),
    Check('Frequency', number('Audio', 'SamplingRate'), measured_agrees(KILO)),
    Check('Channels', whole('Audio', 'Channels'), whole_number_agrees),
    Check('BPC', whole('Audio', 'BitDepth'), whole_number_agrees, extra_counts=False),
    Check('Audio bitrate', number('Audio', 'BitRate', 'BitRate_Nominal'), measured_agrees(KILO),
          extra_counts=False),
    Check('Title', text('General', 'Title', 'Track'), same_text),
    Check('Artist', text('General', 'Performer'), same_text),
    Check('Album', text('General', 'Album'), same_text),
    Check('Year', text('General', 'Recorded_Date'), same_text),
    Check('Genre', text('General', 'Genre'), same_text),
    Check('Track', track_number, track_agrees, track_shown),
    Check('Comments', text('General', 'Comment'), same_text),
]
