#!/usr/bin/env python3
"""The layer check passes a tree that follows the layers and names each upward include or include folder.

Usage: check_layers_test.py [BUILD_DIR]   (with it, the repository's own build is checked as well)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers.py')
BUILD_DIR = None

QT_CORE = '/usr/include/x86_64-linux-gnu/qt6/QtCore'
QT_WIDGETS = '/usr/include/x86_64-linux-gnu/qt6/QtWidgets'

# The libraries of the tree the tests start from: (source folder, libraries it links, system folders).
LIBRARIES = {
    'am_platform': ('platform', [], [QT_CORE]),
    'am_model': ('model', ['am_platform'], []),
    'am_writer_contract': ('model/writer', ['am_model'], []),
    'am_media': ('media', ['am_model'], []),
    'am_documents': ('documents', ['am_model'], []),
    'am_engine_db': ('engine/db', ['am_model'], []),
    'am_engine_scan': ('engine/scan', ['am_engine_db'], []),
    'am_engine_rows': ('engine/rows', ['am_engine_scan', 'am_writer_contract'], []),
    'am_engine_run': ('engine/run', ['am_engine_rows', 'am_media'], []),
    'am_writers': ('writers', ['am_writer_contract'], []),
    'am_listing': ('listing', ['am_writers', 'am_engine_run'], []),
    'am_shellext_state': ('shellext/state', [], []),
    'am_options_model': ('options/model', ['am_engine_scan', 'am_shellext_state'], []),
    'am_options': ('options/tree', ['am_options_model', 'am_listing'], [QT_WIDGETS]),
    'am_app_core': ('app/core', ['am_options_model', 'am_listing', 'am_shellext_state'], []),
    'am_app_window': ('app/window', ['am_app_core', 'am_options'], [QT_WIDGETS]),
}


def run(root, build=None):
    arguments = [sys.executable, SCRIPT, '--root', root]
    if build:
        arguments += ['--build', build]
    done = subprocess.run(arguments, capture_output=True, text=True)
    return done.returncode, done.stdout


def linked(name, libraries):
    """The library and every library it links, each once."""
    order, pending = [], [name]
    while pending:
        library = pending.pop(0)
        if library not in order:
            order.append(library)
            pending += libraries[library][1]
    return order


class LayerCheckTest(unittest.TestCase):
    def tree(self, files=None, links=None, flags=None, extra_entries=()):
        """A repository with a configured build: files added to (or replacing) the base sources, libraries
        linking more (links: library -> added libraries), compile commands with more flags (flags: library ->
        added arguments), and more compile entries (source, target, arguments)."""
        root = tempfile.mkdtemp()
        self.addCleanup(lambda: shutil.rmtree(root, ignore_errors=True))
        base = {
            'platform/Paths.h': '#pragma once\n#include <QString>\n',
            'model/Globals.h': '#include "platform/Paths.h"\n',
            'model/writer/ListingWriter.h': '#include "model/Globals.h"\n',
            'engine/run/ListingEngine.h': '#include "model/Globals.h"\n#include "media/AbstractProperties.h"\n',
            'engine/rows/RowBuilder.h': '#include "model/writer/ListingWriter.h"\n',
            'media/AbstractProperties.h': '#include "model/Globals.h"\n',
            'writers/Output.h': '#include "model/writer/ListingWriter.h"\n',
            'options/model/OptionTable.h': '#include <QString>\n#include "engine/scan/PreparePath.h"\n'
                                           '#include "shellext/state/Enabling.h"\n',
            'options/tree/DirsTree.h': '#include <QTreeView>\n#include "options/model/OptionTable.h"\n',
            'app/window/MainFrame.h': '#include <QMainWindow>\n#include "app/core/Configuration.h"\n',
            'app/core/Configuration.h': '#include <QString>\n#include "options/model/OptionTable.h"\n',
        }
        base.update(files or {})
        libraries = {name: (folder, deps + (links or {}).get(name, []), system)
                     for name, (folder, deps, system) in LIBRARIES.items()}
        for relative, text in base.items():
            self.write(root, relative, text)
        build = os.path.join(root, 'build')
        entries = []
        for name, (folder, _, _) in libraries.items():
            include = os.path.join(build, 'include', name, folder)
            os.makedirs(os.path.dirname(include), exist_ok=True)
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            os.symlink(os.path.join(root, folder), include)
            source = os.path.join(root, folder, 'Unit.cpp')
            if not os.path.exists(source):
                self.write(root, os.path.join(folder, 'Unit.cpp'), '')
            arguments = self.arguments(name, libraries, flags)
            entries.append(self.entry(build, source, name, folder, arguments))
        for source, target, arguments in extra_entries:
            entries.append(self.entry(build, source.replace('BUILD', build), target, 'generated',
                                      [a.replace('BUILD', build).replace('ROOT', root) for a in arguments]))
        with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
            json.dump(entries, f)
        return root

    @staticmethod
    def write(root, relative, text):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)

    @staticmethod
    def arguments(name, libraries, flags):
        arguments = []
        for library in linked(name, libraries):
            arguments.append(f'-I{os.path.join("BUILD", "include", library)}')
            arguments += [f'-isystem {folder}' for folder in libraries[library][2]]
        return arguments + (flags or {}).get(name, [])

    @staticmethod
    def entry(build, source, target, folder, arguments):
        root = os.path.dirname(build)
        words = ' '.join(a.replace('BUILD', build).replace('ROOT', root) for a in arguments)
        output = f'{folder}/CMakeFiles/{target}.dir/{os.path.basename(source)}.o'
        return {'directory': build, 'file': source,
                'command': f'/usr/bin/c++ -DQT_NO_KEYWORDS {words} -O2 -std=c++20 -o {output} -c {source}'}

    def assert_each_refused(self, cases):
        """Each case, (what the tree gets, expected fault), fails the check with that fault."""
        for changes, expected in cases:
            with self.subTest(expected):
                status, output = run(self.tree(**changes))
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)

    def test_a_tree_that_follows_the_layers_passes(self):
        self.assertEqual(run(self.tree()), (0, ''))

    def test_each_upward_include_is_named(self):
        cases = [
            ('model/Bad.h', '#include "engine/run/ListingEngine.h"\n',
             'model/Bad.h:1: includes engine/run/ListingEngine.h: model/ uses'),
            ('media/Bad.cpp', '\n#include "documents/ChecksumJob.h"\n',
             'media/Bad.cpp:2: includes documents/ChecksumJob.h: media/ uses documents/ChecksumJob.h of another'),
            ('engine/rows/Bad.cpp', '#include "writers/Output.h"\n',
             'engine/rows/Bad.cpp:1: includes writers/Output.h: engine/ uses writers/Output.h of another layer'),
            ('writers/Bad.cpp', '#include "engine/run/ListingEngine.h"\n',
             'writers/Bad.cpp:1: includes engine/run/ListingEngine.h: writers/ uses'),
            ('writers/Bad.h', '#include <QWidget>\n', 'writers/Bad.h:1: writers/ includes the widget header'),
            ('options/model/Bad.h', '#include "options/tree/DirsTree.h"\n', 'options/model/ uses the widgets'),
            ('options/model/Output.cpp', '#include "writers/Output.h"\n',
             'options/model/Output.cpp:1: includes writers/Output.h: options/model/ uses writers/Output.h of the '
             'writers layer'),
            ('app/core/Bad.cpp', '#include "app/window/MainFrame.h"\n', 'app/core/Bad.cpp:1: includes app/window'),
            ('app/core/Bad.h', '#include <QMessageBox>\n', 'app/core/Bad.h:1: app/core/ includes the widget header'),
            # Every spelling of an include is checked.
            ('model/Angle.h', '#include <engine/run/ListingEngine.h>\n',
             'model/Angle.h:1: includes engine/run/ListingEngine.h: model/ uses'),
            ('model/sub/Relative.cpp', '#include "../../writers/Output.h"\n',
             'model/sub/Relative.cpp:1: includes writers/Output.h: model/ uses'),
            ('engine/rows/Beside.cpp', '#include "../../writers/Output.h"\n',
             'engine/rows/Beside.cpp:1: includes writers/Output.h: engine/ uses'),
            ('engine/db/Upward.h', '#include "engine/rows/RowState.h"\n',
             'engine/db/Upward.h:1: includes engine/rows/RowState.h: engine/db/ uses engine/rows/RowState.h from '
             'the folder above it'),
            ('engine/state/Upward.h', '#include <engine/scan/DirectoryScan.h>\n',
             'engine/state/Upward.h:1: includes engine/scan/DirectoryScan.h: engine/state/ uses'),
            ('engine/scan/Relative.cpp', '#include "../run/ListingEngine.h"\n',
             'engine/scan/Relative.cpp:1: includes engine/run/ListingEngine.h: engine/scan/ uses'),
            ('app/core/Relative.cpp', '#include "../window/MainFrame.h"\n',
             'app/core/Relative.cpp:1: includes app/window/MainFrame.h: app/core/ uses'),
        ]
        self.assert_each_refused([({'files': {relative: text}}, expected) for relative, text, expected in cases])

    def test_each_upward_include_folder_is_named(self):
        # What a library compiles with, however the CMake files gave it: a link (through a variable, an
        # interface library or the umbrella), an include folder of its own, the repository root.
        cases = [
            # The writers that link the engine (the umbrella or one of its folders).
            ({'links': {'am_writers': ['am_engine_run']}},
             'am_writers (writers/): include folder include/am_engine_run reaches engine/run: writers/ uses'),
            ({'links': {'am_writers': ['am_engine_db']}},
             'am_writers (writers/): include folder include/am_engine_db reaches engine/db'),
            # The writer contract is placed by its folder: in the model layer, below the engine.
            ({'links': {'am_writer_contract': ['am_engine_db']}},
             'am_writer_contract (model/): include folder include/am_engine_db reaches engine/db: model/ uses'),
            ({'links': {'am_options_model': ['am_writers']}},
             'am_options_model (options/model/): include folder include/am_writers reaches writers: '
             'options/model/ uses writers of the writers layer'),
            ({'links': {'am_options_model': ['am_listing']}},
             'am_options_model (options/model/): include folder include/am_listing reaches listing'),
            ({'links': {'am_options_model': ['am_options']}},
             'am_options_model (options/model/): include folder include/am_options reaches options/tree: '
             'options/model/ uses the widgets of options/tree'),
            ({'links': {'am_documents': ['am_engine_run']}},
             'am_documents (documents/): include folder include/am_engine_run reaches engine/run'),
            ({'links': {'am_media': ['am_writers']}}, 'am_media (media/): include folder include/am_writers'),
            ({'links': {'am_app_core': ['am_app_window']}},
             'am_app_core (app/core/): include folder include/am_app_window reaches app/window'),
            ({'links': {'am_app_core': ['am_options']}},
             'am_app_core (app/core/): include folder include/am_options reaches options/tree: app/core/ uses the '
             'widgets of options/tree'),
            ({'links': {'am_engine_scan': ['am_engine_rows']}},
             'am_engine_scan (engine/scan/): include folder include/am_engine_rows reaches engine/rows: '
             'engine/scan/ uses engine/rows from the folder above it'),
            ({'links': {'am_engine_db': ['am_engine_run']}},
             'am_engine_db (engine/db/): include folder include/am_engine_run reaches engine/run'),
            ({'links': {'am_engine_run': ['am_writers']}},
             'am_engine_run (engine/run/): include folder include/am_writers reaches writers: engine/ uses'),
            # Folders given directly: the repository root (am_includes), a source folder, an include
            # root's link itself, the folder of all include roots (a second spelling).
            ({'flags': {'am_model': ['-IROOT']}},
             'am_model (model/): include folder ROOT is the repository root'),
            ({'flags': {'am_engine_db': ['-I', 'ROOT/engine/run']}},
             'am_engine_db (engine/db/): include folder ROOT/engine/run reaches engine/run'),
            ({'flags': {'am_engine_db': ['-iquote', 'ROOT/engine']}},
             'am_engine_db (engine/db/): include folder ROOT/engine reaches engine/rows'),
            ({'flags': {'am_model': ['-IBUILD/include/am_engine_run/engine/run']}},
             'am_model (model/): include folder include/am_engine_run/engine/run reaches engine/run'),
            ({'flags': {'am_media': ['-IBUILD/include']}},
             'am_media (media/): include folder include reaches engine/db as "am_engine_db/engine/db", a second '
             'path'),
            # Widget libraries below the window.
            ({'flags': {'am_app_core': ['-isystem', QT_WIDGETS]}},
             f'am_app_core (app/core/): compiles with the widget headers of {QT_WIDGETS}'),
            ({'flags': {'am_options_model': [f'-isystem{QT_WIDGETS}']}},
             'am_options_model (options/model/): compiles with the widget headers'),
        ]
        for changes, expected in cases:
            with self.subTest(expected):
                root = self.tree(**changes)
                status, output = run(root)
                self.assertEqual(status, 1, output)
                self.assertIn(expected.replace('ROOT', root), output)

    def test_a_generated_source_is_judged_in_its_library(self):
        # Qt's generated sources of a library (moc, resources) sit in the build tree.
        generated = ('BUILD/writers/am_writers_autogen/mocs_compilation.cpp', 'am_writers',
                     ['-IBUILD/include/am_writers', '-IBUILD/include/am_engine_db'])
        status, output = run(self.tree(extra_entries=[generated]))
        self.assertEqual(status, 1)
        self.assertIn('am_writers (writers/): include folder include/am_engine_db reaches engine/db', output)

    def test_what_is_not_of_a_layer_sees_the_whole_root(self):
        test = ('ROOT/tests/engine/db_test.cpp', 'test_engine', ['-IROOT', '-IBUILD/include/am_engine_run'])
        root = self.tree(extra_entries=[test])
        self.write(root, 'tests/engine/db_test.cpp', '#include "engine/run/ListingEngine.h"\n')
        with open(os.path.join(root, 'build', 'compile_commands.json')) as f:
            entries = json.load(f)
        entries[-1]['file'] = entries[-1]['file'].replace('ROOT', root)
        entries[-1]['command'] = entries[-1]['command'].replace('ROOT', root)
        with open(os.path.join(root, 'build', 'compile_commands.json'), 'w') as f:
            json.dump(entries, f)
        self.assertEqual(run(root), (0, ''))

    def test_without_compile_commands_the_check_says_to_configure(self):
        root = self.tree()
        os.remove(os.path.join(root, 'build', 'compile_commands.json'))
        status, _ = run(root)
        self.assertEqual(status, 2)

    def test_an_include_the_check_cannot_follow_is_refused(self):
        # The compiler reaches these through the include-root links; the check cannot place them.
        cases = [
            ('engine/scan/Climb.cpp', '#include "engine/db/../rows/RowState.h"\n',
             'engine/scan/Climb.cpp:1: "engine/db/../rows/RowState.h" climbs with ..'),
            ('engine/scan/Climb.h', '\n#include <engine/db/../../writers/Output.h>\n',
             'engine/scan/Climb.h:2: <engine/db/../../writers/Output.h> climbs with ..'),
            ('engine/scan/Macro.cpp', '#define ROW_STATE "engine/rows/RowState.h"\n#include ROW_STATE\n',
             'engine/scan/Macro.cpp:2: include by macro ROW_STATE'),
            ('model/Macro.h', '  #  include  WRITER_HEADER // chosen by the build\n',
             'model/Macro.h:1: include by macro WRITER_HEADER'),
        ]
        self.assert_each_refused([({'files': {relative: text}}, expected) for relative, text, expected in cases])

    def test_a_rooted_include_is_placed_by_its_plain_path(self):
        # A "." segment, a doubled slash or a continued line hides no upward include.
        cases = [
            ('engine/scan/Dot.cpp', '#include "engine/./rows/RowState.h"\n',
             'engine/scan/Dot.cpp:1: includes engine/rows/RowState.h: engine/scan/ uses engine/rows/RowState.h '
             'from the folder above it'),
            ('engine/db/Slash.h', '#include <engine//run/ListingEngine.h>\n',
             'engine/db/Slash.h:1: includes engine/run/ListingEngine.h: engine/db/ uses'),
            ('model/Continued.h', '#include \\\n    "writers/Output.h"\n',
             'model/Continued.h:1: includes writers/Output.h: model/ uses'),
        ]
        self.assert_each_refused([({'files': {relative: text}}, expected) for relative, text, expected in cases])

    def test_a_file_beside_the_includer_is_not_taken_for_a_layer(self):
        # "engine/Local.h" of writers/html/ is that folder's own file, not the engine's.
        self.assertEqual(run(self.tree({'writers/html/engine/Local.h': '#pragma once\n',
                                        'writers/html/Page.cpp': '#include "engine/Local.h"\n',
                                        'model/Fine.h': '#include <platform/Paths.h>\n#include "../platform/Paths.h"\n'})),
                         (0, ''))

    @unittest.skipUnless(BUILD_DIR or len(sys.argv) > 1, 'no build of the repository given')
    def test_the_repository_follows_the_layers(self):
        root = os.path.join(os.path.dirname(SCRIPT), '..')
        self.assertEqual(run(root, BUILD_DIR), (0, ''))


if __name__ == '__main__':
    if len(sys.argv) > 1:
        BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
