#!/usr/bin/env python3
"""fuzz/make_seeds.py writes a corpus for every fuzz target of fuzz/, and refuses to end well when a target
has no seeds, so that scripts/fuzz.sh never runs a target on nothing.

Usage: fuzz_seeds_test.py"""
import importlib.util
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / 'fuzz' / 'make_seeds.py'


def load_make_seeds():
    found = importlib.util.spec_from_file_location('make_seeds', SCRIPT)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class FuzzSeeds(unittest.TestCase):
    def test_every_target_gets_seeds(self):
        targets = sorted(path.stem for path in (ROOT / 'fuzz').glob('*_fuzz.cpp'))
        self.assertTrue(targets)
        with tempfile.TemporaryDirectory(prefix='fuzz-seeds-') as output:
            done = subprocess.run([sys.executable, str(SCRIPT), output], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(sorted(os.listdir(output)), targets)
            for target in targets:
                with self.subTest(target=target):
                    seeds = list((pathlib.Path(output) / target).iterdir())
                    self.assertTrue(seeds, f'{target} has no seeds')
                    self.assertTrue(any(seed.stat().st_size > 0 for seed in seeds), target)

    def test_a_target_without_seeds_is_named(self):
        problem = load_make_seeds().corpus_problem
        cases = [
            # (corpora, targets, the problem's words; None: no problem)
            ({'a_fuzz': {'x': b'1'}}, {'a_fuzz'}, None),
            ({'a_fuzz': {'x': b'1'}}, {'a_fuzz', 'b_fuzz'}, 'no seeds for b_fuzz'),
            ({'a_fuzz': {}}, {'a_fuzz'}, 'no seeds for a_fuzz'),
            ({'a_fuzz': {'x': b'1'}, 'gone_fuzz': {'y': b'2'}}, {'a_fuzz'}, 'seeds for no target: gone_fuzz'),
        ]
        for corpora, targets, words in cases:
            with self.subTest(targets=sorted(targets)):
                self.assertEqual(problem(corpora, targets), words)

    def test_a_missing_target_ends_the_script_with_a_failure(self):
        with tempfile.TemporaryDirectory(prefix='fuzz-seeds-') as tree:
            fuzz = pathlib.Path(tree) / 'fuzz'
            fuzz.mkdir()
            (fuzz / 'make_seeds.py').write_bytes(SCRIPT.read_bytes())
            for path in (ROOT / 'fuzz').glob('*_fuzz.cpp'):
                (fuzz / path.name).write_text('')
            (fuzz / 'unseeded_fuzz.cpp').write_text('')
            # The seeds read from the repository's data.
            os.makedirs(pathlib.Path(tree) / 'tests' / 'data', exist_ok=True)
            (pathlib.Path(tree) / 'tests' / 'data' / 'documents').symlink_to(ROOT / 'tests' / 'data' / 'documents')
            (pathlib.Path(tree) / 'resources').symlink_to(ROOT / 'resources')
            done = subprocess.run([sys.executable, str(fuzz / 'make_seeds.py'), os.path.join(tree, 'out')],
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0, done.stdout)
            self.assertIn('no seeds for unseeded_fuzz', done.stderr)


if __name__ == '__main__':
    unittest.main()
