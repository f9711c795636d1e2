#!/usr/bin/env python3
"""The compiler refuses an include from a layer above: a source of a library, compiled with that library's
own command from compile_commands.json, fails with one such include added and builds without it.

Usage: include_roots_test.py BUILD_DIR
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
BUILD_DIR = None

# (library, header added to one of its sources, whether the compiler finds it)
CASES = [
    ('am_engine_scan', 'engine/run/ListingEngine.h', False),
    ('am_engine_scan', 'engine/rows/RowState.h', False),
    ('am_engine_db', 'engine/state/ProblemLog.h', False),
    ('am_writers', 'listing/OutputFactory.h', False),
    ('am_writers', 'engine/run/ListingEngine.h', False),
    ('am_writers', 'engine/db/ListingDb.h', False),
    ('am_writers', 'engine/rows/RowState.h', False),
    ('am_app_core', 'app/window/MainFrame.h', False),
    ('am_media', 'documents/ChecksumJob.h', False),
    ('am_documents', 'media/AbstractProperties.h', False),
    ('am_model', 'engine/db/ListingDb.h', False),
    ('am_options_model', 'options/pages/FilterPage.h', False),
    ('am_shellext_state', 'platform/Event.h', False),
    # What a library may use stays in reach, down to the bottom layer and through the engine's folders.
    ('am_engine_scan', 'engine/db/ListingDb.h', True),
    ('am_writers', 'model/writer/ListingWriter.h', True),
    ('am_engine_rows', 'model/writer/ListingWriter.h', True),
    ('am_app_window', 'app/core/Configuration.h', True),
    ('am_app_window', 'platform/Event.h', True),
    ('am_media', 'model/Globals.h', True),
]


def library_sources():
    """Library name -> its compile entries, from the object folder each entry writes to."""
    with open(os.path.join(BUILD_DIR, 'compile_commands.json'), encoding='utf-8') as f:
        entries = json.load(f)
    by_library = {}
    for entry in entries:
        arguments = shlex.split(entry['command'])
        output = arguments[arguments.index('-o') + 1] if '-o' in arguments else ''
        for part in output.split('/'):
            if part.endswith('.dir'):
                by_library.setdefault(part[:-len('.dir')], []).append(entry)
    return by_library


def compile_with(entry, added_include):
    """Compiles the entry's source (syntax only) with its own command, the include first if one is given.
    Returns (exit status, compiler output)."""
    arguments = shlex.split(entry['command'])
    if os.path.basename(arguments[0]) == 'ccache':
        arguments = arguments[1:]
    with tempfile.TemporaryDirectory() as folder:
        source = entry['file']
        if added_include:
            source = os.path.join(folder, 'added_include.cpp')
            with open(source, 'w', encoding='utf-8') as f:
                f.write(f'#include "{added_include}"\n#include "{entry["file"]}"\n')
        command, skip = [], 0
        for argument in arguments:
            if skip:
                skip -= 1
            elif argument in ('-o', '-MT', '-MF'):
                skip = 1
            elif argument in ('-MD', '-c'):
                pass
            elif argument == entry['file']:
                command.append(source)
            else:
                command.append(argument)
        done = subprocess.run(command + ['-fsyntax-only'], cwd=entry['directory'], capture_output=True,
                              text=True)
    return done.returncode, done.stdout + done.stderr


class IncludeRootsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sources = library_sources()

    def smallest_source(self, library):
        entries = self.sources.get(library)
        self.assertTrue(entries, f'{library} has no entry in compile_commands.json')
        return min(entries, key=lambda entry: (os.path.getsize(entry['file']), entry['file']))

    def test_an_include_from_above_is_refused_and_one_from_below_found(self):
        for library, header, found in CASES:
            with self.subTest(library=library, header=header):
                # The header exists: only the include folders can keep it out of reach.
                self.assertTrue(os.path.isfile(os.path.join(ROOT, header)), header)
                status, output = compile_with(self.smallest_source(library), header)
                if found:
                    self.assertEqual(status, 0, output)
                else:
                    self.assertNotEqual(status, 0)
                    self.assertIn(f'{header}: No such file or directory', output)

    def test_each_library_source_builds_unchanged(self):
        for library in sorted({case[0] for case in CASES}):
            with self.subTest(library=library):
                entry = self.smallest_source(library)
                self.assertFalse(any(flag == f'-I{ROOT}' for flag in shlex.split(entry['command'])),
                                 f'{library} is compiled with the whole repository as include folder')
                status, output = compile_with(entry, None)
                self.assertEqual(status, 0, output)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1])
