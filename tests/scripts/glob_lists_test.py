#!/usr/bin/env python3
"""A build runs CMake again when the list of files of an am_glob changes, and only then: an editor's save
(a temporary file renamed over the old one) leaves the configuration alone, a file added, renamed or removed
is found at once, and a build with nothing to do runs nothing; scripts/build.sh then prints nothing, also
after a source folder changed without a list changing. Shown on a small project of its own that
globs with the repository's cmake/AmGlob.cmake (a configure of the whole tree would take minutes).

Usage: glob_lists_test.py [CMAKE [NINJA]]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CMAKE = 'cmake'
NINJA = 'ninja'

PROJECT = '''cmake_minimum_required(VERSION 3.25)
project(globs NONE)
option(AM_BUILD_TESTS "what scripts/build.sh configures" OFF)
include({root}/cmake/AmGlob.cmake)
am_glob(sources RECURSE FOLDER ${{CMAKE_SOURCE_DIR}}/src PATTERNS *.c)
am_glob(scripts FOLDER ${{CMAKE_SOURCE_DIR}}/tools PATTERNS *.py)
file(WRITE ${{CMAKE_BINARY_DIR}}/found.txt "")
foreach(file ${{sources}} ${{scripts}})
  file(RELATIVE_PATH name ${{CMAKE_SOURCE_DIR}} ${{file}})
  file(APPEND ${{CMAKE_BINARY_DIR}}/found.txt "${{name}}\\n")
endforeach()
'''


class GlobLists(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix='glob-lists-')
        self.addCleanup(shutil.rmtree, self.tree)
        self.build = os.path.join(self.tree, 'build')
        with open(self.path('CMakeLists.txt'), 'w') as f:
            f.write(PROJECT.format(root=ROOT))
        for name in ('src/a.c', 'src/sub/b.c', 'tools/make.py', 'tools/notes.txt'):
            self.write(name)
        subprocess.run([CMAKE, '-S', self.tree, '-B', self.build, '-G', 'Ninja',
                        '-DCMAKE_MAKE_PROGRAM=' + shutil.which(NINJA)],
                       check=True, capture_output=True)
        self.ninja()

    def path(self, name):
        return os.path.join(self.tree, name)

    def write(self, name, text='int x;\n'):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), 'w') as f:
            f.write(text)

    def save(self, name):
        # As editors save: a new file beside the old one, renamed over it.
        temporary = self.path(name) + '.tmp~'
        with open(temporary, 'w') as f:
            f.write('int y;\n')
        os.rename(temporary, self.path(name))

    def ninja(self, *args):
        result = subprocess.run([NINJA, *args], cwd=self.build, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def found(self):
        with open(os.path.join(self.build, 'found.txt')) as f:
            return f.read().split()

    def test_cmake_runs_when_a_list_changes(self):
        # (what is done, whether CMake runs again, the files found afterwards)
        steps = [
            ('nothing', lambda: None, False, ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source saved', lambda: self.save('src/a.c'), False,
             ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source of a sub-folder saved', lambda: self.save('src/sub/b.c'), False,
             ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a file of another pattern added', lambda: self.write('tools/more.txt'), False,
             ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source added', lambda: self.write('src/c.c'), True,
             ['src/a.c', 'src/c.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source renamed', lambda: os.rename(self.path('src/c.c'), self.path('src/d.c')), True,
             ['src/a.c', 'src/d.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source renamed to another pattern',
             lambda: os.rename(self.path('tools/make.py'), self.path('tools/make.txt')), True,
             ['src/a.c', 'src/d.c', 'src/sub/b.c']),
            ('an empty sub-folder made', lambda: os.mkdir(self.path('src/new')), False,
             ['src/a.c', 'src/d.c', 'src/sub/b.c']),
            ('a source added in it', lambda: self.write('src/new/e.c'), True,
             ['src/a.c', 'src/d.c', 'src/new/e.c', 'src/sub/b.c']),
            ('a sub-folder removed', lambda: shutil.rmtree(self.path('src/sub')), True,
             ['src/a.c', 'src/d.c', 'src/new/e.c']),
            ('a source removed', lambda: os.remove(self.path('src/a.c')), True,
             ['src/d.c', 'src/new/e.c']),
        ]
        for name, action, reconfigures, found in steps:
            with self.subTest(name):
                # Past the time of the last build, which file times may not tell apart from a change.
                time.sleep(0.05)
                manifest = os.stat(os.path.join(self.build, 'build.ninja')).st_mtime_ns
                action()
                output = self.ninja()
                self.assertEqual('Re-running CMake' in output, reconfigures, output)
                self.assertEqual(os.stat(os.path.join(self.build, 'build.ninja')).st_mtime_ns != manifest,
                                 reconfigures)
                self.assertEqual(self.found(), found)
                # The next build has nothing to do.
                self.assertEqual(self.ninja('-n').strip(), 'ninja: no work to do.')


    def build_script(self):
        """The repository's scripts/build.sh on the project, with the CMake and Ninja of the test; its output."""
        scripts = self.path('scripts')
        if not os.path.isdir(scripts):
            os.mkdir(scripts)
            for name in ('build.sh', 'jobs.sh'):
                shutil.copy(os.path.join(ROOT, 'scripts', name), scripts)
        tools = [os.path.dirname(shutil.which(tool)) for tool in (CMAKE, NINJA)]
        env = dict(os.environ, PATH=os.pathsep.join(tools + [os.environ['PATH']]), AM_JOBS='1')
        result = subprocess.run([os.path.join(scripts, 'build.sh')], env=env, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout + result.stderr

    def test_a_build_with_nothing_to_do_prints_nothing(self):
        # A source folder whose entries change while no list of sources changes (an editor's swap file made
        # and removed, a touch of a folder or of a file) leaves nothing to do: scripts/build.sh says nothing.
        # A list that changes is still found, and the build says so.
        def swap_file():
            with open(self.path('src/.a.c.swp'), 'w'):
                pass
            os.remove(self.path('src/.a.c.swp'))

        # The first build.sh configures the tests into the build, as in the repository.
        self.assertIn('Configuring the build', self.build_script())
        self.assertEqual(self.build_script(), '')
        # (what is done, whether the build says anything, the files found afterwards)
        steps = [
            ("an editor's swap file made and removed", swap_file, False, ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source folder touched', lambda: os.utime(self.path('src')), False,
             ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a sub-folder touched', lambda: os.utime(self.path('src/sub')), False,
             ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source touched', lambda: os.utime(self.path('src/a.c')), False,
             ['src/a.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source added', lambda: self.write('src/c.c'), True,
             ['src/a.c', 'src/c.c', 'src/sub/b.c', 'tools/make.py']),
            ('a source removed', lambda: os.remove(self.path('src/sub/b.c')), True,
             ['src/a.c', 'src/c.c', 'tools/make.py']),
        ]
        for name, action, says, found in steps:
            with self.subTest(name):
                time.sleep(0.05)
                action()
                output = self.build_script()
                if says:
                    self.assertIn('Re-running CMake', output)
                else:
                    self.assertEqual(output, '')
                self.assertEqual(self.found(), found)
                self.assertEqual(self.build_script(), '')


if __name__ == '__main__':
    if len(sys.argv) > 1:
        CMAKE = sys.argv.pop(1)
    if len(sys.argv) > 1:
        NINJA = sys.argv.pop(1)
    unittest.main()
