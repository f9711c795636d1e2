#!/usr/bin/env python3
"""Writes a folder of small media, document and archive files made with outside tools (ffmpeg, sox,
ImageMagick's convert, exiftool, ghostscript, qpdf, zip), for scripts/compare-with-tools.py.

Usage: tool_fixtures.py FOLDER   (FOLDER must not exist yet)
"""
import os
import shutil
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fuzz'))
import make_seeds  # noqa: E402  (its PDF writer)

TOOLS = ['ffmpeg', 'sox', 'convert', 'exiftool', 'gs', 'qpdf', 'zip']

# Tag values that every tool must give back as written.
SONG = {'title': 'Morning Song', 'artist': 'The Testers', 'album': 'Fixtures', 'date': '2019',
        'genre': 'Jazz', 'track': '3', 'comment': 'made by ffmpeg'}


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def run(arguments, cwd):
    done = subprocess.run(arguments, cwd=cwd, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f'{" ".join(arguments)} failed: {done.stderr.decode(errors="replace")[-800:]}')


def ffmpeg(cwd, inputs, output, *options):
    arguments = ['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y']
    for source in inputs:
        arguments += ['-f', 'lavfi', '-i', source]
    run(arguments + list(options) + [output], cwd)


def song_metadata(keys=SONG.keys()):
    arguments = []
    for key in keys:
        arguments += ['-metadata', f'{key}={SONG[key]}']
    return arguments


def make_exif_jpeg(images):
    """images/exif.jpg: 80 x 60, greyscale, with a camera's EXIF data."""
    run(['convert', '-size', '80x60', 'gradient:white-black', 'exif.jpg'], images)
    run(['exiftool', '-q', '-overwrite_original', '-Make=Canon', '-Model=Canon EOS 5D Mark IV',
         '-DateTimeOriginal=2021:05:06 07:08:09', '-ExposureTime=0.004', '-FNumber=5.6', '-ISO=200',
         '-FocalLength=50', '-UserComment=A comment in EXIF', '-XResolution=300', '-YResolution=300',
         '-ResolutionUnit=inches', '-SerialNumber=0123456789', '-LensModel=EF50mm f/1.8 STM',
         '-LensSerialNumber=0000c0ffee', 'exif.jpg'], images)


def make_images(folder):
    images = os.path.join(folder, 'images')
    os.makedirs(images)
    run(['convert', '-size', '64x48', 'gradient:red-blue', '-density', '72', '-units', 'PixelsPerInch',
         'plain.jpg'], images)
    make_exif_jpeg(images)
    run(['convert', '-size', '40x30', 'gradient:green-yellow', '-colorspace', 'Gray', 'gray.jpg'], images)
    run(['exiftool', '-q', '-overwrite_original', '-Make=NIKON CORPORATION', '-Model=NIKON D750',
         '-ModifyDate=2018:01:02 03:04:05', '-ExposureTime=0.3333333', '-FNumber=2.8', '-ISO=6400',
         '-FocalLength=35', 'gray.jpg'], images)
    run(['convert', '-size', '48x36', 'gradient:red-white', 'centimetres.jpg'], images)
    run(['exiftool', '-q', '-overwrite_original', '-XResolution=118', '-YResolution=59', '-ResolutionUnit=cm',
         '-XPComment=A comment of Windows', '-Make=OLYMPUS OPTICAL CO.,LTD', '-Model=C2500L',
         'centimetres.jpg'], images)
    run(['convert', '-size', '50x40', 'gradient:blue-white', '-density', '150', '-units', 'PixelsPerInch',
         'rgb.tif'], images)
    run(['exiftool', '-q', '-overwrite_original', '-Make=FUJIFILM', '-Model=X-T3',
         '-DateTimeOriginal=2020:12:24 18:00:00', 'rgb.tif'], images)
    run(['convert', '-size', '30x20', 'gradient:black-white', '-endian', 'MSB', '-colorspace', 'Gray',
         '-depth', '8', 'gray-msb.tif'], images)
    run(['convert', '-size', '32x16', 'gradient:red-green', 'rgb.png'], images)
    run(['convert', '-size', '24x24', 'gradient:red-none', 'alpha.png'], images)
    run(['convert', '-size', '20x10', 'gradient:red-blue', '-colors', '16', '-density', '96', '-units',
         'PixelsPerInch', 'PNG8:palette.png'], images)
    run(['convert', '-size', '33x17', 'gradient:yellow-blue', '-colors', '64', 'anim.gif'], images)
    run(['convert', '-size', '27x13', 'gradient:red-blue', '-type', 'TrueColor', '-density', '72', '-units',
         'PixelsPerInch', 'BMP3:true.bmp'], images)
    run(['convert', '-size', '16x12', 'gradient:red-blue', '-colors', '200', '-type', 'Palette',
         'BMP3:palette.bmp'], images)
    run(['convert', '-size', '32x32', 'gradient:red-blue', 'icon.ico'], images)


def id3v1_tag():
    """An ID3v1.1 tag of the song (genre 8 is Jazz)."""
    def field(text, size):
        return text.encode('latin-1').ljust(size, b'\0')
    return (b'TAG' + field(SONG['title'], 30) + field(SONG['artist'], 30) + field(SONG['album'], 30) +
            field(SONG['date'], 4) + field(SONG['comment'], 28) + bytes([0, int(SONG['track']), 8]))


def make_cbr_song(audio):
    """audio/cbr.mp3: 2.5 s of 44.1 kHz stereo at 128 kbit/s with an ID3v2.3 tag of the song."""
    ffmpeg(audio, ['sine=frequency=440:duration=2.5:sample_rate=44100'], 'cbr.mp3', '-ac', '2', '-c:a',
           'libmp3lame', '-b:a', '128k', '-id3v2_version', '3', *song_metadata())


def make_audio(folder):
    audio = os.path.join(folder, 'audio')
    os.makedirs(audio)
    sine = 'sine=frequency=440:duration=2.5:sample_rate=44100'
    make_cbr_song(audio)
    ffmpeg(audio, ['sine=frequency=300:duration=3.2:sample_rate=22050'], 'vbr.mp3', '-c:a', 'libmp3lame',
           '-q:a', '4', '-id3v2_version', '0')
    with open(os.path.join(audio, 'vbr.mp3'), 'ab') as f:
        f.write(id3v1_tag())
    ffmpeg(audio, ['sine=frequency=350:duration=1.8:sample_rate=32000'], 'id3v24.mp3', '-c:a', 'libmp3lame',
           '-b:a', '64k', '-id3v2_version', '4', '-metadata', 'title=Zwölf Töne', '-metadata', 'track=3/12',
           '-metadata', 'date=2001', '-metadata', 'genre=Klassik')
    ffmpeg(audio, ['sine=frequency=500:duration=1.5:sample_rate=48000'], 'stereo.wav', '-ac', '2',
           '-c:a', 'pcm_s16le', *song_metadata(['title', 'artist', 'genre', 'comment']))
    run(['sox', '-n', '-r', '8000', '-b', '8', '-c', '1', 'mono8.wav', 'synth', '1.25', 'sine', '300'], audio)
    ffmpeg(audio, ['sine=frequency=600:duration=2:sample_rate=96000'], 'hires.flac', '-ac', '2',
           '-sample_fmt', 's32', '-c:a', 'flac', *song_metadata())
    ffmpeg(audio, [sine], 'tags.m4a', '-c:a', 'aac', '-b:a', '96k', *song_metadata())
    ffmpeg(audio, [sine], 'tags.wma', '-c:a', 'wmav2', '-b:a', '64k', *song_metadata())
    ffmpeg(audio, [sine], 'vorbis.ogg', '-c:a', 'libvorbis', '-q:a', '3', *song_metadata())
    ffmpeg(audio, [sine], 'layer2.mp2', '-c:a', 'mp2', '-b:a', '160k')
    run(['sox', '-n', '-r', '22050', '-b', '16', '-c', '2', 'tone.aiff', 'synth', '1.5', 'sine', '440'], audio)
    ffmpeg(audio, ['sine=frequency=440:duration=2:sample_rate=48000'], 'voice.opus', '-c:a', 'libopus',
           '-b:a', '48k', *song_metadata(['title', 'artist']))


def make_video(folder):
    video = os.path.join(folder, 'video')
    os.makedirs(video)
    picture = 'testsrc=size=320x240:rate=25:duration=2'
    sound = 'sine=frequency=440:duration=2:sample_rate=44100'
    ffmpeg(video, [picture, sound], 'h264.mp4', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt',
           'yuv420p', '-c:a', 'aac', '-b:a', '128k', *song_metadata(['title', 'artist', 'comment']))
    ffmpeg(video, ['testsrc=size=160x120:rate=30000/1001:duration=2', sound], 'mpeg4.mov', '-c:v', 'mpeg4',
           '-c:a', 'aac')
    ffmpeg(video, ['testsrc=size=176x144:rate=15:duration=2',
                   'sine=frequency=440:duration=2:sample_rate=16000'], 'h263.3gp', '-c:v', 'h263', '-c:a',
           'aac', '-ac', '1', '-b:a', '32k')
    ffmpeg(video, ['testsrc=size=240x180:rate=24:duration=2', sound], 'h264.mkv', '-c:v', 'libx264',
           '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'libvorbis', *song_metadata(['title']))
    ffmpeg(video, [picture, sound], 'xvid.avi', '-c:v', 'mpeg4', '-vtag', 'XVID', '-b:v', '400k', '-c:a',
           'libmp3lame', '-b:a', '128k')
    ffmpeg(video, ['testsrc=size=320x240:rate=20:duration=2', sound], 'spark.flv', '-c:v', 'flv', '-b:v',
           '300k', '-c:a', 'libmp3lame', '-b:a', '64k')
    ffmpeg(video, [picture, sound], 'wmv2.wmv', '-c:v', 'wmv2', '-b:v', '300k', '-c:a', 'wmav2', '-b:a',
           '64k', *song_metadata(['title', 'artist']))
    ffmpeg(video, ['testsrc=size=352x288:rate=25:duration=2', sound], 'mpeg2.mpg', '-c:v', 'mpeg2video',
           '-b:v', '1000k', '-c:a', 'mp2', '-b:a', '192k')
    ffmpeg(video, [picture, sound], 'h264.ts', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
           '-c:a', 'aac', '-b:a', '96k')
    ffmpeg(video, [picture, sound], 'h264.m2ts', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt',
           'yuv420p', '-c:a', 'ac3', '-b:a', '192k', '-mpegts_m2ts_mode', '1', '-f', 'mpegts')
    ffmpeg(video, ['testsrc=size=720x576:rate=25:duration=1', 'sine=frequency=440:duration=1:sample_rate=48000'],
           'mpeg2.mxf', '-c:v', 'mpeg2video', '-b:v', '5000k', '-c:a', 'pcm_s16le')


POSTSCRIPT = b"""%!PS
[ /Title (Two Pages) /Author (Ann Author) /Subject (Fixtures) /Keywords (pdf, test)
  /Creator (tool_fixtures.py) /CreationDate (D:20200102030405+01'00') /ModDate (D:20210203040506Z)
  /DOCINFO pdfmark
/Helvetica findfont 20 scalefont setfont
72 700 moveto (first page) show showpage
72 700 moveto (second page) show showpage
"""


def pdf_by_hand():
    """A one-page PDF with its information dictionary, written object by object."""
    return make_seeds.pdf([
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>',
        b'<< /Title (Hand made) /Author (Bo Writer) /Creator (by hand)'
        b" /CreationDate (D:19991231235959-05'00') >>",
    ], 4)


def make_documents(folder):
    documents = os.path.join(folder, 'documents')
    os.makedirs(documents)
    with open(os.path.join(documents, 'pages.ps'), 'wb') as f:
        f.write(POSTSCRIPT)
    run(['gs', '-q', '-dNOPAUSE', '-dBATCH', '-sDEVICE=pdfwrite', '-sOutputFile=two-pages.pdf', 'pages.ps'],
        documents)
    os.remove(os.path.join(documents, 'pages.ps'))
    with open(os.path.join(documents, 'hand.pdf'), 'wb') as f:
        f.write(pdf_by_hand())
    run(['qpdf', '--object-streams=generate', 'hand.pdf', 'object-streams.pdf'], documents)


def make_archive(folder):
    content = os.path.join(folder, 'zip-content')
    os.makedirs(os.path.join(content, 'inner'))
    with open(os.path.join(content, 'notes.txt'), 'wb') as f:
        f.write(b'stored text\n' * 20)
    with open(os.path.join(content, 'inner', 'data.bin'), 'wb') as f:
        f.write(zlib.compress(b'x' * 5000) * 7)
    run(['touch', '-d', '2022-07-08 09:10:12', 'notes.txt', 'inner/data.bin', 'inner'], content)
    run(['zip', '-q', '-r', '-X', os.path.join('..', 'archive.zip'), 'notes.txt', 'inner'], content)
    run(['zip', '-q', '-0', os.path.join('..', 'stored.zip'), 'notes.txt'], content)
    shutil.rmtree(content)


def make_fixtures(folder):
    """Fills FOLDER (made here) with the fixtures."""
    os.makedirs(folder)
    make_images(folder)
    make_audio(folder)
    make_video(folder)
    make_documents(folder)
    make_archive(folder)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if missing_tools():
        sys.exit(f'missing tools: {", ".join(missing_tools())}')
    if os.path.lexists(sys.argv[1]):
        sys.exit(f'{sys.argv[1]} exists already: give a new folder')
    make_fixtures(sys.argv[1])
