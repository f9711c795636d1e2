"""The checksum columns of files against coreutils' sums, rhash and Python's zlib and hashlib."""
import hashlib
import shutil
import subprocess
import zlib

from toolcheck.batches import batched

READER = 'checksums'


def columns():
    """The checksum columns compared: Whirlpool only where rhash is installed."""
    found = ['CRC32', 'MD5', 'SHA1', 'SHA2-256', 'SHA2-512', 'SHA3-256', 'SHA3-512']
    return found + ['Whirlpool'] if shutil.which('rhash') else found


def first_words(arguments, paths):
    """The first word of each line a sum tool prints for the paths, in their order (a name the tool
    escapes starts its line with a backslash)."""
    done = subprocess.run(arguments + ['--'] + paths, capture_output=True)
    if done.returncode != 0:
        return [None] * len(paths)
    lines = done.stdout.decode(errors='replace').splitlines()
    return [line.lstrip('\\').split()[0].lower() for line in lines]


def file_digest(path, make):
    digest = make()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()


def crc32(path):
    value = 0
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            value = zlib.crc32(block, value)
    return f'{value:08x}'


def read_batch(paths):
    columns = {
        'MD5': first_words(['md5sum'], paths),
        'SHA1': first_words(['sha1sum'], paths),
        'SHA2-256': first_words(['sha256sum'], paths),
        'SHA2-512': first_words(['sha512sum'], paths),
        'CRC32': [crc32(p) for p in paths],
        'SHA3-256': [file_digest(p, hashlib.sha3_256) for p in paths],
        'SHA3-512': [file_digest(p, hashlib.sha3_512) for p in paths],
    }
    if shutil.which('rhash'):
        columns['Whirlpool'] = first_words(['rhash', '--whirlpool', '--simple'], paths)
    return {path: {column: values[i] for column, values in columns.items()} for i, path in enumerate(paths)}


def read_sums(paths):
    """Each path's checksums by column name. Whirlpool only where rhash is installed."""
    return batched(read_batch, paths)
