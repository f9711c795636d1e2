#!/usr/bin/env python3
"""The tests that start the window or the command line leave the user's files alone: the test program
runs here with HOME (and XDG_CONFIG_HOME) on a folder that stands for the user's, holding a saved folder
selection and settings, and that folder is the same after the tests as before.

Usage: private_home_test.py TEST_PROGRAM"""
import os
import subprocess
import sys
import tempfile
import unittest

TEST_PROGRAM = None
# The window's tests (closing it saves the folder selection) and the in-process command-line runs.
FILTER = 'MainFrame.*:MainFrameLife.*:CommandLineWindow.*:OversizedFiles.*'
SELECTION = b'\xef\xbb\xbf/home/user/Photos\r\n/home/user/Music\r\n'
SETTINGS = b'[Options]\r\n1414=1\r\n'


def snapshot(folder):
    """Every entry below folder: its kind, mode and (for a file) its bytes."""
    entries = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            content = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, 'rb') as f:
                    content = f.read()
            entries[os.path.relpath(path, folder)] = (info.st_mode, content)
    return entries


class PrivateHome(unittest.TestCase):
    def test_the_user_configuration_is_left_as_it_was(self):
        # Where the program keeps its per-user files: $XDG_CONFIG_HOME/ambrelon, or ~/.config/ambrelon
        # without it.
        for config_home in ['config', None]:
            with self.subTest(XDG_CONFIG_HOME=config_home), tempfile.TemporaryDirectory() as user:
                home = os.path.join(user, 'home')
                config = os.path.join(user, config_home) if config_home else os.path.join(home, '.config')
                os.makedirs(os.path.join(config, 'ambrelon'), mode=0o700)
                for name, data in [('ambrelon.ams', SELECTION), ('ambrelon.ini', SETTINGS)]:
                    with open(os.path.join(config, 'ambrelon', name), 'wb') as f:
                        f.write(data)
                before = snapshot(user)

                env = dict(os.environ, HOME=home, QT_QPA_PLATFORM='offscreen')
                for name in ['XDG_CONFIG_HOME', 'AM_TEST_HOME']:
                    env.pop(name, None)
                if config_home:
                    env['XDG_CONFIG_HOME'] = config
                run = subprocess.run([TEST_PROGRAM, '--gtest_filter=' + FILTER, '--gtest_brief=1'], env=env,
                                     cwd=user, capture_output=True, text=True, timeout=600)
                self.assertEqual(run.returncode, 0, run.stdout[-3000:] + run.stderr[-3000:])
                self.assertRegex(run.stdout, r'\[  PASSED  \] [1-9]')

                after = snapshot(user)
                selection = os.path.relpath(os.path.join(config, 'ambrelon', 'ambrelon.ams'), user)
                self.assertEqual(after.get(selection), before[selection])
                self.assertEqual(sorted(after), sorted(before))
                self.assertEqual(after, before)

if __name__ == '__main__':
    TEST_PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
