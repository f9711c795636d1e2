#!/usr/bin/env python3
"""The set-up scripts with stand-ins for the package manager and the build tools on PATH: install-deps.sh
waits while another process holds the package manager's locks and gives up on other failures; AM_JOBS
limits the jobs of build.sh and test.sh; listing.sh and test.sh share one configuration of build/ and two
builds at once take turns; listing.sh refuses what it cannot list before it installs or builds anything;
run-ctest.sh runs the tests in a temporary folder of their own and fails when they leave anything in it.
The scripts run from a copy in a folder of their own, whose build/ the stand-in cmake makes, so that the
test needs no build tree beside the sources."""
import os
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SCRIPTS = os.path.join(ROOT, 'scripts')

# dpkg-query: every package is installed except those named in $FAKE/missing.
DPKG_QUERY = r'''#!/bin/sh
for p; do :; done
grep -qx "$p" "$FAKE/missing" 2>/dev/null && exit 1
printf 'install ok installed'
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
# cmake: its arguments logged; a configure (-B FOLDER) makes the build folder and keeps AM_BUILD_TESTS in
# its cache, as cmake does (the option is on unless set). A build waits while $FAKE/hold exists, then logs
# its end.
CMAKE = r'''#!/bin/sh
echo "cmake $*" >>"$FAKE/log"
building=
while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2"; cache="$2/CMakeCache.txt"; [ -f "$cache" ] || echo ON >"$cache" ;;
    -DAM_BUILD_TESTS=*) tests="${1#*=}" ;;
    --build) building=yes ;;
  esac
  shift
done
if [ -n "${tests:-}" ]; then echo "$tests" >"$cache"; fi
if [ -n "$building" ]; then
  while [ -e "$FAKE/hold" ]; do command -p sleep 0.05; done
  echo "cmake built" >>"$FAKE/log"
fi
'''
# The built program: its arguments logged.
PROGRAM = '#!/bin/sh\necho "ambrelon $*" >>"$FAKE/log"\n'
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
                           ('sudo', '#!/bin/sh\nexec "$@"\n'), ('cmake', CMAKE), ('ctest', CTEST),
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
            return f.read().strip()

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
        self.write('missing', '')
        r = self.run_script('install-deps.sh')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.log(), [])

    def test_am_jobs_limits_build_and_tests(self):
        self.write('missing', '')
        for jobs, expected in [(None, '64'), ('3', '3'), ('1', '1')]:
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
                # The tests run in the tree that was configured and built.
                configure = [line for line in log if line.startswith('cmake -S')]
                self.assertEqual(len(configure), 1, log)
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
        r = subprocess.run([os.path.join(self.root, 'scripts', 'listing.sh'), self.fake, 'out/doc.csv'],
                           env=self.environment(), capture_output=True, text=True, timeout=60, cwd=self.fake)
        self.assertEqual(r.returncode, 0, r.stderr)
        log = self.log()
        self.assertIn('apt-get install -y -qq --no-install-recommends cmake', log)
        self.assertEqual(log[-1], 'ambrelon -l ' + self.fake + ' out/doc.csv -c 1414=1')

    def test_listing_and_tests_share_one_configuration(self):
        self.write('missing', '')
        self.built_program()
        output = os.path.join(self.fake, 'listing.html')
        # A fresh build/ for the listing alone leaves the tests out (their packages are not installed); once
        # the tests have been configured, they stay, whichever script runs next.
        for script, args, tests in [('listing.sh', [self.fake, output], 'OFF'), ('test.sh', [], 'ON'),
                                    ('listing.sh', [self.fake, output], 'ON')]:
            r = self.run_script(script, *args)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(self.configured_tests(), tests, (script, self.log()))
        self.assertIn('cmake --build ' + os.path.join(self.root, 'build') + ' --parallel 64 --target am_program',
                      self.log())

    def test_two_builds_at_once_take_turns(self):
        self.write('missing', '')
        self.write('hold', '')
        script = os.path.join(self.root, 'scripts', 'build.sh')
        with open(os.path.join(self.fake, 'first.err'), 'w') as first_err, \
                open(os.path.join(self.fake, 'second.err'), 'w') as second_err:
            first = subprocess.Popen([script], env=self.environment(), stderr=first_err)
            second = None
            try:
                self.wait_for(lambda: any(line.startswith('cmake --build') for line in self.log()))
                second = subprocess.Popen([script, 'am_program'], env=self.environment(), stderr=second_err)
                self.wait_for(lambda: 'Waiting for another build' in self.read('second.err'))
                # The second neither configures nor builds while the first builds.
                self.assertEqual(len([line for line in self.log() if line.startswith('cmake -S')]), 1, self.log())
            finally:
                os.remove(os.path.join(self.fake, 'hold'))
                self.assertEqual(first.wait(timeout=30), 0)
                if second:
                    self.assertEqual(second.wait(timeout=30), 0)
        log = self.log()
        self.assertEqual([line.split()[1] for line in log],
                         ['-S', '--build', 'built', '-S', '--build', 'built'], log)
        self.assertTrue(log[4].endswith('--target am_program'), log)


if __name__ == '__main__':
    unittest.main()
