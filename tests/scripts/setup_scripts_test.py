#!/usr/bin/env python3
"""The set-up scripts with stand-ins for the package manager and the build tools on PATH: install-deps.sh
waits while another process holds the package manager's locks and gives up on other failures; AM_JOBS
limits the jobs of build.sh and test.sh; listing.sh and test.sh share one configuration of build/ and two
builds at once take turns; listing.sh refuses what it cannot list before it installs or builds anything;
run-ctest.sh runs the tests in a temporary folder of their own and fails when they leave anything in it.
The scripts run from a copy in a folder of their own, whose build/ the stand-in cmake makes, so that the
test needs no build tree beside the sources."""
import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SCRIPTS = os.path.join(ROOT, 'scripts')
# The built program (the test's argument): the script runs it on a small folder.
BUILT_PROGRAM = None

# dpkg-query -W -f FORMAT PACKAGE...: logged; every package is installed except those named in
# $FAKE/missing, which it names on stderr before it fails, as dpkg-query does for a package it does not know.
DPKG_QUERY = r'''#!/bin/sh
printf '%s\n' "dpkg-query $*" >>"$FAKE/log"
shift 2
status=0
for p; do
  if grep -qx "$p" "$FAKE/missing" 2>/dev/null; then
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  else
    echo "$p install ok installed"
  fi
done
exit $status
'''
# apt-get: logs its arguments; while $FAKE/busy counts down it fails as apt-get does when another process
# holds a lock (the lock file named in $FAKE/lock); with $FAKE/broken it fails otherwise.
APT_GET = r'''#!/bin/sh
echo "apt-get $*" >>"$FAKE/log"
if [ -f "$FAKE/broken" ]; then echo "E: Unable to locate package nosuch" >&2; exit 100; fi
n=$(cat "$FAKE/busy" 2>/dev/null || echo 0)
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) >"$FAKE/busy"
  echo "E: Could not get lock $(cat "$FAKE/lock"). It is held by process 812 (unattended-upgr)" >&2
  exit 100
fi
'''
# sleep: logged, not slept, but for pauses shorter than a second.
SLEEP = r'''#!/bin/sh
case "$1" in 0.*) exec /usr/bin/sleep "$@" ;; esac
echo "sleep $*" >>"$FAKE/log"
'''
# ctest and python3 of test.sh: their arguments logged.
LOGGED = '#!/bin/sh\necho "$(basename "$0") $*" >>"$FAKE/log"\n'
# cmake: its arguments logged; a configure (-B FOLDER) makes the build folder with its build.ninja and keeps
# AM_BUILD_TESTS in its cache, as cmake does (the option is on unless set). A build waits while $FAKE/hold
# exists, then logs its end and prints a line of progress.
CMAKE = r'''#!/bin/sh
building=
echo "cmake $*" >>"$FAKE/log"
while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2"; cache="$2/CMakeCache.txt"; touch "$2/build.ninja"
        [ -f "$cache" ] || echo "AM_BUILD_TESTS:BOOL=ON" >"$cache" ;;
    -DAM_BUILD_TESTS=*) tests="${1#*=}" ;;
    --build) building=yes ;;
  esac
  shift
done
if [ -n "${tests:-}" ]; then echo "AM_BUILD_TESTS:BOOL=$tests" >"$cache"; fi
if [ -n "$building" ]; then
  while [ -e "$FAKE/hold" ]; do command -p sleep 0.05; done
  echo "cmake built" >>"$FAKE/log"
  echo "[1/1] Linking ambrelon"
fi
'''
# ninja's dry run (-n), logged: it finds nothing to do where $FAKE/uptodate exists. Any other run is the
# check of the lists of source files, logged, which finds every list as it was.
NINJA = r'''#!/bin/sh
if [ "$1" != -n ]; then
  echo "ninja check $*" >>"$FAKE/log"
  printf '%s\n' "[1/1] Checking the lists of source files" "ninja: no work to do."
  exit
fi
echo "ninja dry run $*" >>"$FAKE/log"
if [ -e "$FAKE/uptodate" ]; then echo "ninja: no work to do."; else echo "[1/1] Linking ambrelon"; fi
'''
# The built program: its arguments logged; it writes the file named in $FAKE/writes (not a FIFO), where there
# is one, else it stores rows in a database table, and says so as the program does, on the descriptor
# AMBRELON_WRITTEN_FD names.
PROGRAM = r'''#!/bin/bash
echo "ambrelon $*" >>"$FAKE/log"
if [ -f "$FAKE/writes" ]; then
  written="$(cat "$FAKE/writes")"
  [ -p "$written" ] || echo x >"$written"
  printf 'file\0%s\0' "$written" >&"$AMBRELON_WRITTEN_FD"
else
  printf 'table\0' >&"$AMBRELON_WRITTEN_FD"
fi
'''
# The built program as listing.sh runs it, then another user's act (AM_TEST_ACT) before the script names
# the listing: between the program's run and the script's last line.
ACTING_PROGRAM = '''#!/bin/sh
"{program}" "$@" || exit
sh -c "$AM_TEST_ACT"
'''
# ctest: its arguments, the folder it runs in and its TMPDIR (mode and entries); with $FAKE/leave it leaves
# a file named with a byte that is not UTF-8 and a folder without permissions there; it ends with the
# status in $FAKE/status.
CTEST = r'''#!/bin/sh
echo "ctest $*" >>"$FAKE/log"
echo "$PWD" >"$FAKE/ctest-folder"
echo "$TMPDIR" >"$FAKE/ctest-tmp"
stat -c %a "$TMPDIR" >"$FAKE/ctest-tmp-mode"
ls -A "$TMPDIR" >"$FAKE/ctest-tmp-entries"
if [ -f "$FAKE/leave" ] && [ -d "${TMPDIR:-}" ]; then
  printf x >"$TMPDIR/bad$(printf '\377')name"
  mkdir -p "$TMPDIR/qt_temp-left/inner" && chmod 0 "$TMPDIR/qt_temp-left/inner" "$TMPDIR/qt_temp-left"
fi
# With $FAKE/lower it sets fs.protected_symlinks to 0 for a moment, where that is a stand-in file (never
# the kernel's own); with $FAKE/pause it takes a second and a half.
setting=/proc/sys/fs/protected_symlinks
if [ -f "$FAKE/pause" ]; then /usr/bin/sleep 1.5; fi
if [ -f "$FAKE/lower" ]; then
  [ "$(stat -f -c %T "$setting")" != proc ] || exit 99
  old="$(cat "$setting")"
  echo 0 >"$setting"
  /usr/bin/sleep 0.5
  echo "$old" >"$setting"
fi
exit "$(cat "$FAKE/status" 2>/dev/null || echo 0)"
'''


class SetupScripts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.fake = self.dir.name
        self.bin = os.path.join(self.fake, 'bin')
        os.mkdir(self.bin)
        self.root = os.path.join(self.fake, 'root')
        shutil.copytree(SCRIPTS, os.path.join(self.root, 'scripts'))
        for name, text in [('dpkg-query', DPKG_QUERY), ('apt-get', APT_GET), ('sleep', SLEEP),
                           ('sudo', '#!/bin/sh\nexec "$@"\n'), ('cmake', CMAKE), ('ninja', NINJA), ('ctest', CTEST),
                           ('python3', LOGGED), ('nproc', '#!/bin/sh\necho 64\n')]:
            path = os.path.join(self.bin, name)
            with open(path, 'w') as f:
                f.write(text)
            os.chmod(path, stat.S_IRWXU)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.fake, name), 'w') as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.fake, name)) as f:
            return f.read()

    def log(self):
        try:
            with open(os.path.join(self.fake, 'log')) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def environment(self, env=None):
        environment = dict(os.environ, FAKE=self.fake, PATH=self.bin + ':' + os.environ['PATH'])
        environment.pop('AM_JOBS', None)
        environment.update(env or {})
        return environment

    def run_script(self, script, *args, env=None):
        return subprocess.run([os.path.join(self.root, 'scripts', script), *args], env=self.environment(env),
                              capture_output=True, text=True, timeout=60)

    def built_program(self):
        path = os.path.join(self.root, 'build', 'bin', 'ambrelon')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(PROGRAM)
        os.chmod(path, stat.S_IRWXU)

    def configured_tests(self):
        with open(os.path.join(self.root, 'build', 'CMakeCache.txt')) as f:
            return f.read().strip().split('=')[1]

    def wait_for(self, what, timeout=20):
        end = time.monotonic() + timeout
        while not what():
            self.assertLess(time.monotonic(), end, 'timed out')
            time.sleep(0.05)

    def test_waits_for_each_lock_then_installs(self):
        for lock in ['/var/lib/dpkg/lock-frontend', '/var/lib/dpkg/lock', '/var/lib/apt/lists/lock',
                     '/var/cache/apt/archives/lock']:
            with self.subTest(lock=lock):
                self.write('missing', 'cmake\nzip\n')
                self.write('busy', '3')
                self.write('lock', lock)
                if os.path.exists(os.path.join(self.fake, 'log')):
                    os.remove(os.path.join(self.fake, 'log'))
                r = self.run_script('install-deps.sh')
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn('Waiting for the package manager', r.stderr)
                self.assertIn(lock, r.stderr)
                log = self.log()
                # Three tries refused, each followed by a pause, then the update and the install.
                self.assertEqual(log.count('sleep 5'), 3, log)
                self.assertEqual(log[-1], 'apt-get install -y -qq --no-install-recommends cmake zip', log)
                self.assertEqual([line for line in log if line.startswith('apt-get update')],
                                 ['apt-get update -qq'] * 4)

    def test_gives_up_after_the_limit_and_on_other_failures(self):
        self.write('missing', 'cmake\n')
        self.write('busy', '1000')
        self.write('lock', '/var/lib/dpkg/lock-frontend')
        r = self.run_script('install-deps.sh', '--build-only', env={'AM_APT_WAIT': '20'})
        self.assertEqual(r.returncode, 100)
        self.assertEqual(self.log().count('sleep 5'), 4)
        self.assertIn('Could not get lock /var/lib/dpkg/lock-frontend', r.stderr)

        os.remove(os.path.join(self.fake, 'log'))
        self.write('busy', '0')
        self.write('broken', '')
        r = self.run_script('install-deps.sh', '--build-only')
        self.assertEqual(r.returncode, 100)
        self.assertNotIn('sleep 5', self.log())
        self.assertIn('Unable to locate package', r.stderr)

    def test_nothing_missing_runs_no_package_manager(self):
        # One question to the package database for every package of the list, then nothing more.
        self.write('missing', '')
        r = self.run_script('install-deps.sh')
        self.assertEqual(r.returncode, 0, r.stderr)
        log = self.log()
        self.assertEqual(len(log), 1, log)
        self.assertTrue(log[0].startswith('dpkg-query -W '), log)
        for package in ['cmake', 'qt6-base-dev', 'npm', 'libgtest-dev', 'tree']:
            self.assertIn(' ' + package + ' ', log[0] + ' ')

    def test_am_jobs_limits_build_and_tests(self):
        self.write('missing', '')
        for jobs, expected, configures in [(None, '64', 1), ('3', '3', 0), ('1', '1', 0)]:
            with self.subTest(jobs=jobs):
                if os.path.exists(os.path.join(self.fake, 'log')):
                    os.remove(os.path.join(self.fake, 'log'))
                r = self.run_script('test.sh', env={} if jobs is None else {'AM_JOBS': jobs})
                self.assertEqual(r.returncode, 0, r.stderr)
                log = self.log()
                build = [line for line in log if line.startswith('cmake --build')]
                tests = [line for line in log if line.startswith('ctest')]
                self.assertEqual(len(build), 1, log)
                self.assertIn('--parallel ' + expected + ' ', build[0] + ' ')
                self.assertEqual(len(tests), 1, log)
                self.assertIn('-j ' + expected + ' ', tests[0])
                # The tests run in the tree that was configured (by the first run only) and built.
                configure = [line for line in log if line.startswith('cmake -S')]
                self.assertEqual(len(configure), configures, log)
                if configures:
                    self.assertIn('-B ' + os.path.join(self.root, 'build') + ' ', configure[0])
                with open(os.path.join(self.fake, 'ctest-folder')) as f:
                    self.assertEqual(f.read().strip(), os.path.join(self.root, 'build'))
        for wrong in ['0', 'many', '-2']:
            with self.subTest(wrong=wrong):
                r = self.run_script('build.sh', env={'AM_JOBS': wrong})
                self.assertNotEqual(r.returncode, 0)
                self.assertIn('AM_JOBS', r.stderr)


    def test_the_tests_run_in_a_temporary_folder_that_they_must_leave_empty(self):
        self.tmp = os.path.join(self.fake, 'tmp')
        os.mkdir(self.tmp)
        for leave, status, expected in [(False, 0, 0), (False, 8, 8), (True, 0, 1), (True, 8, 1)]:
            with self.subTest(leave=leave, status=status):
                for name in ['leave', 'status', 'ctest-tmp']:
                    if os.path.exists(os.path.join(self.fake, name)):
                        os.remove(os.path.join(self.fake, name))
                if leave:
                    self.write('leave', '')
                self.write('status', str(status))
                r = self.run_script('run-ctest.sh', '-j', '3', env={'TMPDIR': self.tmp})
                self.assertEqual(r.returncode, expected, r.stderr)
                self.assertIn('ctest -j 3', self.log())
                with open(os.path.join(self.fake, 'ctest-tmp')) as f:
                    tmp = f.read().strip()
                # A fresh folder of /tmp's kind, gone afterwards, whatever was left in it.
                with open(os.path.join(self.fake, 'ctest-tmp-mode')) as f:
                    self.assertEqual(f.read().strip(), '1777')
                with open(os.path.join(self.fake, 'ctest-tmp-entries')) as f:
                    self.assertEqual(f.read(), '')
                self.assertEqual(os.path.dirname(tmp), self.tmp)
                self.assertEqual(os.listdir(self.tmp), [])
                if leave:
                    self.assertIn('The tests left these in their temporary folder', r.stderr)
                    self.assertIn('badM-^?name', r.stderr)
                    self.assertIn('qt_temp-left', r.stderr)
                else:
                    self.assertNotIn('The tests left', r.stderr)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which('unshare') and shutil.which('flock'),
                         'needs root and unshare to put a stand-in file at /proc/sys/fs/protected_symlinks')
    def test_a_setting_lowered_while_the_tests_run_fails_the_run(self):
        # In a mount namespace of its own, a file stands for the kernel's setting. The tests lower it for a
        # moment, or not; or a test of another run holds it raised (with the lock its holders take) as this
        # run starts and puts it back while this run's tests go on.
        self.tmp = os.path.join(self.fake, 'tmp')
        os.mkdir(self.tmp)
        holder = ('flock -x /proc/sys/fs/protected_symlinks sh -c '
                  '"echo 1 >/proc/sys/fs/protected_symlinks; /usr/bin/sleep 0.5; echo 0 >/proc/sys/fs/protected_symlinks"'
                  ' & /usr/bin/sleep 0.3; ')
        for machine, held, lower, expected in [('1', False, False, 0), ('1', False, True, 1), ('0', True, False, 0)]:
            with self.subTest(machine=machine, held=held, lower=lower):
                self.write('setting', machine + '\n')
                for name, wanted in [('lower', lower), ('pause', held)]:
                    if wanted:
                        self.write(name, '')
                    elif os.path.exists(os.path.join(self.fake, name)):
                        os.remove(os.path.join(self.fake, name))
                r = subprocess.run(
                    ['unshare', '-m', 'sh', '-ec',
                     'mount --make-rprivate /; mount --bind "$0" /proc/sys/fs/protected_symlinks; ' +
                     (holder if held else '') + 'exec "$@"',
                     os.path.join(self.fake, 'setting'), os.path.join(self.root, 'scripts', 'run-ctest.sh')],
                    env=self.environment({'TMPDIR': self.tmp}), capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, expected, r.stderr)
                self.assertEqual(self.read('setting'), machine + '\n')
                if lower:
                    self.assertIn('The tests lowered /proc/sys/fs/protected_symlinks to 0 while they ran; it was 1',
                                  r.stderr)
                else:
                    self.assertNotIn('protected_symlinks', r.stderr)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_listing_refuses_what_it_cannot_list_before_it_builds(self):
        # A package is missing: an install would show in the log.
        self.write('missing', 'cmake\n')
        self.built_program()
        a_file = os.path.join(self.fake, 'a-file')
        self.write('a-file', '')
        for selection, output, message in [
            (os.path.join(self.fake, 'nosuch'), os.path.join(self.fake, 'out.html'),
             'Cannot list ' + os.path.join(self.fake, 'nosuch') + ': No such file or directory'),
            (self.fake, 'out/doc.html', 'Cannot write the listing out/doc.html: its folder out does not exist'),
            (self.fake, a_file + '/doc.html', a_file + ' is not a folder'),
        ]:
            with self.subTest(selection=selection, output=output):
                r = subprocess.run([os.path.join(self.root, 'scripts', 'listing.sh'), selection, output],
                                   env=self.environment(), capture_output=True, text=True, timeout=60,
                                   cwd=self.fake)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(self.log(), [])
        # Both there: installed, built and listed, OUTPUT as given (relative to the current folder).
        os.mkdir(os.path.join(self.fake, 'out'))
        self.write('writes', 'out/doc.csv')
        r = subprocess.run([os.path.join(self.root, 'scripts', 'listing.sh'), self.fake, 'out/doc.csv'],
                           env=self.environment(), capture_output=True, text=True, timeout=60, cwd=self.fake)
        self.assertEqual(r.returncode, 0, r.stderr)
        log = self.log()
        self.assertIn('apt-get install -y -qq --no-install-recommends cmake', log)
        self.assertEqual(log[-1], 'ambrelon -c 1414=1 -l ' + self.fake + ' out/doc.csv')
        self.assertEqual(r.stdout.splitlines()[-1], 'Listing written to out/doc.csv')

    def test_listing_and_tests_share_one_configuration(self):
        self.write('missing', '')
        self.built_program()
        output = os.path.join(self.fake, 'listing.html')
        # A fresh build/ for the listing alone leaves the tests out (their packages are not installed); once
        # the tests have been configured, they stay, whichever script runs next.
        # CMake configures only where build/ has no configuration or lacks the tests that test.sh builds.
        for script, args, tests, configures in [('listing.sh', [self.fake, output], 'OFF', True),
                                                ('test.sh', [], 'ON', True),
                                                ('listing.sh', [self.fake, output], 'ON', False),
                                                ('test.sh', [], 'ON', False)]:
            before = len(self.log())
            r = self.run_script(script, *args)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(self.configured_tests(), tests, (script, self.log()))
            configure = [line for line in self.log()[before:] if line.startswith('cmake -S')]
            self.assertEqual(len(configure), 1 if configures else 0, (script, self.log()))
        self.assertIn('cmake --build ' + os.path.join(self.root, 'build') + ' --parallel 64 --target am_program',
                      self.log())

    def test_two_builds_at_once_take_turns(self):
        self.write('missing', '')
        self.write('hold', '')
        script = os.path.join(self.root, 'scripts', 'build.sh')
        with open(os.path.join(self.fake, 'first.err'), 'w') as first_err, \
                open(os.path.join(self.fake, 'second.err'), 'w') as second_err:
            first = subprocess.Popen([script], env=self.environment(), stdout=subprocess.DEVNULL,
                                     stderr=first_err)
            second = None
            try:
                self.wait_for(lambda: any(line.startswith('cmake --build') for line in self.log()))
                second = subprocess.Popen([script, 'am_program'], env=self.environment(), stdout=subprocess.DEVNULL,
                                          stderr=second_err)
                self.wait_for(lambda: 'Waiting for another build' in self.read('second.err'))
                # The second neither configures nor builds while the first builds.
                self.assertEqual(len([line for line in self.log() if line.startswith('cmake -S')]), 1, self.log())
            finally:
                os.remove(os.path.join(self.fake, 'hold'))
                self.assertEqual(first.wait(timeout=30), 0)
                if second:
                    self.assertEqual(second.wait(timeout=30), 0)
        # The second finds the configuration made by the first, and builds after it (each checks the lists
        # of source files before its build).
        log = self.log()
        self.assertEqual([line.split()[1] for line in log],
                         ['-S', 'dry', 'check', 'dry', '--build', 'built', 'dry', 'check', 'dry', '--build', 'built'],
                         log)
        self.assertTrue(log[9].endswith('--target am_program'), log)

    def test_nothing_to_build_prints_only_the_listing_line(self):
        # With build/ configured and nothing to build, neither CMake nor the build says anything, and no
        # configure or build runs; with something to build, its progress shows before the line.
        self.write('missing', '')
        self.write('writes', 'doc.txt')
        self.built_program()
        self.assertEqual(self.run_script('build.sh', 'am_program').returncode, 0)
        for uptodate, progress in [(True, False), (False, True)]:
            with self.subTest(uptodate=uptodate):
                if uptodate:
                    self.write('uptodate', '')
                else:
                    os.remove(os.path.join(self.fake, 'uptodate'))
                before = len(self.log())
                r = subprocess.run([os.path.join(self.root, 'scripts', 'listing.sh'), self.fake, 'doc.txt'],
                                   env=self.environment(), capture_output=True, text=True, timeout=60,
                                   cwd=self.fake)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, '')
                lines = r.stdout.splitlines()
                self.assertEqual(lines[-1], 'Listing written to doc.txt')
                self.assertEqual(len(lines) > 1, progress, lines)
                log = self.log()[before:]
                self.assertFalse([line for line in log if line.startswith('cmake -S')], log)
                self.assertEqual(len([line for line in log if line.startswith('cmake --build')]),
                                 1 if progress else 0, log)

    def test_listing_passes_the_options_after_output_to_the_program(self):
        # The program gets every option after OUTPUT as it is, after the type that OUTPUT's extension
        # picks; the last line names the file that the program wrote (the stand-in writes the one given),
        # and a database table where it wrote none.
        self.write('missing', '')
        self.write('uptodate', '')
        self.built_program()
        for output, options, picked, written in [
            ('doc.txt', ['-c', '1520=1'], '1411', 'doc.txt'),
            ('doc.foo', [], '1413', 'doc.foo.html'),
            ('DOC.HTM', ['-j', 'German', '-r'], '1413', 'DOC.HTM'),
            ('doc', ['-c', '1713=1'], '1413', 'doc.xlsx'),
            ('doc.txt', ['-c', '1252=0', '1414=1'], '1411', 'doc.txt.csv'),
            ('doc.csv', ['-c', '1413=1', '-r', '1411=1'], '1414', 'doc.csv.txt'),
            ('doc.csv', ['-c', '1411=0', '-j', '1411=1'], '1414', 'doc.csv'),
            ('files', ['-c', '1585=1', '1587=DSN=x'], '1413', None),
        ]:
            with self.subTest(output=output, options=options):
                if written:
                    self.write('writes', written)
                elif os.path.exists(os.path.join(self.fake, 'writes')):
                    os.remove(os.path.join(self.fake, 'writes'))
                r = subprocess.run([os.path.join(self.root, 'scripts', 'listing.sh'), self.fake, output, *options],
                                   env=self.environment(), capture_output=True, text=True, timeout=60,
                                   cwd=self.fake)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.log()[-1], ' '.join(['ambrelon', '-c', picked + '=1', '-l', self.fake,
                                                           output, *options]))
                self.assertEqual(r.stdout, 'Listing written to ' + (written or 'the database table ' + output) + '\n')
        # A FIFO is written as named, and the line goes to standard error, away from the listing.
        fifo = os.path.join(self.fake, 'pipe')
        os.mkfifo(fifo)
        self.write('writes', fifo)
        r = self.run_script('listing.sh', self.fake, fifo)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((r.stdout, r.stderr), ('', 'Listing written to ' + fifo + '\n'))

    def use_built_program(self):
        """Makes the built program the one the scripts run, with a home of its own; its environment."""
        self.write('missing', '')
        self.write('uptodate', '')
        os.makedirs(os.path.join(self.root, 'build', 'bin'))
        os.symlink(BUILT_PROGRAM, os.path.join(self.root, 'build', 'bin', 'ambrelon'))
        home = os.path.join(self.fake, 'home')
        os.mkdir(home)
        return {'HOME': home, 'XDG_CONFIG_HOME': os.path.join(home, '.config'), 'QT_QPA_PLATFORM': 'offscreen'}

    def test_the_last_line_names_the_file_the_built_program_wrote(self):
        # An option may uncheck the type that OUTPUT's extension picks, or check another and uncheck it
        # again: the program then writes OUTPUT with another extension added, or OUTPUT itself, and the
        # line names that file, also where an earlier listing stands at the other name.
        if not BUILT_PROGRAM:
            self.skipTest('needs the built program (the test is given its path)')
        env = self.use_built_program()
        folder = os.path.join(self.fake, 'folder')
        os.mkdir(folder)
        self.write(os.path.join('folder', 'listed.dat'), 'text')
        out = os.path.join(self.fake, 'out')
        os.mkdir(out)
        output = os.path.join(out, 'n.csv')
        for options, written, html in [
            (['-c', '1414=0'], 'n.csv.html', True),
            (['-c', '1413=1', '-c', '1413=0'], 'n.csv', False),
            ([], 'n.csv', False),
            (['-c', '1414=0'], 'n.csv.html', True),
        ]:
            with self.subTest(options=options):
                before = set(os.listdir(out))
                r = self.run_script('listing.sh', folder, output, *options, env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, 'Listing written to ' + os.path.join(out, written) + '\n')
                self.assertLessEqual(set(os.listdir(out)) - before, {written})
                with open(os.path.join(out, written), encoding='utf-8') as f:
                    text = f.read()
                self.assertEqual('<html' in text.lower(), html, text[:200])
                self.assertIn('listed.dat', text)

    def test_the_last_line_names_what_the_program_says_it_wrote(self):
        # Another user who may make files beside OUTPUT makes OUTPUT where the program wrote OUTPUT.html, or
        # changes the time of his OUTPUT.csv where it wrote OUTPUT.txt, after the program's run and before the
        # script's last line: the line still names the file the program wrote.
        if not BUILT_PROGRAM:
            self.skipTest('needs the built program (the test is given its path)')
        env = self.use_built_program()
        program = os.path.join(self.root, 'build', 'bin', 'ambrelon')
        os.remove(program)
        with open(program, 'w') as f:
            f.write(ACTING_PROGRAM.format(program=BUILT_PROGRAM))
        os.chmod(program, stat.S_IRWXU)
        folder = os.path.join(self.fake, 'folder')
        os.mkdir(folder)
        self.write(os.path.join('folder', 'listed.dat'), 'text')
        out = os.path.join(self.fake, 'out')
        output = os.path.join(out, 'n.csv')
        for options, his, act, written in [
            (['-c', '1414=0'], None, 'echo his >n.csv', 'n.csv.html'),
            (['-c', '1411=1'], 'n.csv.csv', 'touch n.csv.csv', 'n.csv.txt'),
        ]:
            with self.subTest(options=options, act=act):
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                if his:
                    self.write(os.path.join('out', his), 'his')
                r = self.run_script('listing.sh', folder, output, *options,
                                    env=dict(env, AM_TEST_ACT='cd ' + shlex.quote(out) + ' && ' + act))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, 'Listing written to ' + os.path.join(out, written) + '\n')
                with open(os.path.join(out, written), encoding='utf-8-sig') as f:
                    self.assertIn('listed.dat', f.read())

    def test_a_text_listing_keeps_a_long_name_whole_with_auto_widths(self):
        # The built program through the script: a text listing cuts a name at the Name column's width,
        # unless the option after OUTPUT fits the columns to their values.
        if not BUILT_PROGRAM:
            self.skipTest('needs the built program (the test is given its path)')
        env = self.use_built_program()
        folder = os.path.join(self.fake, 'folder')
        os.mkdir(folder)
        name = 'long-name-' + 'x' * 60 + '.dat'
        self.write(os.path.join('folder', name), 'text')
        for options, whole in [([], False), (['-c', '1520=1'], True)]:
            with self.subTest(options=options):
                output = os.path.join(self.fake, 'listing.txt')
                r = self.run_script('listing.sh', folder, output, *options, env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, 'Listing written to ' + output + '\n')
                with open(output, encoding='utf-8-sig') as f:
                    text = f.read()
                self.assertEqual(name in text, whole, text)
                self.assertIn(name[:50], text)


if __name__ == '__main__':
    BUILT_PROGRAM = sys.argv[1] if len(sys.argv) > 1 else None
    unittest.main(argv=sys.argv[:1])
