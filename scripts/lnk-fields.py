#!/usr/bin/env python3
"""Prints the fields of a Windows shortcut (.lnk, the Shell Link Binary File
Format, [MS-SHLLINK]) as JSON: the target's local path from the LinkInfo
structure, and the string data (description, relative path, working
folder, arguments, icon location).

  scripts/lnk-fields.py FILE.lnk
"""
import json
import struct
import sys

HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
# The optional strings, in the order they follow the LinkInfo, each with the
# LinkFlags bit that says it is present.
STRINGS = [("description", 0x4), ("relativePath", 0x8), ("workingDir", 0x10), ("arguments", 0x20), ("iconLocation", 0x40)]


def fail(reason):
    print(f"lnk-fields: {reason}", file=sys.stderr)
    sys.exit(1)


def c_string(data, offset, wide):
    if wide:
        end = offset
        while data[end : end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    end = data.index(b"\0", offset)
    return data[offset:end].decode("cp1252")


def local_base_path(info):
    """LocalBasePath of a LinkInfo (the Unicode one where present)."""
    size, header_size, flags, _volume, base, _network, _suffix = struct.unpack_from("<7I", info, 0)
    if not flags & 0x1:  # VolumeIDAndLocalBasePath
        return None
    if header_size >= 0x24:
        unicode_base = struct.unpack_from("<I", info, 0x1C)[0]
        return c_string(info, unicode_base, True)
    return c_string(info, base, False)


def fields(data):
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        fail("not a shell link: wrong header size")
    if data[4:20] != LINK_CLSID:
        fail("not a shell link: wrong class identifier")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    result = {"target": None}
    if flags & HAS_LINK_INFO:
        size = struct.unpack_from("<I", data, offset)[0]
        result["target"] = local_base_path(data[offset : offset + size])
        offset += size
    wide = bool(flags & IS_UNICODE)
    for name, bit in STRINGS:
        result[name] = None
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            width = 2 if wide else 1
            raw = data[offset : offset + count * width]
            # Some writers count a terminating NUL in; it is no part of the text.
            result[name] = raw.decode("utf-16-le" if wide else "cp1252").rstrip("\0")
            offset += count * width
    return result


if len(sys.argv) != 2:
    fail("usage: lnk-fields.py FILE.lnk")
print(json.dumps(fields(open(sys.argv[1], "rb").read()), indent=1))
