"""Audio and video files against mediainfo --Output=JSON: the first general, video and audio track."""
import dataclasses
import json
import re
import subprocess

from toolcheck.batches import batched
from toolcheck.cells import Check, length_agrees, measured, measured_agrees, same_text, same_year, whole_number_agrees

TOOL = 'mediainfo'
KILO = 0.001


def read_batch(paths):
    done = subprocess.run([TOOL, '--Output=JSON', '--'] + paths, capture_output=True)
    if not done.stdout.strip():
        return {}
    # A file name's control characters come raw.
    found = json.loads(done.stdout, strict=False)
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


def probed_bit_rate(path):
    """ffprobe's bit rate of the file's first audio stream (bit/s, as text); None where it gives none."""
    done = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'a:0', '-show_entries',
                           'stream=bit_rate', '-of', 'json', '--', path], capture_output=True)
    try:
        # ffprobe ends its JSON early on a file it cannot read.
        streams = json.loads(done.stdout or b'{}', strict=False).get('streams') or [{}]
    except ValueError:
        return None
    rate = streams[0].get('bit_rate')
    return None if rate in (None, '', 'N/A') else rate


def read_records(paths):
    """mediainfo's tracks of each file, by path: {'General': {...}, 'Video': {...}, 'Audio': {...}}, the
    first track of each kind. An AAC track also holds ffprobe's reading of its rate (STATED_RATE)."""
    records = batched(read_batch, paths)
    for path, tracks in records.items():
        audio = tracks.get('Audio')
        if audio and audio.get('Format') == 'AAC' and path:
            audio[STATED_RATE] = probed_bit_rate(path)
    return records


# mediainfo shows an AAC rate near a standard one as that one (96000 for the 96695 an esds states); ffprobe
# shows the rate the file states.
STATED_RATE = 'ffprobe BitRate'


@dataclasses.dataclass
class AudioRate:
    """mediainfo's audio bit rate, and the rate the file states as ffprobe reads it (AAC only)."""
    shown: object
    stated: object

    def __str__(self):
        return str(self.shown)


def audio_rate(tracks):
    shown = measured(field('Audio', 'BitRate', 'BitRate_Nominal')(tracks))
    if shown is None:
        return None
    return AudioRate(shown, measured((tracks.get('Audio') or {}).get(STATED_RATE)))


def audio_rate_agrees(listing_text, rate):
    agrees = measured_agrees(KILO)
    return agrees(listing_text, rate.shown) or (rate.stated is not None and agrees(listing_text, rate.stated))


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


def in_unit(unit):
    """The tool's number as the report shows it: as the tool gave it, with its unit."""
    return lambda m: f'{m.text} {unit}'


# The names the listing gives a format of mediainfo, besides mediainfo's own name (each a whole name).
FAMILIES = {
    'AVC': ['H.264/AVC'],
    'E-AC-3': ['Enhanced AC-3'],
    'ALAC': ['ALAC lossless'],
    'PCM': ['PCM big-endian', 'PCM little-endian', 'PCM 24-bit', 'PCM 32-bit', 'DVD Audio (LPCM)',
            'Linear PCM, platform endian', 'Linear PCM, little endian'],
    'MPEG-4 Visual': ['MPEG-4 Visual draft 1', 'MPEG-4 Visual draft 2', 'MPEG-4 Visual draft 3'],
    'Sorenson Spark': ['Sorenson H.263'],
    'WMV2': ['Windows Media Video 8'],
}
# A name with the code of the file in brackets after it, as the codec tables show it.
WITH_CODE = re.compile(r'(.*\S) \([^()]+\)')


def format_names(kind):
    """The names the format cell may hold for the first track of the kind, each as the whole cell or followed
    by a code in brackets: mediainfo's format name or a name of its family, MPEG audio as "MPEG-v Layer n"
    or "MPEG Audio Layer n", MPEG video as "MPEG-v" or "MPEG-v Video", WMA as "WMA version v", or mediainfo's
    codec id (one with a letter; a Matroska id also without its track type, "V_")."""
    def value(tracks):
        track = tracks.get(kind) or {}
        name = track.get('Format')
        if not name:
            return None
        version = track.get('Format_Version')
        profile = track.get('Format_Profile') or ''
        names = [name] + FAMILIES.get(name, [])
        if name == 'MPEG Audio' and profile.startswith('Layer'):
            names += ([f'MPEG-{version} {profile}'] if version else []) + [f'MPEG Audio {profile}']
            if profile in ('Layer 1', 'Layer 2'):
                names.append('MPEG Audio Layer 1/2')
        if name == 'MPEG Video':
            names += [f'MPEG-{version or 1}', f'MPEG-{version or 1} Video']
        if name == 'WMA' and version:
            names.append(f'WMA version {version}')
        codec = track.get('CodecID') or ''
        if len(codec) >= 4 and any(c.isalpha() for c in codec):
            names.append(codec)
            if re.match(r'[VAS]_', codec):
                names.append(codec[2:])
        return names
    return value


def format_agrees(listing_text, names):
    """The cell is one of the names as a whole (letter case aside), or one followed by a code in brackets."""
    wanted = {name.lower() for name in names}
    with_code = WITH_CODE.fullmatch(listing_text)
    return listing_text.lower() in wanted or (with_code is not None and with_code.group(1).lower() in wanted)


def format_shown(names):
    return ' or '.join(names)


CHECKS = [
    Check('Video format', format_names('Video'), format_agrees, format_shown),
    Check('Audio format', format_names('Audio'), format_agrees, format_shown),
    Check('Length', number('General', 'Duration'), length_agrees, in_unit('s')),
    Check('Width', whole('Video', 'Width'), whole_number_agrees),
    Check('Height', whole('Video', 'Height'), whole_number_agrees),
    Check('Frames/sec', number('Video', 'FrameRate'), measured_agrees(), extra_counts=False),
    Check('Frames', whole('Video', 'FrameCount'), whole_number_agrees, extra_counts=False),
    Check('Video bitrate', number('Video', 'BitRate', 'BitRate_Nominal'), measured_agrees(KILO),
          in_unit('bit/s'), extra_counts=False),
    Check('Frequency', number('Audio', 'SamplingRate'), measured_agrees(KILO), in_unit('Hz')),
    Check('Channels', whole('Audio', 'Channels'), whole_number_agrees),
    Check('BPC', whole('Audio', 'BitDepth'), whole_number_agrees, extra_counts=False),
    Check('Audio bitrate', audio_rate, audio_rate_agrees, lambda rate: in_unit('bit/s')(rate.shown),
          extra_counts=False),
    Check('Title', text('General', 'Title', 'Track'), same_text, extra_counts=False),
    Check('Artist', text('General', 'Performer'), same_text, extra_counts=False),
    Check('Album', text('General', 'Album'), same_text, extra_counts=False),
    Check('Year', text('General', 'Recorded_Date'), same_year, extra_counts=False),
    Check('Genre', text('General', 'Genre'), same_text, extra_counts=False),
    Check('Track', track_number, track_agrees, track_shown, extra_counts=False),
    Check('Comments', text('General', 'Comment'), same_text, extra_counts=False),
]
