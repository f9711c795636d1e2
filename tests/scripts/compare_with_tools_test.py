#!/usr/bin/env python3
"""scripts/compare-with-tools.py on a small folder made with ffmpeg, ImageMagick, exiftool, ghostscript,
qpdf and zip: hand-written listings whose cells the tools confirm, the same with cells made wrong, empty
or invented, and a listing of the built program edited by hand. A missing tool fails the test.

Usage: compare_with_tools_test.py PROGRAM"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

import tool_fixtures

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
SCRIPT = os.path.join(ROOT, 'scripts', 'compare-with-tools.py')
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
from toolcheck.cells import length_agrees, measured, number_agrees, same_year  # noqa: E402
from toolcheck.images import camera_agrees  # noqa: E402
from toolcheck.media import AudioRate, audio_rate_agrees, format_agrees, format_names  # noqa: E402

PROGRAM = None
TOOLS = ['exiftool', 'mediainfo', 'pdfinfo', 'zipinfo', 'md5sum', 'sha1sum', 'sha256sum', 'sha512sum']
HEADER = ['Number', 'Path', 'Name', 'Size', 'Last write date', 'CRC32', 'Title', 'Artist', 'Track', 'Comments',
          'Created', 'Page count', 'Video format', 'Audio format', 'Frequency', 'Channels', 'Width', 'Height',
          'Camera', 'Exposure', 'Aperture', 'ISO speed']
SUMMARY = re.compile(r'^(\S+)\s+(?:[a-z]+\s+)?([0-9]+)\s+([0-9]+)\s+([0-9]+)\s+([0-9]+)$')


def run_script(*arguments):
    env = dict(os.environ, TZ='UTC')
    return subprocess.run([sys.executable, SCRIPT] + list(arguments), capture_output=True, text=True, env=env)


def summary(output):
    """The summary's counts by reader: (agree, wrong, extra, missing)."""
    found = {}
    for line in output.splitlines():
        match = SUMMARY.match(line)
        if match:
            found[match.group(1)] = tuple(int(n) for n in match.groups()[1:])
    return found


def write_csv(path, header, rows):
    """A CSV listing in the program's form: UTF-8 with its byte-order mark, CR LF, ";", a title line."""
    text = io.StringIO()
    writer = csv.writer(text, delimiter=';', lineterminator='\r\n')
    writer.writerow(['Ambrelon listing'])
    writer.writerow(header)
    for row in rows:
        writer.writerow([row.get(name, '') for name in header])
    with open(path, 'w', encoding='utf-8-sig', newline='') as f:
        f.write(text.getvalue())


def zip_rows(folder, archive):
    """The rows of an archive's entries, from Python's zipfile."""
    rows = []
    with zipfile.ZipFile(os.path.join(folder, archive)) as z:
        for entry in z.infolist():
            parent, _, name = entry.filename.rstrip('/').rpartition('/')
            path = os.path.join(folder, archive, parent).rstrip('/')
            if entry.is_dir():
                rows.append({'Path': path, 'Name': name + '/', 'Size': '<DIR>'})
                continue
            stamp = '%04d-%02d-%02d %02d:%02d:%02d' % entry.date_time
            rows.append({'Path': path, 'Name': name, 'Size': str(entry.file_size), 'Last write date': stamp,
                         'CRC32': f'{entry.CRC:08X}'})
    return rows


def agreeing_rows(folder):
    """Rows whose every cell is what the fixtures were made with."""
    rows = [
        {'Path': os.path.join(folder, 'images'), 'Name': 'exif.jpg', 'Video format': 'JPEG', 'Width': '80',
         'Height': '60', 'Camera': 'Canon EOS 5D Mark IV', 'Exposure': '0.0040 s (1/250)', 'Aperture': 'f/5.6',
         'ISO speed': '200', 'Created': '2021-05-06 07:08:09', 'Comments': 'A comment in EXIF'},
        {'Path': os.path.join(folder, 'audio'), 'Name': 'cbr.mp3', 'Title': 'Morning Song',
         'Artist': 'The Testers', 'Track': '3', 'Audio format': 'MPEG-1 Layer 3', 'Frequency': '44.10 kHz',
         'Channels': '2'},
        {'Path': os.path.join(folder, 'documents'), 'Name': 'two-pages.pdf', 'Title': 'Two Pages',
         'Created': '2020-01-02 02:04:05', 'Page count': '2'},
        {'Path': os.path.join(folder, 'documents'), 'Name': 'hand.pdf', 'Title': 'Hand made',
         'Created': '2000-01-01 04:59:59', 'Page count': '1'},
        {'Path': os.path.join(folder, 'documents'), 'Name': 'object-streams.pdf', 'Title': 'Hand made',
         'Created': '2000-01-01 04:59:59', 'Page count': '1'},
    ]
    for row in rows:
        with open(os.path.join(row['Path'], row['Name']), 'rb') as f:
            row['CRC32'] = f'{zlib.crc32(f.read()):08X}'
    return rows + zip_rows(folder, 'archive.zip') + zip_rows(folder, 'stored.zip')


def find(rows, name):
    return next(row for row in rows if row['Name'] == name)


class CompareWithTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = tool_fixtures.missing_tools() + [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            raise AssertionError(f'missing tools: {", ".join(missing)} (scripts/install-deps.sh installs them)')
        cls.work = tempfile.mkdtemp(prefix='compare-with-tools-test-')
        cls.folder = os.path.join(cls.work, 'fixtures')
        os.makedirs(os.path.join(cls.folder, 'images'))
        os.makedirs(os.path.join(cls.folder, 'audio'))
        tool_fixtures.make_exif_jpeg(os.path.join(cls.folder, 'images'))
        tool_fixtures.make_cbr_song(os.path.join(cls.folder, 'audio'))
        tool_fixtures.make_documents(cls.folder)
        tool_fixtures.make_archive(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def listing(self, name, rows, header=HEADER):
        path = os.path.join(self.work, name)
        write_csv(path, header, rows)
        return path

    def test_cells_the_tools_confirm_agree(self):
        listing = self.listing('agree.csv', agreeing_rows(self.folder))
        done = run_script(self.folder, '--listing', listing)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        absent = re.search(r'^Not in the listing, so not compared: (.*)$', done.stdout, re.M)
        self.assertTrue(absent, done.stdout)
        absent = absent.group(1).split(', ')
        self.assertTrue({'Album', 'Length', 'MD5'} <= set(absent), absent)
        self.assertFalse(set(HEADER) & set(absent), absent)
        counts = summary(done.stdout)
        # Every cell written is compared: 9 of the JPEG, 6 of the MP3, 3 of each PDF, of the archives each
        # entry's row and a file's size, time and CRC-32 (3 files, 1 folder), and the files' CRC-32.
        self.assertEqual(counts['JPEG'], (9, 0, 0, 0))
        self.assertEqual(counts['MP3'], (6, 0, 0, 0))
        self.assertEqual(counts['PDF'], (9, 0, 0, 0))
        self.assertEqual(counts['ZIP'], (4 + 3 * 3, 0, 0, 0))
        self.assertEqual(counts['checksums'], (5, 0, 0, 0))

    def test_wrong_invented_and_empty_cells_are_reported(self):
        rows = agreeing_rows(self.folder)
        edits = [
            # (row, column, cell, verdict and the line's file, column, listing and tool values)
            ('exif.jpg', 'Width', '81', 'wrong    images/exif.jpg | Width | listing "81" | tool "80"'),
            ('exif.jpg', 'Exposure', '0.0041 s (1/244)',
             'wrong    images/exif.jpg | Exposure | listing "0.0041 s (1/244)" | tool "0.004"'),
            ('exif.jpg', 'Camera', '', 'missing  images/exif.jpg | Camera | listing "" | tool '
                                        '"make "Canon", model "Canon EOS 5D Mark IV""'),
            ('cbr.mp3', 'Frequency', '44.20 kHz',
             'wrong    audio/cbr.mp3 | Frequency | listing "44.20 kHz" | tool "44100 Hz"'),
            ('cbr.mp3', 'Video format', 'H.264',
             'extra    audio/cbr.mp3 | Video format | listing "H.264" | tool ""'),
            ('two-pages.pdf', 'Created', '2020-01-02 03:04:05',
             'wrong    documents/two-pages.pdf | Created | listing "2020-01-02 03:04:05" | tool '
             '"2020-01-02 02:04:05"'),
            ('data.bin', 'Size', '197', 'wrong    archive.zip/inner/data.bin | Size | listing "197" | tool "196"'),
        ]
        for name, column, cell, _ in edits:
            find(rows, name)[column] = cell
        rows.remove(find(rows, 'notes.txt'))
        done = run_script(self.folder, '--listing', self.listing('edited.csv', rows))
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        lines = [line.strip() for line in done.stdout.splitlines()]
        for _, _, _, line in edits:
            self.assertIn(line, lines)
        self.assertIn('missing  archive.zip/notes.txt | Name | listing "" | tool "notes.txt"', lines)
        # Within a reader a wrong value comes before an empty cell.
        jpeg = [line for line in lines if 'images/exif.jpg' in line]
        self.assertEqual([line.split()[0] for line in jpeg], ['wrong', 'wrong', 'missing'])
        counts = summary(done.stdout)
        self.assertEqual(counts['JPEG'], (9 - 3, 2, 0, 1))
        self.assertEqual(counts['ZIP'][1:], (1, 0, 1))

    def test_a_listing_of_the_program_is_read_as_written(self):
        written = os.path.join(self.work, 'program.csv')
        done = run_script(self.folder, '--program', PROGRAM, '--write-listing', written)
        # The program's listing of these files agrees with the tools in every compared cell.
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        before = summary(done.stdout)
        self.assertEqual([counts[1:] for counts in before.values()], [(0, 0, 0)] * len(before), done.stdout)
        self.assertNotIn('Not in the listing', done.stdout, 'the program lists every column compared')
        self.assertTrue({'JPEG', 'MP3', 'PDF', 'ZIP', 'checksums', 'all'} <= set(before), done.stdout)
        # Every file outside the archives has its eight checksums compared.
        self.assertEqual(sum(before['checksums']), 5 * 8)

        with open(written, encoding='utf-8-sig', newline='') as f:
            records = list(csv.reader(f, delimiter=';'))
        header = next(r for r in records if 'Name' in r)
        record = next(r for r in records if len(r) == len(header) and r[header.index('Name')] == 'exif.jpg')
        self.assertEqual(record[header.index('Width')], '80', 'the program lists the width exiftool reads')
        record[header.index('Width')] = '999'
        # Two columns are named Comments: the executable's comes first, the document's (EXIF's) second.
        comments = [at for at, name in enumerate(header) if name == 'Comments']
        self.assertEqual(len(comments), 2, header)
        record[comments[1]] = 'Edited'
        edited = os.path.join(self.work, 'program-edited.csv')
        with open(edited, 'w', encoding='utf-8-sig', newline='') as f:
            csv.writer(f, delimiter=';', lineterminator='\r\n').writerows(records)
        done = run_script(self.folder, '--listing', edited)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        lines = [line.strip() for line in done.stdout.splitlines()]
        self.assertIn('wrong    images/exif.jpg | Width | listing "999" | tool "80"', lines)
        self.assertIn('wrong    images/exif.jpg | Comments | listing "Edited" | tool "A comment in EXIF"', lines)
        agree, wrong, extra, missing = before['JPEG']
        self.assertEqual(summary(done.stdout)['JPEG'], (agree - 2, wrong + 2, extra, missing))

    def test_names_with_control_characters_are_compared(self):
        # mediainfo and exiftool write such a name raw into their JSON.
        folder = os.path.join(self.work, 'control')
        os.makedirs(folder, exist_ok=True)
        names = {'cbr.mp3': 'tab\there\x01.mp3', 'exif.jpg': 'bell\x07\x1f.jpg'}
        rows = []
        for row in agreeing_rows(self.folder):
            if row['Name'] in names:
                shutil.copyfile(os.path.join(row['Path'], row['Name']), os.path.join(folder, names[row['Name']]))
                rows.append(dict(row, Path=folder, Name=names[row['Name']]))
        done = run_script(folder, '--listing', self.listing('control.csv', rows))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn('Traceback', done.stderr)
        counts = summary(done.stdout)
        self.assertEqual(counts['MP3'], (6, 0, 0, 0))
        self.assertEqual(counts['JPEG'], (9, 0, 0, 0))

    def test_bad_use_ends_with_status_2(self):
        not_a_listing = os.path.join(self.work, 'not-a-listing.csv')
        with open(not_a_listing, 'w') as f:
            f.write('just text\n')
        of_fixtures = self.listing('of-fixtures.csv', agreeing_rows(self.folder))
        other_folder = os.path.join(self.work, 'other')
        os.makedirs(other_folder, exist_ok=True)
        cases = [
            ([os.path.join(self.work, 'no-such-folder')], 'no such folder'),
            ([other_folder, '--listing', of_fixtures], 'lists nothing in'),
            ([self.folder, '--listing', not_a_listing], 'is no CSV listing'),
            ([self.folder, '--listing', os.path.join(self.work, 'absent.csv')], 'no such listing'),
            ([self.folder, '--program', os.path.join(self.work, 'no-program')], 'no program at'),
            ([self.folder, '--no-such-switch'], 'unrecognized arguments'),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = run_script(*arguments)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn(message, done.stderr)


class Tolerances(unittest.TestCase):
    def test_numbers_agree_within_their_shown_rounding(self):
        cases = [
            # (cell, tool value, tool's unit, scale to the listing's unit, agrees)
            ('44.10 kHz', 44100, 0, 0.001, True),
            ('44.11 kHz', 44100, 0, 0.001, False),
            ('95 DPI', 95.9866, 0, 1, True),     # truncated
            ('96 DPI', 95.9866, 0, 1, True),     # rounded
            ('97 DPI', 95.9866, 0, 1, False),
            ('94 DPI', 95.9866, 0, 1, False),
            ('337 kbps', 337075, 1, 0.001, True),
            ('338 kbps', 337075, 1, 0.001, False),
            ('336 kbps', 337075, 1, 0.001, False),
            ('29.97', 29.970, 0.001, 1, True),
            ('29.98', 29.970, 0.001, 1, False),
            ('f/5.6', 5.6, 0, 1, True),
            ('f/5.7', 5.6, 0, 1, False),
            ('50.0 mm', 50, 0, 1, True),
        ]
        for cell, value, unit, scale, agrees in cases:
            with self.subTest(cell=cell, value=value):
                self.assertEqual(number_agrees(cell, value, unit, scale), agrees)

    def test_an_aac_rate_is_mediainfos_or_the_stated_one(self):
        snapped = AudioRate(measured('96000'), measured('96695'))
        plain = AudioRate(measured('96000'), None)
        cases = [('96 kbps', snapped, True), ('97 kbps', snapped, True), ('98 kbps', snapped, False),
                 ('94 kbps', snapped, False), ('96 kbps', plain, True), ('97 kbps', plain, False)]
        for cell, rate, agrees in cases:
            with self.subTest(cell=cell, stated=str(rate.stated)):
                self.assertEqual(audio_rate_agrees(cell, rate), agrees)

    def test_a_year_is_the_date_as_written_or_its_year(self):
        cases = [('2004-12-03', '2004-12-03', True), ('2005', '2005-08-08', True), ('2005', '2005', True),
                 ('2006', '2005-08-08', False), ('2005-08', '2005-08-08', False), ('05', '2005-08-08', False),
                 ('2005-08-09', '2005-08-08', False)]
        for cell, date, agrees in cases:
            with self.subTest(cell=cell, date=date):
                self.assertEqual(same_year(cell, date), agrees)

    def test_lengths_agree_to_the_millisecond(self):
        cases = [('00:00:02.533', '2.533', True), ('00:00:02.534', '2.533', True),
                 ('00:00:02.532', '2.533', True), ('00:00:02.531', '2.533', False),
                 ('00:00:02.536', '2.533', False), ('01:00:00.000', '3600.000', True),
                 ('00:00:03', '3.000', False)]
        for cell, seconds, agrees in cases:
            with self.subTest(cell=cell, seconds=seconds):
                self.assertEqual(length_agrees(cell, measured(seconds)), agrees)

    def test_a_format_cell_names_what_mediainfo_names(self):
        layer3 = {'Format': 'MPEG Audio', 'Format_Version': '1', 'Format_Profile': 'Layer 3'}
        mpeg2 = {'Format': 'MPEG Video', 'Format_Version': '2'}
        avc = {'Format': 'AVC', 'CodecID': 'avc1'}
        cases = [('MPEG-1 Layer 3', layer3, True), ('MPEG Audio Layer 3', layer3, True),
                 ('MPEG Audio', layer3, True), ('MPEG-1 Layer 2', layer3, False),
                 ('MPEG-2 Layer 3', layer3, False), ('MPEG Audio Layer 1', layer3, False),
                 ('MPEG-2', mpeg2, True), ('MPEG-1', mpeg2, False),
                 ('H.264/AVC (AVC1)', avc, True),
                 ('MPEG4/ISO/AVC', {'Format': 'AVC', 'CodecID': 'V_MPEG4/ISO/AVC'}, True),
                 ('MPEG-2 Transport Stream', avc, False),
                 ('Sorenson H.263', {'Format': 'Sorenson Spark', 'CodecID': '2'}, True),
                 ('WMA version 2', {'Format': 'WMA', 'Format_Version': '2', 'CodecID': '161'}, True),
                 ('WMA version 1', {'Format': 'WMA', 'Format_Version': '2', 'CodecID': '161'}, False),
                 ('MPEG Audio Layer 3', {'Format': 'AAC', 'CodecID': '15-2'}, False),
                 # A name is compared whole, or as one of the names of its family.
                 ('PCM', {'Format': 'PCM', 'CodecID': '1'}, True),
                 ('ADPCM', {'Format': 'PCM', 'CodecID': '1'}, False),
                 ('PCM big-endian', {'Format': 'PCM', 'CodecID': 'twos'}, True),
                 ('DVD Audio (LPCM)', {'Format': 'PCM'}, True),
                 ('Linear PCM, little endian', {'Format': 'PCM', 'CodecID': '3'}, True),
                 ('AC-3', {'Format': 'AC-3'}, True),
                 ('E-AC-3', {'Format': 'AC-3'}, False),
                 ('Enhanced AC-3', {'Format': 'AC-3'}, False),
                 ('AC-3', {'Format': 'E-AC-3'}, False),
                 ('Enhanced AC-3 (EC-3)', {'Format': 'E-AC-3', 'CodecID': 'ec-3'}, True),
                 ('AAC', {'Format': 'AAC', 'CodecID': 'mp4a-40-2'}, True),
                 ('AAC (MP4A)', {'Format': 'AAC', 'CodecID': 'mp4a-40-2'}, True),
                 ('not AAC', {'Format': 'AAC', 'CodecID': 'mp4a-40-2'}, False),
                 ('AAC (MP4A)', {'Format': 'MPEG Audio', 'Format_Version': '1', 'Format_Profile': 'Layer 3',
                                 'CodecID': 'mp4a-6B'}, False),
                 ('VORBIS', {'Format': 'Vorbis', 'CodecID': 'A_VORBIS'}, True),
                 ('MPEG-2 Video', mpeg2, True),
                 ('MPEG-2 Video Extra', mpeg2, False),
                 ('Windows Media Video 8 (WMV2)', {'Format': 'WMV2', 'CodecID': 'WMV2'}, True),
                 ('H.263 (S263)', {'Format': 'H.263', 'CodecID': 's263'}, True)]
        for cell, track, agrees in cases:
            with self.subTest(cell=cell, track=track):
                self.assertEqual(format_agrees(cell, format_names('Video')({'Video': track})), agrees)

    def test_a_camera_is_its_model_after_its_make(self):
        cases = [('Canon EOS 5D', 'Canon', 'Canon EOS 5D', True),
                 ('NIKON D750', 'NIKON CORPORATION', 'NIKON D750', True),
                 ('FUJIFILM X-T3', 'FUJIFILM', 'X-T3', True),
                 ('Kodak DC240', 'EASTMAN KODAK COMPANY', 'DC240', True),
                 ('HP PhotoSmart', 'Hewlett-Packard', 'PhotoSmart', True),
                 ('X-T3', 'FUJIFILM', 'X-T3', False),
                 ('Sony X-T3', 'FUJIFILM', 'X-T3', False),
                 ('FUJIFILM X-T2', 'FUJIFILM', 'X-T3', False)]
        for cell, make, model, agrees in cases:
            with self.subTest(cell=cell):
                self.assertEqual(camera_agrees(cell, (make, model)), agrees)


if __name__ == '__main__':
    PROGRAM = sys.argv.pop(1)
    unittest.main()
