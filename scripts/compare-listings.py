#!/usr/bin/env python3
"""Writes the same listings with two builds of the program and compares them byte for byte.

Every output type (CSV, text, HTML, Explorer-mode HTML, the parts of an XLSX workbook, the rows of an ODBC
table written through the SQLite3 ODBC driver) over several column sets, with and without automatic
column widths, one language besides English, and listings written into each folder. The line with the listing time ("Generated on")
and the workbook's creation time are masked; nothing else is.

Usage: compare-listings.py BEFORE_PROGRAM AFTER_PROGRAM FOLDER... [--work DIR] [--jobs N]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

from listing_run import ALL_COLUMNS, program_environment

COLUMN_SETS = {
    'default': [],
    'all': [f'{c}=1' for c in ALL_COLUMNS] + ['1441=1'],
    'separate': ['1366=1', '1722=1', '1388=1', '1720=1', '1390=1', '1719=1', '1391=1', '1215=1', '1220=1',
                 '1224=1', '1403=1'],
    'split-tree': ['1388=1', '1720=1', '1647=1', '1524=1', '1391=1', '1412=1', '1528=1', '1571=1'],
    # The program line and the preview's notice in the words of another language.
    'german': ['-j German', '1366=1', '1391=1', '1514=1', '1515=1'],
    'digests-media': ['1218=1', '1219=1', '1280=1', '1228=1', '1227=1', '1283=1', '1284=1', '1239=1', '1216=1',
                      '1521=1', '1415=0', '1514=1', '1516=1'],
}

OUTPUTS = {
    'csv': ['1414=1'],
    'txt': ['1411=1'],
    'html': ['1413=1'],
    'explorer': ['1413=1', '1685=1'],
    'xlsx': ['1713=1'],
    'odbc': ['1585=1'],
}

EXTENSION = {'csv': '.csv', 'txt': '.txt', 'html': '.html', 'explorer': '.html', 'xlsx': '.xlsx'}

GENERATED = re.compile(rb'(Generated on|Erstellt am)[^\n<"]*')
CORE_TIME = re.compile(rb'(<dcterms:(created|modified)[^>]*>)[^<]*')


def mask(data):
    return CORE_TIME.sub(rb'\1-', GENERATED.sub(rb'\1 -', data))


def listing_parts(path, kind):
    """The listing as (part name, masked bytes) pairs."""
    if kind == 'odbc':
        with sqlite3.connect(path) as db:
            return [('dump', '\n'.join(db.iterdump()).encode())]
    if kind == 'xlsx':
        with zipfile.ZipFile(path) as z:
            return [(name, mask(z.read(name))) for name in sorted(z.namelist())]
    with open(path, 'rb') as f:
        return [('', mask(f.read()))]


def run(program, folder, out, kind, options, home):
    arguments = [program]
    for option in OUTPUTS[kind] + options:
        arguments += option.split(' ', 1) if option.startswith('-') else ['-c', option]
    if kind == 'odbc':
        arguments += ['-c', f'1587=DRIVER=SQLite3;Database={out}', '-l', folder, 'files']
    else:
        arguments += ['-l', folder, out]
    done = subprocess.run(arguments, env=program_environment(home), capture_output=True)
    return done.returncode


def per_folder_files(folder, name):
    found = {}
    for parent, _, files in os.walk(folder):
        for f in files:
            if f.startswith(name):
                found[os.path.relpath(os.path.join(parent, f), folder)] = os.path.join(parent, f)
    return found


def compare_case(args, case):
    folder_index, folder, set_name, auto, kind, per_folder = case
    label = f'{os.path.basename(folder.rstrip("/"))} {set_name} auto={auto} {kind}' + (' per-folder' if per_folder else '')
    options = COLUMN_SETS[set_name] + [f'1520={auto}']
    results = []
    work = tempfile.mkdtemp(dir=args.work)
    try:
        for program in (args.before, args.after):
            home = os.path.join(work, 'home')
            os.makedirs(home, exist_ok=True)
            tree = folder
            extra = []
            if per_folder:
                # A fresh copy at the same path for each program: the listings written into the folders
                # must not reach the next run.
                tree = os.path.join(args.work, f'tree{folder_index}-{set_name}-{auto}-{kind}')
                shutil.rmtree(tree, ignore_errors=True)
                subprocess.run(['cp', '-a', folder, tree], check=True)
                extra = ['1426=1', '1451=amlist']
            out = os.path.join(work, 'out' + EXTENSION.get(kind, '.db'))
            if os.path.exists(out):
                os.remove(out)
            status = run(program, tree, out, kind, options + extra, home)
            parts = listing_parts(out, kind) if os.path.exists(out) else [('missing', b'')]
            if per_folder:
                for relative, path in sorted(per_folder_files(tree, 'amlist').items()):
                    parts += [(relative + ':' + name, data) for name, data in listing_parts(path, kind)]
                shutil.rmtree(tree)
            results.append((status, parts))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    (s1, p1), (s2, p2) = results
    if s1 != s2:
        return label, f'exit status {s1} before, {s2} after'
    if [n for n, _ in p1] != [n for n, _ in p2]:
        return label, f'parts differ: {[n for n, _ in p1]} / {[n for n, _ in p2]}'
    for (name, a), (_, b) in zip(p1, p2):
        if a != b:
            return label, f'{name or "file"} differs ({len(a)} / {len(b)} bytes)'
    return label, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('before')
    parser.add_argument('after')
    parser.add_argument('folders', nargs='+')
    parser.add_argument('--work', default=None)
    parser.add_argument('--jobs', type=int, default=3)
    args = parser.parse_args()
    args.work = tempfile.mkdtemp(prefix='compare-listings-', dir=args.work)
    cases = []
    for i, folder in enumerate(args.folders):
        for set_name in COLUMN_SETS:
            for auto in (0, 1):
                for kind in OUTPUTS:
                    cases.append((i, os.path.abspath(folder), set_name, auto, kind, False))
        for kind in ('csv', 'txt', 'html', 'xlsx'):
            cases.append((i, os.path.abspath(folder), 'separate', 1, kind, True))
            cases.append((i, os.path.abspath(folder), 'split-tree', 0, kind, True))
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for label, problem in pool.map(lambda c: compare_case(args, c), cases):
            if problem:
                failures += 1
                print(f'DIFFERS  {label}: {problem}')
    shutil.rmtree(args.work, ignore_errors=True)
    print(f'{len(cases) - failures} of {len(cases)} listings identical')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
