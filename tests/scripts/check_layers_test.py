#!/usr/bin/env python3
"""The layer check passes a tree that follows the layers and names each upward include or link."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers.py')


def run(root):
    done = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
    return done.returncode, done.stdout


class LayerCheckTest(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(['rm', '-rf', root]))
        base = {
            'platform/Paths.h': '#pragma once\n#include <QString>\n',
            'model/Globals.h': '#include "platform/Paths.h"\n',
            'engine/run/ListingEngine.h': '#include "model/Globals.h"\n#include "media/AbstractProperties.h"\n',
            'media/AbstractProperties.h': '#include "model/Globals.h"\n',
            'writers/Output.h': '#include "engine/run/ListingEngine.h"\n',
            'options/model/OptionTable.h': '#include <QString>\n#include "engine/run/ListingEngine.h"\n',
            'options/tree/DirsTree.h': '#include <QTreeView>\n#include "options/model/OptionTable.h"\n',
            'app/window/MainFrame.h': '#include <QMainWindow>\n#include "app/core/Configuration.h"\n',
            'app/core/Configuration.h': '#include <QString>\n#include "options/model/OptionTable.h"\n',
            'engine/CMakeLists.txt': 'add_library(am_engine INTERFACE)\n'
                                     'target_link_libraries(am_engine INTERFACE am_engine_run)\n',
            'engine/db/CMakeLists.txt': 'am_add_library(am_engine_db DEPS am_model Qt6::Core)\n',
            'engine/run/CMakeLists.txt': 'am_add_library(am_engine_run DEPS am_engine_db am_media)\n',
        }
        base.update(files)
        for relative, text in base.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        return root

    def assert_each_refused(self, cases):
        """Each (file, text, expected fault) added to the passing tree fails the check with that fault."""
        for relative, text, expected in cases:
            with self.subTest(relative):
                status, output = run(self.tree({relative: text}))
                self.assertEqual(status, 1)
                self.assertIn(expected, output)

    def test_a_tree_that_follows_the_layers_passes(self):
        self.assertEqual(run(self.tree({})), (0, ''))

    def test_each_upward_use_is_named(self):
        cases = [
            ('model/Bad.h', '#include "engine/run/ListingEngine.h"\n', 'model/Bad.h:1: model/ includes'),
            ('media/Bad.cpp', '\n#include "documents/ChecksumJob.h"\n', 'media/Bad.cpp:2: media/ includes'),
            ('engine/rows/Bad.cpp', '#include "writers/Output.h"\n', 'engine/rows/Bad.cpp:1: engine/ includes'),
            ('writers/Bad.h', '#include <QWidget>\n', 'writers/Bad.h:1: writers/ includes the widget header'),
            ('options/model/Bad.h', '#include "options/tree/DirsTree.h"\n', 'options/model/ includes the widgets'),
            ('documents/CMakeLists.txt', 'am_add_library(am_documents DEPS am_model am_engine)\n',
             'am_documents links am_engine'),
            ('app/core/Bad.cpp', '#include "app/window/MainFrame.h"\n', 'app/core/Bad.cpp:1: app/core/ includes'),
            ('app/core/Bad.h', '#include <QMessageBox>\n', 'app/core/Bad.h:1: app/core/ includes the widget header'),
            ('app/core/CMakeLists.txt', 'am_add_library(am_app_core DEPS am_options Qt6::Core)\n',
             'am_app_core links the widget library am_options'),
            ('options/model/CMakeLists.txt', 'am_add_library(am_options_model DEPS am_model Qt6::Widgets)\n',
             'am_options_model links the widget library Qt6::Widgets'),
            ('app/core/CMakeLists.txt', 'am_add_library(am_app_core DEPS am_app_window)\n',
             'am_app_core links am_app_window'),
            # Every spelling of an include and every way of linking is checked.
            ('model/Angle.h', '#include <engine/run/ListingEngine.h>\n',
             'model/Angle.h:1: model/ includes engine/run/ListingEngine.h'),
            ('model/sub/Relative.cpp', '#include "../../writers/Output.h"\n',
             'model/sub/Relative.cpp:1: model/ includes writers/Output.h'),
            ('engine/rows/Beside.cpp', '#include "../../writers/Output.h"\n',
             'engine/rows/Beside.cpp:1: engine/ includes writers/Output.h'),
            ('media/CMakeLists.txt', 'target_link_libraries(am_media PRIVATE am_model am_writers)\n',
             'am_media links am_writers'),
            ('media/CMakeLists.txt', 'add_library(helper STATIC x.cpp)\ntarget_link_libraries(helper\n'
             '    PUBLIC am_platform PRIVATE am_engine)\n', 'helper links am_engine'),
            ('engine/db/Upward.h', '#include "engine/rows/RowState.h"\n',
             'engine/db/Upward.h:1: engine/db/ includes engine/rows/RowState.h'),
            ('engine/state/Upward.h', '#include <engine/scan/DirectoryScan.h>\n',
             'engine/state/Upward.h:1: engine/state/ includes engine/scan/DirectoryScan.h'),
            ('engine/scan/Relative.cpp', '#include "../run/ListingEngine.h"\n',
             'engine/scan/Relative.cpp:1: engine/scan/ includes engine/run/ListingEngine.h'),
            ('app/core/Relative.cpp', '#include "../window/MainFrame.h"\n',
             'app/core/Relative.cpp:1: app/core/ includes app/window/MainFrame.h'),
            ('app/core/CMakeLists.txt', 'target_link_libraries(am_app_core PRIVATE Qt6::Widgets)\n',
             'am_app_core links the widget library Qt6::Widgets'),
            ('engine/scan/CMakeLists.txt', 'am_add_library(am_engine_scan DEPS am_engine_state am_engine_rows)\n',
             'am_engine_scan links am_engine_rows from the engine folder above it'),
            ('engine/db/CMakeLists.txt', 'target_link_libraries(am_engine_db PUBLIC am_engine_run)\n',
             'am_engine_db links am_engine_run from the engine folder above it'),
            ('engine/run/CMakeLists.txt', 'am_add_library(am_engine_run DEPS am_engine_rows am_writers)\n',
             'am_engine_run links am_writers from the layer above it'),
        ]
        self.assert_each_refused(cases)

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
        self.assert_each_refused(cases)

    def test_a_rooted_include_is_placed_by_its_plain_path(self):
        # A "." segment, a doubled slash or a continued line hides no upward include.
        cases = [
            ('engine/scan/Dot.cpp', '#include "engine/./rows/RowState.h"\n',
             'engine/scan/Dot.cpp:1: engine/scan/ includes engine/rows/RowState.h from the folder above it'),
            ('engine/db/Slash.h', '#include <engine//run/ListingEngine.h>\n',
             'engine/db/Slash.h:1: engine/db/ includes engine/run/ListingEngine.h from the folder above it'),
            ('model/Continued.h', '#include \\\n    "writers/Output.h"\n',
             'model/Continued.h:1: model/ includes writers/Output.h'),
        ]
        self.assert_each_refused(cases)

    def test_a_file_beside_the_includer_is_not_taken_for_a_layer(self):
        # "engine/Local.h" of writers/html/ is that folder's own file, not the engine's.
        self.assertEqual(run(self.tree({'writers/html/engine/Local.h': '#pragma once\n',
                                        'writers/html/Page.cpp': '#include "engine/Local.h"\n',
                                        'model/Fine.h': '#include <platform/Paths.h>\n#include "../platform/Paths.h"\n'})),
                         (0, ''))

    def test_the_repository_follows_the_layers(self):
        root = os.path.join(os.path.dirname(SCRIPT), '..')
        self.assertEqual(run(root), (0, ''))


if __name__ == '__main__':
    unittest.main()
