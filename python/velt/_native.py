"""The ctypes view of libvelt's C API (velt.h): types, entry points, the library's loading."""

from __future__ import annotations

import ctypes
import os
from pathlib import Path

STORED_BYTES = -1

CONTINUE = 0
SKIP = 1
STOP = 2
FAIL = -1

OVERWRITE_FAIL = 0
OVERWRITE_ALWAYS = 1
OVERWRITE_NEVER = 2


class Entry(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("status", ctypes.c_int),
        ("index", ctypes.c_long),
        ("path", ctypes.c_void_p),
        ("path_length", ctypes.c_size_t),
        ("raw_name", ctypes.c_void_p),
        ("raw_length", ctypes.c_size_t),
        ("method", ctypes.c_uint),
        ("packed", ctypes.c_uint64),
        ("size", ctypes.c_uint32),
        ("dos_date", ctypes.c_uint16),
        ("dos_time", ctypes.c_uint16),
        ("date_valid", ctypes.c_int),
        ("crc", ctypes.c_uint16),
        ("volume", ctypes.c_uint),
        ("description", ctypes.c_char_p),
        ("offset", ctypes.c_uint64),
        ("bytes", ctypes.c_uint64),
    ]


READ_FN = ctypes.CFUNCTYPE(ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
SEEK_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64)
CLOSE_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


class Reader(ctypes.Structure):
    _fields_ = [
        ("context", ctypes.c_void_p),
        ("read", READ_FN),
        ("seek", SEEK_FN),
        ("size", ctypes.c_int64),
        ("close", CLOSE_FN),
    ]


VOLUME_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(Reader))
OPENED_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint, ctypes.c_char_p)


class Options(ctypes.Structure):
    _fields_ = [
        ("password", ctypes.c_char_p),
        ("codepage", ctypes.c_int),
        ("salvage", ctypes.c_int),
        ("volumes", ctypes.POINTER(ctypes.c_char_p)),
        ("volume_count", ctypes.c_size_t),
        ("open_volume", VOLUME_FN),
        ("volume_context", ctypes.c_void_p),
        ("volume_opened", OPENED_FN),
        ("opened_context", ctypes.c_void_p),
    ]


class Selection(ctypes.Structure):
    _fields_ = [
        ("names", ctypes.POINTER(ctypes.c_char_p)),
        ("name_count", ctypes.c_size_t),
        ("indexes", ctypes.POINTER(ctypes.c_long)),
        ("index_count", ctypes.c_size_t),
        ("patterns", ctypes.POINTER(ctypes.c_char_p)),
        ("pattern_count", ctypes.c_size_t),
    ]


ENTRY_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(Entry))
DATA_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


class ReadCallbacks(ctypes.Structure):
    _fields_ = [
        ("context", ctypes.c_void_p),
        ("begin", ENTRY_FN),
        ("data", DATA_FN),
        ("end", ENTRY_FN),
        ("row", ENTRY_FN),
    ]


def _candidates() -> list[Path]:
    """Where the library may be: named by VELT_LIBRARY, the module's own copy, the build tree."""
    here = Path(__file__).resolve().parent
    found = []
    if os.environ.get("VELT_LIBRARY"):
        found.append(Path(os.environ["VELT_LIBRARY"]))
    found.append(here / "libvelt.so")
    # A source tree's python/velt beside its build/.
    found.append(here.parent.parent / "build" / "libvelt.so")
    return found


def _load() -> ctypes.CDLL:
    for path in _candidates():
        if path.is_file():
            return ctypes.CDLL(str(path))
    raise ImportError("libvelt is not found beside the module (" + str(_candidates()[1]) + ")")


lib = _load()

_P = ctypes.c_void_p
lib.velt_open_path.restype = _P
lib.velt_open_path.argtypes = [ctypes.c_char_p, ctypes.POINTER(Options)]
lib.velt_open_memory.restype = _P
lib.velt_open_memory.argtypes = [_P, ctypes.c_size_t, ctypes.POINTER(Options)]
lib.velt_open_reader.restype = _P
lib.velt_open_reader.argtypes = [ctypes.POINTER(Reader), ctypes.POINTER(Options)]
lib.velt_close.restype = None
lib.velt_close.argtypes = [_P]
lib.velt_list.restype = ctypes.c_int
lib.velt_list.argtypes = [_P, ENTRY_FN, _P]
lib.velt_test.restype = ctypes.c_int
lib.velt_test.argtypes = [_P, ENTRY_FN, _P]
lib.velt_read.restype = ctypes.c_int
lib.velt_read.argtypes = [_P, ctypes.POINTER(Selection), ctypes.POINTER(ReadCallbacks)]
lib.velt_extract.restype = ctypes.c_int
lib.velt_extract.argtypes = [_P, ctypes.c_char_p, ctypes.POINTER(Selection), ctypes.c_int]
for _name in ("velt_message", "velt_cause"):
    getattr(lib, _name).restype = ctypes.c_char_p
    getattr(lib, _name).argtypes = [_P]
lib.velt_exit_status.restype = ctypes.c_int
lib.velt_exit_status.argtypes = [_P]
lib.velt_complete.restype = ctypes.c_int
lib.velt_complete.argtypes = [_P]
lib.velt_version.restype = ctypes.c_char_p
lib.velt_version.argtypes = []
