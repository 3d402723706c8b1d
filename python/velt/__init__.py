"""Read OLM archives (the archives of a DOS-era archiver) in the style of zipfile.

The module runs the velt program's own code in-process, through libvelt:
every member comes out byte for byte as ``velt`` extracts it, checked
against its CRC-16, garbled members unscrambled with their password, volume
sets followed from one volume to the next.

    import velt
    with velt.open("GAMES.OLM") as a:
        for m in a:                          # velt.Member, in archive order
            print(m.filename, m.file_size, m.date_time, m.crc)
        data = a.read("DOC/README.TXT")      # bytes; CRC checked
        a.extractall("out", patterns=["*.TXT"])
        bad = a.test()                       # [(Member, status)] not ok
        for m, data in a.iter_data():        # one pass, every member's bytes
            ...

An archive may be a path, bytes (``bytes``, ``bytearray``, ``memoryview``),
a binary file object, or a list of the paths of a volume set in order.
Errors are ``velt.Error`` and its subclasses, with the program's own
message.
"""

from __future__ import annotations

import ctypes
import datetime as _datetime
import enum
import io
import os
import queue
import threading
from typing import IO, Any, Callable, Iterable, Iterator, Optional, Sequence, Union

from . import _native as _n

__all__ = [
    "Archive",
    "Member",
    "Status",
    "Error",
    "NotAnArchiveError",
    "DamagedError",
    "CRCError",
    "TruncatedError",
    "MissingVolumeError",
    "NoSuchMemberError",
    "OpenError",
    "WriteError",
    "ExistsError",
    "OptionError",
    "open",
    "scan",
    "is_archive",
    "__version__",
]

__version__: str = _n.lib.velt_version().decode()


class Status(enum.IntEnum):
    """What a call on an archive came to (velt_status of the C API)."""

    OK = 0
    NOT_ARCHIVE = 1
    DAMAGED = 2
    CRC = 3
    TRUNCATED = 4
    MISSING_VOLUME = 5
    NO_MEMBER = 6
    OPEN_FAILED = 7
    WRITE_FAILED = 8
    EXISTS = 9
    BAD_OPTION = 10
    NO_MEMORY = 11
    CALLBACK = 12
    STOPPED = 13


class Error(Exception):
    """A call on an archive failed.

    ``message`` is the program's own message, ``cause`` the diagnostic line
    behind it (the system's reason, say; "" when none), ``status`` a
    ``velt.Status``.
    """

    def __init__(self, message: str, status: Status = Status.DAMAGED, cause: str = "") -> None:
        super().__init__(message + (" (" + cause + ")" if cause else ""))
        self.message = message
        self.cause = cause
        self.status = status


class NotAnArchiveError(Error):
    """No archive where one should start."""


class DamagedError(Error):
    """A damaged record or member."""


class CRCError(Error):
    """A member's data do not match its CRC."""


class TruncatedError(Error):
    """The archive or a member ends early."""


class MissingVolumeError(Error):
    """A volume of the set is missing, or the archive is not the set's first."""


class NoSuchMemberError(Error, KeyError):
    """A name, position or pattern that selects no member."""

    def __str__(self) -> str:  # KeyError would quote it
        return Exception.__str__(self)


class OpenError(Error):
    """The archive could not be opened or read."""


class WriteError(Error):
    """An output file could not be created or written."""


class ExistsError(Error):
    """Extraction met an existing file and was not to overwrite it."""


class OptionError(Error, ValueError):
    """An option the program refuses (an unknown code page, say)."""


_ERRORS: dict[int, type] = {
    Status.NOT_ARCHIVE: NotAnArchiveError,
    Status.DAMAGED: DamagedError,
    Status.CRC: CRCError,
    Status.TRUNCATED: TruncatedError,
    Status.MISSING_VOLUME: MissingVolumeError,
    Status.NO_MEMBER: NoSuchMemberError,
    Status.OPEN_FAILED: OpenError,
    Status.WRITE_FAILED: WriteError,
    Status.EXISTS: ExistsError,
    Status.BAD_OPTION: OptionError,
    Status.NO_MEMORY: Error,
    Status.CALLBACK: Error,
}

_STATUS_WORDS = ("ok", "crc", "damaged", "truncated")
# iter_data and scan decode an archive of at most this many bytes whole
# before they yield, and stream a larger one from a worker thread. Without
# a listing the archive's own size stands in for its members'.
_GATHERED_BYTES = 16 << 20
_MEMBER_FAILURES = {1: Status.CRC, 2: Status.DAMAGED, 3: Status.TRUNCATED}


class Member:
    """One member (a file or a directory), as ``velt -j`` lists it.

    The names follow ``zipfile.ZipInfo`` where it has one: ``filename``,
    ``file_size``, ``compress_size``, ``date_time`` (a 6-tuple, or ``None``
    for words that are no date), ``crc``, ``is_dir()``.
    """

    __slots__ = (
        "filename",
        "raw_name",
        "raw_path",
        "index",
        "method",
        "compress_size",
        "file_size",
        "dos_date",
        "dos_time",
        "crc",
        "volume",
        "comment",
        "status",
        "_dated",
    )

    def __init__(self) -> None:
        self.filename: str = ""
        self.raw_name: bytes = b""  # the stored name field's bytes
        self.raw_path: bytes = b""  # the path as the library gave it (UTF-8, or stored bytes)
        self.index: int = -1  # position among the archive's files and directories
        self.method: int = 0
        self.compress_size: int = 0
        self.file_size: int = 0
        self.dos_date: int = 0
        self.dos_time: int = 0
        self.crc: int = 0
        self.volume: int = 1
        self.comment: Optional[str] = None  # the member's description
        self.status: str = "ok"  # after test or iter_data: ok, crc, damaged or truncated
        self._dated = False

    def is_dir(self) -> bool:
        """True for a directory, whose filename ends in "/"."""
        return self.filename.endswith("/")

    @property
    def date_time(self) -> Optional[tuple[int, int, int, int, int, int]]:
        """(year, month, day, hour, minute, second) from the DOS words, or None when they are no date."""
        if not self._dated:
            return None
        d, t = self.dos_date, self.dos_time
        return (1980 + (d >> 9), (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63, (t & 31) * 2)

    @property
    def datetime(self) -> Optional[_datetime.datetime]:
        """date_time as a naive local datetime.datetime, or None."""
        when = self.date_time
        return _datetime.datetime(*when) if when is not None else None

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Member):
            return NotImplemented
        return all(getattr(self, k) == getattr(other, k) for k in Member.__slots__)

    def __hash__(self) -> int:
        return hash((self.index, self.raw_path))

    def __repr__(self) -> str:
        return "<velt.Member %r size=%d crc=%04X>" % (self.filename, self.file_size, self.crc)


def _member(e: Any, stored: bool) -> Member:
    m = Member()
    m.raw_path = ctypes.string_at(e.path, e.path_length) if e.path else b""
    m.filename = m.raw_path.decode("utf-8", "surrogateescape")
    m.raw_name = ctypes.string_at(e.raw_name, e.raw_length) if e.raw_name else b""
    m.index = e.index
    m.method = e.method
    m.compress_size = e.packed
    m.file_size = e.size
    m.dos_date = e.dos_date
    m.dos_time = e.dos_time
    m._dated = bool(e.date_valid)
    m.crc = e.crc
    m.volume = e.volume
    if e.description is not None:
        m.comment = e.description.decode("utf-8", "surrogateescape")
    m.status = _STATUS_WORDS[e.status] if 0 <= e.status < 4 else "damaged"
    return m


Source = Union[str, bytes, bytearray, memoryview, "os.PathLike[str]", IO[bytes], Sequence[Union[str, "os.PathLike[str]"]]]
MemberRef = Union[str, Member]


def _size_of(path: Any) -> int:
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


class _Callbacks:
    """Runs Python callbacks under C: an exception is kept and ends the pass."""

    def __init__(self) -> None:
        self.error: Optional[BaseException] = None

    def guard(self, fn: Callable[..., Any], default: int = _n.CONTINUE) -> Callable[..., int]:
        def call(*args: Any) -> int:
            if self.error is not None:
                return _n.FAIL
            try:
                answer = fn(*args)
            except BaseException as e:  # noqa: B036 - carried to the caller
                self.error = e
                return _n.FAIL
            return default if answer is None else int(answer)

        return call


class Archive:
    """An open archive: zipfile.ZipFile's reading side.

    Opening lists the archive once (so ``infolist`` is at hand, and a
    source that is no archive raises at once); each later call is one more
    pass over it. With listed=False nothing is read until a call needs it,
    and scan() lists and reads in one pass.
    """

    def __init__(
        self,
        source: Source,
        password: Optional[str] = None,
        codepage: Optional[int] = 437,
        salvage: bool = False,
        volumes: Optional[Callable[[int], Any]] = None,
        listed: bool = True,
    ) -> None:
        self._handle: Optional[int] = None
        self._listed = False
        self._source_size = 0  # the archive's bytes, where known: how a pass is gathered
        self._keep: list[Any] = []  # what C holds pointers into
        self._calls = _Callbacks()  # the readers' and the volume opener's
        self._stored = codepage is None
        self.salvage = salvage
        self.filename: Optional[str] = None
        self.comment: Optional[str] = None  # the archive's own description
        # The volume files the opening pass read, in order, by the paths
        # they were opened as: the archive's own, then its set's; empty for
        # an archive in memory or a file object.
        self.volumes: list[str] = []
        opened: list[str] = []

        def note_volume(_context: Any, number: int, path: bytes) -> None:
            del opened[number - 1:]
            opened.append(os.fsdecode(path))

        options = _n.Options()
        if password:
            options.password = password.encode("utf-8")
        options.codepage = _n.STORED_BYTES if codepage is None else (0 if codepage == 437 else int(codepage))
        options.salvage = 1 if salvage else 0
        self._opened = opened
        options.volume_opened = _n.OPENED_FN(note_volume)
        if volumes is not None:
            self._volume_callback = self._volume_opener(volumes)
            options.open_volume = self._volume_callback
        self._keep.append(options)
        handle: Optional[int]
        if isinstance(source, (bytes, bytearray, memoryview)):
            self._source_size = memoryview(source).nbytes
            handle = self._open_memory(source, options)
        elif isinstance(source, (str, os.PathLike)):
            self.filename = os.fsdecode(source)
            self._source_size = _size_of(source)
            handle = _n.lib.velt_open_path(os.fsencode(source), ctypes.byref(options))
        elif isinstance(source, (list, tuple)):
            paths = [os.fsencode(p) for p in source]
            if not paths:
                raise OptionError("a volume set needs at least one path", Status.BAD_OPTION)
            array = (ctypes.c_char_p * len(paths))(*paths)
            self._keep.append(array)
            options.volumes = array
            options.volume_count = len(paths)
            self.filename = os.fsdecode(source[0])
            self._source_size = sum(_size_of(p) for p in source)
            handle = _n.lib.velt_open_path(paths[0], ctypes.byref(options))
        elif hasattr(source, "read"):
            handle = self._open_file(source, options)
        else:
            raise TypeError("velt.open takes a path, bytes, a binary file object or a list of volume paths")
        if not handle:
            raise MemoryError("libvelt could not make a handle")
        self._handle = handle
        self._members: list[Member] = []
        if listed:
            self._list()

    # -- opening --

    def _open_memory(self, data: Union[bytes, bytearray, memoryview], options: Any) -> Optional[int]:
        if isinstance(data, memoryview):
            data = data.cast("B") if data.contiguous and not data.readonly else bytes(data)
        if isinstance(data, bytes):
            self._keep.append(data)
            pointer = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p)
            return _n.lib.velt_open_memory(pointer, len(data), ctypes.byref(options))
        buffer = (ctypes.c_char * len(data)).from_buffer(data) if len(data) else ctypes.create_string_buffer(0)
        self._keep.append(buffer)
        return _n.lib.velt_open_memory(ctypes.addressof(buffer), len(data), ctypes.byref(options))

    def _reader(self, stream: IO[bytes], owned: bool) -> Any:
        calls = self._calls
        seekable = False
        try:
            seekable = bool(stream.seekable())
        except (AttributeError, OSError, ValueError):
            seekable = False

        def read(_context: Any, into: int, count: int) -> int:
            chunk = stream.read(count)
            if chunk is None:
                return -1
            ctypes.memmove(into, chunk, len(chunk))
            return len(chunk)

        def seek(_context: Any, offset: int) -> int:
            stream.seek(offset)
            return 0

        def close(_context: Any) -> None:
            try:
                stream.close()
            except BaseException as e:  # noqa: B036 - carried to the caller
                calls.error = calls.error or e

        r = _n.Reader()
        r.read = _n.READ_FN(calls.guard(read, 0))
        r.size = -1
        if seekable:
            r.seek = _n.SEEK_FN(calls.guard(seek))
            here = stream.tell()
            r.size = stream.seek(0, io.SEEK_END)
            stream.seek(here)
        if owned:
            r.close = _n.CLOSE_FN(close)
        self._keep.append(r)
        return r

    def _open_file(self, stream: IO[bytes], options: Any) -> Optional[int]:
        try:
            seekable = bool(stream.seekable())
        except (AttributeError, OSError, ValueError):
            seekable = False
        if not seekable:
            # Every call is a pass from the start: a stream read once is kept.
            data = stream.read()
            self._source_size = len(data)
            return self._open_memory(bytes(data), options)
        name = getattr(stream, "name", None)
        if isinstance(name, str):
            self.filename = name
        reader = self._reader(stream, owned=False)
        self._source_size = max(0, reader.size)
        return _n.lib.velt_open_reader(ctypes.byref(reader), ctypes.byref(options))

    def _volume_opener(self, volumes: Callable[[int], Any]) -> Any:
        def open_volume(_context: Any, number: int, into: Any) -> int:
            got = volumes(number)
            if got is None:
                return 1
            stream = io.BytesIO(bytes(got)) if isinstance(got, (bytes, bytearray, memoryview)) else got
            r = self._reader(stream, owned=True)
            ctypes.memmove(into, ctypes.byref(r), ctypes.sizeof(r))
            return 0

        return _n.VOLUME_FN(self._calls.guard(open_volume, 1))

    # -- passes --

    def _raise_for(self, status: int, calls: Optional[_Callbacks] = None) -> None:
        for c in (calls, self._calls):
            if c is not None and c.error is not None:
                error, c.error = c.error, None
                raise error
        if status in (Status.OK, Status.STOPPED):
            return
        message = (_n.lib.velt_message(self._handle) or b"").decode("utf-8", "surrogateescape")
        cause = (_n.lib.velt_cause(self._handle) or b"").decode("utf-8", "surrogateescape")
        kind = _ERRORS.get(status, Error)
        raise kind(message, Status(status), cause)

    def _live(self) -> int:
        if self._handle is None:
            raise ValueError("I/O operation on a closed archive")
        return self._handle

    def _rows(self, test: bool) -> tuple[list[Member], int]:
        rows: list[Member] = []
        calls = _Callbacks()

        def on_entry(_context: Any, entry: Any) -> int:
            e = entry.contents
            if e.kind == 3:
                self.comment = e.description.decode("utf-8", "surrogateescape") if e.description else None
            elif e.kind in (0, 1):
                rows.append(_member(e, self._stored))
            return _n.CONTINUE

        fn = _n.ENTRY_FN(calls.guard(on_entry))
        call = _n.lib.velt_test if test else _n.lib.velt_list
        status = call(self._live(), fn, None)
        for c in (calls, self._calls):
            if c is not None and c.error is not None:
                error, c.error = c.error, None
                raise error
        return rows, status

    def _all(self) -> list[Member]:
        if not self._listed:
            self._list()
        return self._members

    def _list(self) -> None:
        rows, status = self._rows(test=False)
        self._listed = True
        self._members = rows
        self.volumes = list(self._opened)
        if status != Status.OK and not (self.salvage and rows):
            self._raise_for(status)

    def _selection(
        self, members: Optional[Iterable[MemberRef]] = None, patterns: Optional[Iterable[str]] = None
    ) -> Optional[Any]:
        if members is None and patterns is None:
            return None
        sel = _n.Selection()
        if members is not None:
            indexes = [self._resolve(m).index for m in members]
            array = (ctypes.c_long * max(1, len(indexes)))(*indexes)
            sel.indexes = array
            sel.index_count = len(indexes)
            self._keep.append(array)
            if not indexes:
                # None of them: a position that no member has.
                array[0] = -2
                sel.index_count = 1
        if patterns is not None:
            encoded = [p.encode("utf-8", "surrogateescape") for p in patterns]
            parray = (ctypes.c_char_p * max(1, len(encoded)))(*encoded)
            sel.patterns = parray
            sel.pattern_count = len(encoded)
            self._keep.append(parray)
        return sel

    def _resolve(self, member: MemberRef) -> Member:
        if isinstance(member, Member):
            return member
        return self.getinfo(member)

    def _read_pass(
        self,
        selection: Optional[Any],
        begin: Optional[Callable[[Member], Optional[int]]],
        data: Callable[[bytes], Optional[int]],
        end: Optional[Callable[[Member], Optional[int]]],
        row: Optional[Callable[[Member], Optional[int]]] = None,
    ) -> int:
        calls = _Callbacks()
        cb = _n.ReadCallbacks()
        stored = self._stored
        if begin is not None:
            cb.begin = _n.ENTRY_FN(calls.guard(lambda _c, e: begin(_member(e.contents, stored))))
        cb.data = _n.DATA_FN(calls.guard(lambda _c, p, n: data(ctypes.string_at(p, n))))
        if end is not None:
            cb.end = _n.ENTRY_FN(calls.guard(lambda _c, e: end(_member(e.contents, stored))))
        if row is not None:
            def other(_c: Any, e: Any) -> Optional[int]:
                if e.contents.kind == 1:
                    return row(_member(e.contents, stored))
                if e.contents.kind == 3 and e.contents.description:
                    self.comment = e.contents.description.decode("utf-8", "surrogateescape")
                return _n.CONTINUE

            cb.row = _n.ENTRY_FN(calls.guard(other))
        status = _n.lib.velt_read(
            self._live(), ctypes.byref(selection) if selection is not None else None, ctypes.byref(cb)
        )
        for c in (calls, self._calls):
            if c is not None and c.error is not None:
                error, c.error = c.error, None
                raise error
        return status

    # -- zipfile's reading side --

    def infolist(self) -> list[Member]:
        """Every member, files and directories, in archive order."""
        return list(self._all())

    def namelist(self) -> list[str]:
        """Every member's filename, in archive order."""
        return [m.filename for m in self._all()]

    def getinfo(self, name: str) -> Member:
        """The member of that exact name (the last one, when several share it)."""
        for m in reversed(self._all()):
            if m.filename == name:
                return m
        raise NoSuchMemberError("No member matches: " + name, Status.NO_MEMBER)

    def __iter__(self) -> Iterator[Member]:
        return iter(list(self._all()))

    def __len__(self) -> int:
        return len(self._all())

    def __contains__(self, name: object) -> bool:
        return any(m.filename == name for m in self._all())

    def read(self, member: MemberRef) -> bytes:
        """The member's data, checked against its CRC.

        A member that fails raises its error (``CRCError``, ``DamagedError``,
        ``TruncatedError``), unless the archive was opened with salvage: then
        its bytes come back as decoded, and its ``status`` says how it
        failed.
        """
        m = self._resolve(member)
        if m.is_dir():
            return b""
        parts: list[bytes] = []

        def end(row: Member) -> None:
            m.status = row.status

        status = self._read_pass(self._selection([m]), None, parts.append, end)
        if status in _MEMBER_FAILURES.values() and self.salvage:
            return b"".join(parts)
        self._raise_for(status)
        return b"".join(parts)

    def open(self, member: MemberRef, mode: str = "r") -> IO[bytes]:
        """A binary file object that streams the member's data as they are decoded.

        The CRC is checked when the data end: a failure raises from the read
        that reaches the end.
        """
        if mode != "r":
            raise ValueError("velt archives open members for reading only")
        m = self._resolve(member)
        return io.BufferedReader(_MemberStream(self, m))

    def extract(self, member: MemberRef, path: Optional[Union[str, "os.PathLike[str]"]] = None,
                overwrite: bool = True) -> str:
        """Extracts one member below `path` (the current directory by default) with its directories; returns its path.

        As in zipfile an existing file is replaced, unless overwrite=False.
        """
        m = self._resolve(member)
        self.extractall(path, members=[m], overwrite=overwrite)
        return os.path.join(os.fsdecode(path) if path is not None else os.getcwd(), m.filename)

    def extractall(
        self,
        path: Optional[Union[str, "os.PathLike[str]"]] = None,
        members: Optional[Iterable[MemberRef]] = None,
        patterns: Optional[Iterable[str]] = None,
        overwrite: bool = False,
        skip_existing: bool = False,
    ) -> None:
        """Extracts into `path` by the program's own rules (no link followed, no read-only file or the archive written, dates set).

        `members` takes names or Member objects, `patterns` the program's
        member patterns (case folded, ``*`` and ``?``, a directory takes its
        tree). An existing file raises ``ExistsError`` unless overwrite=True
        (replace it, as -o) or skip_existing=True (leave it, as -n).
        """
        choice = _n.OVERWRITE_ALWAYS if overwrite else _n.OVERWRITE_NEVER if skip_existing else _n.OVERWRITE_FAIL
        folder = os.fsencode(path) if path is not None else b"."
        sel = self._selection(members, patterns)
        status = _n.lib.velt_extract(self._live(), folder, ctypes.byref(sel) if sel is not None else None, choice)
        self._raise_for(status)

    def test(self) -> list[tuple[Member, str]]:
        """Decodes and checks every member: the (Member, status) of each one that is not ok. Never raises for what it finds."""
        rows, status = self._rows(test=True)
        if status in (Status.OPEN_FAILED, Status.NO_MEMORY, Status.BAD_OPTION):
            self._raise_for(status)
        return [(m, m.status) for m in rows if not m.is_dir() and m.status != "ok"]

    def testzip(self) -> Optional[str]:
        """zipfile's test: the first bad member's name, or None."""
        bad = self.test()
        return bad[0][0].filename if bad else None

    def iter_data(
        self, members: Optional[Iterable[MemberRef]] = None, patterns: Optional[Iterable[str]] = None
    ) -> Iterator[tuple[Member, bytes]]:
        """One pass: (Member, data) for every file member (or those selected), as it is decoded.

        Each Member carries its test ``status``; a member that fails is
        yielded with what was decoded, never raised. What ends the pass
        itself (a missing volume, damage that stops the archive) raises once
        the members before it have been yielded.
        """
        for m, data in self._items(self._selection(members, patterns), False):
            yield m, data if data is not None else b""

    def scan(self) -> Iterator[tuple[Member, Optional[bytes]]]:
        """One pass over the whole archive: every member in archive order, a file with its data and test ``status``, a directory with None.

        The same as the listing and iter_data together, in one pass: what
        an index of a collection wants of each archive. It never raises for
        a member; what ends the pass itself raises once the members before
        it have been yielded. infolist() holds the members afterwards.
        """
        seen: list[Member] = []
        for m, data in self._items(None, True):
            seen.append(m)
            yield m, data
        if not self._listed:
            self._members = seen
            self._listed = True

    def _items(self, selection: Optional[Any], dirs: bool) -> Iterator[tuple[Member, Optional[bytes]]]:
        """The members of one read pass as (Member, data), directories (with None) when `dirs`."""
        known = sum(m.file_size for m in self._members) if self._listed else self._source_size
        if known <= _GATHERED_BYTES:
            # Small enough to gather whole: one pass here, then the members.
            gathered: list[tuple[Member, Optional[bytes]]] = []
            chunks: list[bytes] = []

            def keep(m: Member) -> None:
                gathered.append((m, b"".join(chunks)))
                chunks.clear()

            def directory(m: Member) -> None:
                gathered.append((m, None))

            status = self._read_pass(selection, None, chunks.append, keep, directory if dirs else None)
            yield from gathered
            if status not in _MEMBER_FAILURES.values():
                self._raise_for(status)
            return
        # Larger ones are streamed from a worker thread as they are decoded.
        items: "queue.SimpleQueue[tuple[str, Any, Any]]" = queue.SimpleQueue()
        stop = threading.Event()
        parts: list[bytes] = []

        def data(chunk: bytes) -> int:
            if stop.is_set():
                return _n.STOP
            parts.append(chunk)
            return _n.CONTINUE

        def end(m: Member) -> int:
            items.put(("member", m, b"".join(parts)))
            parts.clear()
            return _n.STOP if stop.is_set() else _n.CONTINUE

        def folder(m: Member) -> int:
            items.put(("member", m, None))
            return _n.STOP if stop.is_set() else _n.CONTINUE

        def work() -> None:
            try:
                items.put(("done", self._read_pass(selection, None, data, end, folder if dirs else None), None))
            except BaseException as e:  # noqa: B036 - carried to the consumer
                items.put(("error", e, None))

        worker = threading.Thread(target=work, name="velt-iter-data", daemon=True)
        worker.start()
        try:
            while True:
                kind, value, payload = items.get()
                if kind == "member":
                    yield value, payload
                    continue
                if kind == "error":
                    raise value
                if value not in _MEMBER_FAILURES.values():
                    self._raise_for(value)
                return
        finally:
            stop.set()
            worker.join()

    def close(self) -> None:
        """Frees the handle; the archive's calls fail after it."""
        if self._handle is not None:
            _n.lib.velt_close(self._handle)
            self._handle = None
        self._keep.clear()

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *_exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return "<velt.Archive %r members=%d>" % (self.filename, len(self._members))


class _MemberStream(io.RawIOBase):
    """A member's data as a pass decodes them, from a worker thread."""

    def __init__(self, archive: Archive, member: Member) -> None:
        super().__init__()
        self._chunks: "queue.SimpleQueue[tuple[str, Any]]" = queue.SimpleQueue()
        self._stop = threading.Event()
        self._buffer = b""
        self._done = False
        self._member = member
        selection = archive._selection([member])

        def data(chunk: bytes) -> int:
            if self._stop.is_set():
                return _n.STOP
            self._chunks.put(("data", chunk))
            return _n.CONTINUE

        def work() -> None:
            try:
                status = archive._read_pass(selection, None, data, None)
                if status in _MEMBER_FAILURES.values() and archive.salvage:
                    status = Status.OK
                archive._raise_for(status)
                self._chunks.put(("end", None))
            except BaseException as e:  # noqa: B036 - carried to the reader
                self._chunks.put(("error", e))

        self._worker = threading.Thread(target=work, name="velt-open", daemon=True)
        self._worker.start()

    def readable(self) -> bool:
        return True

    def readinto(self, into: Any) -> int:
        while not self._buffer and not self._done:
            kind, value = self._chunks.get()
            if kind == "data":
                self._buffer = value
            elif kind == "end":
                self._done = True
            else:
                self._done = True
                raise value
        n = min(len(into), len(self._buffer))
        into[:n] = self._buffer[:n]
        self._buffer = self._buffer[n:]
        return n

    def close(self) -> None:
        if not self.closed:
            self._stop.set()
            self._worker.join()
        super().close()


def open(  # noqa: A001 - zipfile's and tarfile's name
    source: Source,
    password: Optional[str] = None,
    codepage: Optional[int] = 437,
    salvage: bool = False,
    volumes: Optional[Callable[[int], Any]] = None,
) -> Archive:
    """Opens an archive: a path, bytes, a binary file object, or the paths of a volume set in order.

    `password` unscrambles garbled members; `codepage` is the DOS code page
    of names and texts (None keeps the stored bytes, and names are decoded
    with surrogateescape); `salvage` goes on past bad members and damaged
    records as ``velt -c`` does; `volumes(number)` gives volume 2, 3, ... of
    an archive in memory or a file object (bytes, a file object, or None).
    """
    return Archive(source, password=password, codepage=codepage, salvage=salvage, volumes=volumes)


def scan(
    source: Source,
    password: Optional[str] = None,
    codepage: Optional[int] = 437,
    salvage: bool = False,
    volumes: Optional[Callable[[int], Any]] = None,
) -> Iterator[tuple[Member, Optional[bytes]]]:
    """One pass over an archive, nothing else: every member in order, a file with its data and test ``status``, a directory with None.

    What an index of a collection wants of each archive; the arguments are
    open's. A source that is no archive raises as open does, once the pass
    has come to that.
    """
    with Archive(source, password=password, codepage=codepage, salvage=salvage, volumes=volumes,
                 listed=False) as a:
        yield from a.scan()


def is_archive(source: Source) -> bool:
    """True when the source lists as an archive."""
    try:
        with open(source):
            return True
    except Error:
        return False
