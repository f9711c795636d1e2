#!/usr/bin/env python3
"""Writes a ZIP archive of the entries described by a JSON list, for the package-reader tests.

make_zip.py OUT.zip '[{"name": "a.xml", "text": "<a/>"}, ...]'
make_zip.py --many '{"OUT.zip": [entries ...], ...}'

Each entry: "name", or "name_hex": the name's bytes as stored, without the UTF-8 flag unless "utf8" is true;
its data as "text" (UTF-8), "hex" (bytes), or "xml_size" (an XML document of
exactly that many bytes: "<a>" + blanks + "</a>"); "method": "deflate" (default), "store" or "bzip2";
"declared_size": the uncompressed size written into both headers instead of the real one;
"bad_crc": true to store a CRC-32 that does not match; "date_time": [y, m, d, H, M, S] instead of the fixed
2024-05-06 07:08:10; "host": the "version made by" host system (0 MS-DOS, 3 Unix, 11 NTFS, 14 VFAT);
"ntfs": true for an NTFS extra field whose times are date_time in the maker's time zone (TZ), as a Windows
tool writes them: modification at date_time, access an hour later, creation a day earlier.
"""
import json
import struct
import sys
import time
import zipfile


class RawNameInfo(zipfile.ZipInfo):
    """An entry whose name is written as the bytes given, flagged UTF-8 only when asked."""

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits | (0x800 if self.utf8 else 0)


def entry_data(entry):
    if "text" in entry:
        return entry["text"].encode("utf-8")
    if "hex" in entry:
        return bytes.fromhex(entry["hex"])
    size = entry["xml_size"]
    return b"<a>" + b" " * (size - 7) + b"</a>"


def ntfs_extra(date_time):
    """Tag 10: reserved, then attribute 1 of 24 bytes holding modification, access and creation FILETIMEs."""
    modified = int(time.mktime(tuple(date_time) + (0, 0, -1)))

    def filetime(unix_seconds):
        return (unix_seconds + 11644473600) * 10000000

    times = (filetime(modified), filetime(modified + 3600), filetime(modified - 86400))
    return struct.pack("<HHIHH3Q", 0x000A, 32, 0, 1, 24, *times)


def patch(path, patches):
    """Rewrites CRC-32 or uncompressed size in the local and central headers of named entries."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for name, crc, size in patches:
        encoded = name.encode("utf-8")
        # signature, then the offsets of CRC-32, uncompressed size, name length and name
        for signature, crc_at, size_at, len_at, name_at in ((b"PK\x03\x04", 14, 22, 26, 30),
                                                            (b"PK\x01\x02", 16, 24, 28, 46)):
            start = 0
            while True:
                at = data.find(signature, start)
                if at < 0:
                    break
                start = at + 4
                name_len = struct.unpack_from("<H", data, at + len_at)[0]
                if bytes(data[at + name_at:at + name_at + name_len]) != encoded:
                    continue
                if crc is not None:
                    struct.pack_into("<I", data, at + crc_at, crc)
                if size is not None:
                    struct.pack_into("<I", data, at + size_at, size)
    with open(path, "wb") as f:
        f.write(data)


def write(out, entries):
    methods = {"deflate": zipfile.ZIP_DEFLATED, "store": zipfile.ZIP_STORED, "bzip2": zipfile.ZIP_BZIP2}
    patches = []
    with zipfile.ZipFile(out, "w") as archive:
        for entry in entries:
            data = entry_data(entry)
            date_time = tuple(entry.get("date_time", (2024, 5, 6, 7, 8, 10)))
            if "name_hex" in entry:
                raw = bytes.fromhex(entry["name_hex"])
                info = RawNameInfo(raw.decode("cp437"), date_time=date_time)
                info.raw_name = raw
                info.utf8 = entry.get("utf8", False)
            else:
                info = zipfile.ZipInfo(entry["name"], date_time=date_time)
            info.compress_type = methods[entry.get("method", "deflate")]
            if "host" in entry:
                info.create_system = entry["host"]
            if entry.get("ntfs"):
                info.extra = ntfs_extra(date_time)
            archive.writestr(info, data)
            crc = (zipfile.crc32(data) ^ 0xFFFFFFFF) if entry.get("bad_crc") else None
            size = entry.get("declared_size")
            if crc is not None or size is not None:
                patches.append((entry["name"], crc, size))
    if patches:
        patch(out, patches)


def main():
    if sys.argv[1] == "--many":
        for out, entries in json.loads(sys.argv[2]).items():
            write(out, entries)
    else:
        write(sys.argv[1], json.loads(sys.argv[2]))


if __name__ == "__main__":
    main()
