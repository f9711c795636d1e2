"""Images and their EXIF data against exiftool -j -n -G1."""
import json
import re
import subprocess

from toolcheck.batches import batched
from toolcheck.cells import Check, equal, float_or_none, naive_time, numbers, same_text, whole_number_agrees

TOOL = 'exiftool'
# Samples per pixel of a PNG's colour types (greyscale, RGB, palette, grey and alpha, RGBA).
PNG_SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
METRES_PER_INCH = 0.0254


def tag(record, name, groups):
    """The tag's value in the first of the groups that has it; None where none has."""
    for group in groups:
        value = record.get(f'{group}:{name}')
        if value is not None and value != '':
            return value
    return None


def read_batch(paths):
    done = subprocess.run([TOOL, '-j', '-n', '-G1', '-charset', 'utf8', '--'] + paths, capture_output=True)
    if not done.stdout.strip():
        return {}
    # A file name's control characters come raw.
    return {record['SourceFile']: record for record in json.loads(done.stdout, strict=False)}


def read_records(paths):
    """exiftool's record of each file, by path."""
    return batched(read_batch, paths)


def dimension(name):
    return lambda r: tag(r, name, ['File', 'PNG', 'GIF', 'IFD0'])


def bits_per_pixel(r):
    if 'PNG:BitDepth' in r and r.get('PNG:ColorType') in PNG_SAMPLES:
        return r['PNG:BitDepth'] * PNG_SAMPLES[r['PNG:ColorType']]
    if 'File:BitsPerSample' in r and 'File:ColorComponents' in r:
        return r['File:BitsPerSample'] * r['File:ColorComponents']
    per_sample = r.get('IFD0:BitsPerSample')
    if per_sample is not None:
        samples = [int(v) for v in str(per_sample).split()]
        if len(samples) == 1:
            return samples[0] * int(r.get('IFD0:SamplesPerPixel', 1))
        return sum(samples)
    return tag(r, 'BitsPerPixel', ['GIF', 'File']) or tag(r, 'BitDepth', ['File'])


def resolution(axis):
    """Dots per inch on one axis: from the EXIF or TIFF tags, else JFIF, else PNG's pHYs, else a BMP's
    header; None where the file gives no unit of length."""
    def value(r):
        exif = r.get(f'IFD0:{axis}Resolution')
        if exif is not None and r.get('IFD0:ResolutionUnit', 2) in (2, 3):
            return exif * (2.54 if r.get('IFD0:ResolutionUnit', 2) == 3 else 1)
        jfif = r.get(f'JFIF:{axis}Resolution')
        if exif is None and jfif is not None and r.get('JFIF:ResolutionUnit') in (1, 2):
            return jfif * (2.54 if r['JFIF:ResolutionUnit'] == 2 else 1)
        png = r.get(f'PNG-pHYs:PixelsPerUnit{axis}')
        if png is not None and r.get('PNG-pHYs:PixelUnits') == 1:
            return png * METRES_PER_INCH
        bmp = r.get(f'File:PixelsPerMeter{axis}')
        if bmp:
            return bmp * METRES_PER_INCH
        return None
    return value


def camera(r):
    make, model = r.get('IFD0:Make'), r.get('IFD0:Model')
    if make is None and model is None:
        return None
    return (str(make or '').strip(), str(model or '').strip())


def make_forms(make):
    """The make as the cell may show it, upper case: whole, a word of it, or its initials."""
    words = [w for w in re.split(r'[\s,.-]+', make.upper()) if w]
    return [make.upper(), ''.join(w[0] for w in words)] + words


def camera_agrees(listing_text, value):
    """The cell is the model after the make (or a short form of it), or the model alone where the model
    names the make."""
    make, model = value
    forms = make_forms(make) if make else []
    if listing_text == model:
        return not make or any(form in model.upper() for form in forms)
    if not model:
        return listing_text.upper() in forms
    if not listing_text.endswith(' ' + model):
        return False
    return listing_text[:-len(model) - 1].upper() in forms


def camera_shown(value):
    return f'make "{value[0]}", model "{value[1]}"'


def date_taken(r):
    for name in ('ExifIFD:DateTimeOriginal', 'ExifIFD:CreateDate', 'IFD0:ModifyDate'):
        if r.get(name):
            return naive_time(r[name], '%Y:%m:%d %H:%M:%S')
    return None


def exposure(r):
    return float_or_none(tag(r, 'ExposureTime', ['ExifIFD']) or tag(r, 'ShutterSpeedValue', ['ExifIFD']))


def exposure_agrees(listing_text, value):
    """"0.0040 s (1/250)": the seconds to four decimals, and the fraction, where shown, to the nearest
    whole denominator."""
    if not numbers()(listing_text, value):
        return False
    fraction = re.search(r'\(1/([0-9]+)\)', listing_text)
    return fraction is None or int(fraction.group(1)) == int(1 / value + 0.5)


def aperture(r):
    return float_or_none(tag(r, 'FNumber', ['ExifIFD']) or tag(r, 'ApertureValue', ['ExifIFD']))


def iso(r):
    return tag(r, 'ISO', ['ExifIFD']) or tag(r, 'ExposureIndex', ['ExifIFD'])


def text_tag(name, groups):
    def value(r):
        found = tag(r, name, groups)
        return None if found is None else str(found)
    return value


def user_comment(r):
    found = tag(r, 'UserComment', ['ExifIFD']) or tag(r, 'XPComment', ['IFD0'])
    return None if found is None else str(found)


CHECKS = [
    Check('Video format', text_tag('FileType', ['File']), same_text),
    Check('Width', dimension('ImageWidth'), whole_number_agrees),
    Check('Height', dimension('ImageHeight'), whole_number_agrees),
    Check('BPP', bits_per_pixel, whole_number_agrees),
    Check('Horizontal resolution', resolution('X'), numbers(), extra_counts=False),
    Check('Vertical resolution', resolution('Y'), numbers(), extra_counts=False),
    Check('Camera', camera, camera_agrees, camera_shown),
    Check('Created', date_taken, equal),
    Check('Exposure', exposure, exposure_agrees),
    Check('Aperture', aperture, numbers()),
    Check('Focal length', lambda r: float_or_none(tag(r, 'FocalLength', ['ExifIFD'])), numbers()),
    Check('ISO speed', iso, whole_number_agrees),
    Check('Body serial', text_tag('SerialNumber', ['ExifIFD']), same_text, extra_counts=False),
    Check('Lens', text_tag('LensModel', ['ExifIFD']), same_text, extra_counts=False),
    Check('Lens serial', text_tag('LensSerialNumber', ['ExifIFD']), same_text, extra_counts=False),
    Check('Comments', user_comment, same_text),
]
