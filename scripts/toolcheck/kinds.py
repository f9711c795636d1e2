"""Which reader of the program lists a file, by its extension, and which tool it is compared with."""
import dataclasses

from toolcheck import images, media, pdf


@dataclasses.dataclass
class Kind:
    reader: str
    tool: str
    read_records: object  # paths -> {path: record}
    checks: list
    extensions: tuple


def kind(reader, module, extensions):
    return Kind(reader, module.TOOL, module.read_records, module.CHECKS, tuple(extensions.split()))


# The program's classes of extensions that one of the tools reads.
KINDS = [
    kind('JPEG', images, 'jpg jpeg'),
    kind('TIFF', images, 'tif tiff'),
    kind('image', images, 'bmp gif png ico cur pcx tga'),
    kind('MP3', media, 'mp3'),
    kind('WAVE', media, 'wav wave rmi'),
    kind('AVI', media, 'avi divx'),
    kind('ASF', media, 'wma wmv asf dvr-ms'),
    kind('Matroska', media, 'mkv mka mks mk3d'),
    kind('MPEG', media, 'mpg mpeg ts vob'),
    kind('MP4', media, 'mp4 m4a m4b m4p m4r m4v f4v f4p f4a f4b mov qt 3gpp 3gp 3gpp2 3g2 k3g mqv ismv isma'),
    kind('FLAC', media, 'flac'),
    kind('FLV', media, 'flv'),
    kind('MXF', media, 'mxf'),
    kind('M2TS', media, 'mts m2ts'),
    kind('MediaInfo', media, 'ogg ogv oga ogx ogm spx opus mpgv mpv m1v m2v mp2 rm rmvb ra ac3 dts aac ape mac '
                             'aif aiff aifc au w64 wtv'),
    kind('PDF', pdf, 'pdf'),
]


def kind_of(name):
    """The kind of a file name by its last extension (letter case aside); None for the others."""
    extension = name.rsplit('.', 1)[1].lower() if '.' in name else ''
    for k in KINDS:
        if extension in k.extensions:
            return k
    return None
