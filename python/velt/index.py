"""Index a collection of OLM archives into SQLite or JSON Lines.

    python3 -m velt.index ROOT... --out FILE [--workers N | --scheduler ADDRESS]
                                             [--resume] [--quiet]

Every file below each ROOT is looked at by its content: plain archives,
names without an extension, DOS program files that hold an archive. The
later volumes of a set are indexed with their first volume. Each archive
gives one row (its path, size, mtime, SHA-256, member count, volumes and the
error that stopped it, if any), and each member one row (the keys of its
``velt -j`` object, its status from testing and the SHA-256 of its data).

The client only lists the files; tasks read them, in the one process
(``--workers 1``), on a local dask cluster (``--workers N``, the default
being the cores this process may use) or on a running one (``--scheduler
tcp://HOST:PORT``). The output appears only when the run ends well; an
interrupted run leaves a journal beside it that ``--resume`` continues from.

Exit status: 0 when every archive and member was read whole, 1 when some
had errors, damage, CRC failures or cut members (the output is still
complete), 2 on a usage or output error.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import logging
import os
import signal
import sqlite3
import sys
import threading
import time
from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple

import ctypes

from velt import _native as _n

FINDINGS = 1
TROUBLE = 2

# A task reads up to this many small files, or this many bytes, whichever
# comes first: a task per tiny archive would cost more in scheduling than in
# work. Fewer files go in a task when that leaves each worker fewer than
# this many tasks, so that no worker is left with a long last one.
BATCH_FILES = int(os.environ.get("VELT_INDEX_BATCH_FILES", "64"))
BATCH_BYTES = 8 << 20
TASKS_PER_WORKER = 8

# The keys of a member row, in the order written: the -j object's, then
# the index's own.
MEMBER_KEYS = ("type", "path", "raw", "method", "packed", "size", "date", "dosdate", "dostime",
               "crc", "volume", "archive", "status", "sha256")
ARCHIVE_KEYS = ("path", "size", "mtime", "sha256", "members", "volumes", "error")

LONE_VOLUME = "a later volume of a set whose first volume was not found"


class UsageError(Exception):
    """A usage or output fault: the run ends with status 2."""


# --- Reading one file: runs in the tasks -----------------------------------

# Each thread's own block, kept: a dask worker runs with the C library's
# heap trimmed eagerly, where a new megabyte per file would be a fresh map
# of zeroed pages every time (about a third more CPU per archive).
_blocks = threading.local()


def _sha256_of_file(path: str) -> Tuple[int, str]:
    digest = hashlib.sha256()
    size = 0
    block = getattr(_blocks, "block", None)
    if block is None:
        block = _blocks.block = bytearray(1 << 20)
    view = memoryview(block)
    with open(path, "rb", buffering=0) as f:
        while True:
            got = f.readinto(block)
            if not got:
                break
            size += got
            digest.update(view[:got])
    return size, digest.hexdigest()


_STATUS_WORDS = ("ok", "crc", "damaged", "truncated")
_HEX = "0123456789ABCDEF"
# What a pass that ends before any record says of a file that is no archive,
# and of a later volume of a set opened alone.
_NOT_ARCHIVE = 1
_MISSING_VOLUME = 5
_NOT_FIRST = "This is not the first file in the set."


def _iso_date(date: int, time_: int) -> str:
    return (f"{1980 + (date >> 9):04d}-{(date >> 5) & 15:02d}-{date & 31:02d}"
            f"T{time_ >> 11:02d}:{(time_ >> 5) & 63:02d}:{(time_ & 31) * 2:02d}")


def _member_row(e: Any) -> Dict[str, Any]:
    """A file's -j keys, as `velt -j` writes them."""
    raw = ctypes.string_at(e.raw_name, e.raw_length) if e.raw_name else b""
    return {
        "type": "file",
        "path": ctypes.string_at(e.path, e.path_length).decode("utf-8", "surrogateescape"),
        "raw": "".join(_HEX[b >> 4] + _HEX[b & 15] for b in raw),
        "method": e.method,
        "packed": e.packed,
        "size": e.size,
        "date": _iso_date(e.dos_date, e.dos_time) if e.date_valid else None,
        "dosdate": e.dos_date,
        "dostime": e.dos_time,
        "crc": f"{e.crc:04X}",
        "volume": e.volume,
    }


# Set by SIGINT while the tasks run in this process: a pass in the library
# is stopped at its next callback, and the run ends between two files, so
# that no exception has to cross the library.
_interrupted = False


def _note_interrupt(_signum: int, _frame: Any) -> None:
    global _interrupted
    _interrupted = True


class _Scan:
    """One pass over an archive: every member's row, its status from its
    check and the SHA-256 of its data, as they are decoded."""

    def __init__(self, path: str):
        self.members: List[Dict[str, Any]] = []
        self.digest = hashlib.sha256()
        # What a callback raised (SIGINT's KeyboardInterrupt, say): ctypes
        # would drop it, so it ends the pass and is raised behind it.
        self.raised: Optional[BaseException] = None
        self.volumes: List[str] = []
        options = _n.Options()
        options.salvage = 1
        opened = _n.OPENED_FN(self._guard(self._volume_opened))
        options.volume_opened = opened
        self.handle = _n.lib.velt_open_path(os.fsencode(path), ctypes.byref(options))
        if not self.handle:
            raise MemoryError("libvelt could not make a handle")
        try:
            callbacks = _n.ReadCallbacks()
            callbacks.begin = _n.ENTRY_FN(self._guard(self._begin))
            callbacks.data = _n.DATA_FN(self._guard(self._data))
            callbacks.end = _n.ENTRY_FN(self._guard(self._end))
            self.status = _n.lib.velt_read(self.handle, None, ctypes.byref(callbacks))
            if self.raised is not None:
                raise self.raised
            if _interrupted:
                raise KeyboardInterrupt
            self.exit_status = _n.lib.velt_exit_status(self.handle)
            self.complete = bool(_n.lib.velt_complete(self.handle))
            self.message = (_n.lib.velt_message(self.handle) or b"").decode("utf-8", "surrogateescape")
        finally:
            _n.lib.velt_close(self.handle)

    def _guard(self, call):
        def guarded(*args: Any) -> int:
            try:
                return call(*args)
            except BaseException as e:  # noqa: B036 - raised again behind the pass
                self.raised = e
                return _n.FAIL
        return guarded

    def _volume_opened(self, _context: Any, number: int, path: bytes) -> None:
        # A volume asked for again (the same disk twice) counts once.
        if number > len(self.volumes):
            self.volumes.append(os.fsdecode(path))

    def _begin(self, _context: Any, _entry: Any) -> int:
        self.digest = hashlib.sha256()
        return _n.STOP if _interrupted else _n.CONTINUE

    def _data(self, _context: Any, pointer: int, count: int) -> int:
        # Hashed where the library holds them: no copy into a bytes object.
        self.digest.update((ctypes.c_char * count).from_address(pointer))
        return _n.STOP if _interrupted else _n.CONTINUE

    def _end(self, _context: Any, entry: Any) -> int:
        e = entry.contents
        row = _member_row(e)
        row["status"] = _STATUS_WORDS[e.status] if 0 <= e.status < 4 else "damaged"
        row["sha256"] = self.digest.hexdigest()
        self.members.append(row)
        return _n.CONTINUE

    def error(self) -> Optional[str]:
        """What stopped the archive, if anything did: a failed member alone
        is its row's status, not the archive's error."""
        if self.exit_status == 0:
            return None
        failed = any(m["status"] != "ok" for m in self.members)
        if self.complete and failed and self.status in (0, 2, 3, 4):
            return None
        return self.message or "archive ends early"


def index_file(path: str, size: int, mtime_ns: int) -> Dict[str, Any]:
    """What one file holds: a result with `kind` "archive" (with its row and
    member rows), "volume" (a later volume of a set) or "none"."""
    result: Dict[str, Any] = {"path": path, "size": size, "mtime_ns": mtime_ns}
    if size == 0:
        result["kind"] = "none"  # no content to tell an archive by
        return result
    scan = _Scan(path)
    if not scan.members and scan.status == _NOT_ARCHIVE:
        result["kind"] = "none"
        return result
    if not scan.members and scan.status == _MISSING_VOLUME and scan.message == _NOT_FIRST:
        result["kind"] = "volume"
        return result
    error = scan.error()
    try:
        archive_size, archive_hash = _sha256_of_file(path)
    except OSError as e:
        archive_size, archive_hash = size, None
        error = error or f"cannot read {path}: {e.strerror or e}"
    volumes: List[Dict[str, Any]] = []
    for volume in scan.volumes[1:]:
        try:
            volume_size, volume_hash = _sha256_of_file(volume)
        except OSError:
            volume_size, volume_hash = None, None
        volumes.append({"path": volume, "size": volume_size, "sha256": volume_hash})
    for row in scan.members:
        row["archive"] = path
    result["kind"] = "archive"
    result["archive"] = {
        "path": path,
        "size": archive_size,
        "mtime": mtime_ns / 1e9,
        "sha256": archive_hash,
        "members": len(scan.members),
        "volumes": volumes,
        "error": error,
    }
    result["members"] = scan.members
    return result


def index_batch(batch: Sequence[Tuple[str, int, int]]) -> List[Dict[str, Any]]:
    """A task: each file of the batch, in order; a bad file never stops it."""
    return [index_file(*entry) for entry in batch]


# --- Listing and batching: the client ---------------------------------------

def list_files(roots: Iterable[str]) -> Iterator[Tuple[str, int, int]]:
    """Every regular file below each root, as (path, size, mtime_ns), in a
    fixed order; the path is the root joined with the path below it."""
    for root in roots:
        if os.path.isfile(root):
            st = os.stat(root)
            yield root, st.st_size, st.st_mtime_ns
            continue
        for top, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(top, name)
                try:
                    st = os.lstat(path)
                except OSError:
                    continue
                if not os.path.stat.S_ISREG(st.st_mode):
                    continue
                yield path, st.st_size, st.st_mtime_ns


def make_batches(files: Sequence[Tuple[str, int, int]], workers: int) -> List[List[Tuple[str, int, int]]]:
    per_batch = max(1, min(BATCH_FILES, -(-len(files) // (TASKS_PER_WORKER * max(workers, 1)))))
    batches: List[List[Tuple[str, int, int]]] = []
    current: List[Tuple[str, int, int]] = []
    current_bytes = 0
    for entry in files:
        if current and (len(current) >= per_batch or current_bytes + entry[1] > BATCH_BYTES):
            batches.append(current)
            current, current_bytes = [], 0
        current.append(entry)
        current_bytes += entry[1]
    if current:
        batches.append(current)
    return batches


# --- The journal: what a run has done so far ----------------------------------

class Journal:
    """One JSON line per file result, appended as results arrive, so that an
    interrupted run can be resumed."""

    def __init__(self, path: str, resume: bool):
        self.path = path
        self.done: Dict[str, Dict[str, Any]] = {}
        if resume and os.path.exists(path):
            with open(path, "r", encoding="utf-8", errors="surrogateescape") as f:
                for line in f:
                    try:
                        result = json.loads(line)
                    except ValueError:
                        break  # the line being written when the run stopped
                    self.done[result["path"]] = result
        # Rewritten whole, so that a torn last line is gone.
        self.file = open(path + ".new", "w", encoding="utf-8", errors="surrogateescape")
        for result in self.done.values():
            self.file.write(_dumps(result) + "\n")
        self.file.flush()
        os.replace(path + ".new", path)

    def recorded(self, path: str, size: int, mtime_ns: int) -> bool:
        result = self.done.get(path)
        return result is not None and result["size"] == size and result["mtime_ns"] == mtime_ns

    def add(self, result: Dict[str, Any]) -> None:
        self.done[result["path"]] = result
        self.file.write(_dumps(result) + "\n")
        self.file.flush()

    def close(self) -> None:
        self.file.close()

    def remove(self) -> None:
        self.close()
        os.unlink(self.path)


def _dumps(value: Any) -> str:
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


# --- Output -------------------------------------------------------------------

SCHEMA = """
CREATE TABLE archives (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    size INTEGER,
    mtime REAL,
    sha256 TEXT,
    members INTEGER,
    volumes TEXT,
    error TEXT
);
CREATE TABLE members (
    id INTEGER PRIMARY KEY,
    archive_id INTEGER NOT NULL REFERENCES archives(id),
    seq INTEGER NOT NULL,
    archive TEXT NOT NULL,
    type TEXT, path TEXT, raw TEXT, method INTEGER, packed INTEGER, size INTEGER,
    date TEXT, dosdate INTEGER, dostime INTEGER, crc TEXT, volume INTEGER,
    status TEXT, sha256 TEXT
);
"""
INDEXES = """
CREATE INDEX members_sha256 ON members(sha256);
CREATE INDEX members_path ON members(path);
CREATE INDEX members_archive ON members(archive_id);
"""
MEMBER_COLUMNS = ("type", "path", "raw", "method", "packed", "size", "date", "dosdate", "dostime",
                  "crc", "volume", "status", "sha256")


class SqliteOutput:
    """Rows go into a working file in a transaction per result as they
    arrive; at the end they are copied in path order into the file beside
    the output, which is then renamed over it."""

    def __init__(self, out: str):
        self.out = out
        self.work = out + ".work"
        for stale in (self.work, self.work + "-journal"):
            if os.path.exists(stale):
                os.unlink(stale)
        self.db = sqlite3.connect(self.work)
        self.db.executescript(SCHEMA)

    def add(self, archive: Dict[str, Any], members: List[Dict[str, Any]]) -> None:
        with self.db:
            self.db.execute("DELETE FROM members WHERE archive = ?", (archive["path"],))
            self.db.execute("DELETE FROM archives WHERE path = ?", (archive["path"],))
            cur = self.db.execute(
                "INSERT INTO archives (path, size, mtime, sha256, members, volumes, error) VALUES (?,?,?,?,?,?,?)",
                (archive["path"], archive["size"], archive["mtime"], archive["sha256"], archive["members"],
                 _dumps(archive["volumes"]), archive["error"]))
            archive_id = cur.lastrowid
            self.db.executemany(
                "INSERT INTO members (archive_id, seq, archive, " + ", ".join(MEMBER_COLUMNS) + ") VALUES (?,?,?"
                + ",?" * len(MEMBER_COLUMNS) + ")",
                [(archive_id, seq, m["archive"]) + tuple(m[c] for c in MEMBER_COLUMNS)
                 for seq, m in enumerate(members)])

    def finish(self) -> None:
        temporary = self.out + ".tmp"
        if os.path.exists(temporary):
            os.unlink(temporary)
        final = sqlite3.connect(temporary)
        final.executescript(SCHEMA)
        final.execute("ATTACH DATABASE ? AS work", (self.work,))
        self.db.close()
        with final:
            final.execute("INSERT INTO archives (path, size, mtime, sha256, members, volumes, error) "
                          "SELECT path, size, mtime, sha256, members, volumes, error FROM work.archives ORDER BY path")
            columns = ", ".join(MEMBER_COLUMNS)
            final.execute(f"INSERT INTO members (archive_id, seq, archive, {columns}) "
                          f"SELECT a.id, m.seq, m.archive, {', '.join('m.' + c for c in MEMBER_COLUMNS)} "
                          "FROM work.members m JOIN work.archives w ON m.archive_id = w.id "
                          "JOIN archives a ON a.path = w.path ORDER BY a.id, m.seq")
        final.execute("DETACH DATABASE work")
        final.executescript(INDEXES)
        final.close()
        os.replace(temporary, self.out)
        os.unlink(self.work)

    def abandon(self) -> None:
        self.db.close()


class JsonLinesOutput:
    """Kept until the end, then written sorted: the same bytes whatever the
    order in which results arrived."""

    def __init__(self, out: str):
        self.out = out
        self.archives: Dict[str, Tuple[Dict[str, Any], List[Dict[str, Any]]]] = {}

    def add(self, archive: Dict[str, Any], members: List[Dict[str, Any]]) -> None:
        self.archives[archive["path"]] = (archive, members)

    def finish(self) -> None:
        temporary = self.out + ".tmp"
        with open(temporary, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as f:
            for path in sorted(self.archives):
                archive, members = self.archives[path]
                f.write(_dumps({"type": "archive", **{k: archive[k] for k in ARCHIVE_KEYS}}) + "\n")
                for m in members:
                    f.write(_dumps({k: m[k] for k in MEMBER_KEYS}) + "\n")
        os.replace(temporary, self.out)

    def abandon(self) -> None:
        pass


# --- Running the tasks ----------------------------------------------------------

def _run_here(files, on_result) -> None:
    previous = signal.signal(signal.SIGINT, _note_interrupt)
    try:
        for entry in files:
            if _interrupted:
                raise KeyboardInterrupt
            on_result([index_file(*entry)])
    finally:
        signal.signal(signal.SIGINT, previous)


def _run_on_dask(files, on_result, workers: int, scheduler: Optional[str]) -> None:
    try:
        from distributed import Client, LocalCluster, as_completed
    except ImportError:
        raise UsageError("dask.distributed is missing: install it with apt-get install python3-distributed")
    cluster = None
    if scheduler is None:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.CRITICAL)
        client = Client(cluster)
    else:
        try:
            client = Client(scheduler, timeout=30)
        except OSError as e:
            raise UsageError(f"cannot reach the scheduler {scheduler}: {e}")
    try:
        if scheduler is not None:
            # As many as the cluster has threads for now; more may join.
            workers = sum(w.get("nthreads", 1) for w in client.scheduler_info()["workers"].values())
        # A worker that dies takes its task with it; the scheduler gives the
        # task to another worker, and a task that fails outright is retried.
        # The largest first, so that the run does not end waiting on one.
        batches = sorted(make_batches(files, workers), key=lambda b: -sum(entry[1] for entry in b))
        futures = client.map(index_batch, batches, pure=False, retries=3)
        for future in as_completed(futures):
            on_result(future.result())
            future.release()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


class Progress:
    """Archives and bytes done of the total, the rate and the time left, on
    one line of a terminal's standard error."""

    def __init__(self, files: int, total_bytes: int, shown: bool):
        self.files, self.total_bytes, self.shown = files, total_bytes, shown
        self.done_files = self.done_bytes = 0
        self.start = time.monotonic()
        self.last = 0.0

    def add(self, files: int, size: int) -> None:
        self.done_files += files
        self.done_bytes += size
        now = time.monotonic()
        if not self.shown or (now - self.last < 0.2 and self.done_files < self.files):
            return
        self.last = now
        elapsed = max(now - self.start, 1e-6)
        rate = self.done_files / elapsed
        left = (self.total_bytes - self.done_bytes) / (self.done_bytes / elapsed) if self.done_bytes else 0
        sys.stderr.write(f"\r{self.done_files}/{self.files} files, {_megabytes(self.done_bytes)} of "
                         f"{_megabytes(self.total_bytes)}, {rate:.1f} files/s, {left:.0f} s left\x1b[K")
        sys.stderr.flush()

    def end(self) -> None:
        if self.shown:
            sys.stderr.write("\n")


def _megabytes(n: int) -> str:
    return f"{n / 1e6:.1f} MB"


# --- The command -------------------------------------------------------------------

def _default_workers() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m velt.index", description=__doc__.split("\n\n")[0])
    p.add_argument("roots", nargs="+", metavar="ROOT", help="a folder (or file) to index")
    p.add_argument("--out", required=True, metavar="FILE", help="FILE.sqlite or FILE.jsonl")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, metavar="N",
                       help="worker processes (default: the cores this process may use; 1: no dask)")
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running dask scheduler, tcp://HOST:PORT")
    p.add_argument("--resume", action="store_true", help="continue an interrupted run from its journal")
    p.add_argument("--quiet", action="store_true", help="no progress and no summary")
    return p


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _parser()
    try:
        args = parser.parse_args(argv)
    except SystemExit as e:
        return TROUBLE if e.code else 0
    try:
        return _index(args)
    except UsageError as e:
        sys.stderr.write(f"velt.index: {e}\n")
        return TROUBLE


def _index(args) -> int:
    out = args.out
    if out.endswith(".sqlite"):
        output_kind = SqliteOutput
    elif out.endswith(".jsonl"):
        output_kind = JsonLinesOutput
    else:
        raise UsageError(f"the output must end in .sqlite or .jsonl: {out}")
    if args.workers is not None and args.workers < 1:
        raise UsageError("--workers needs a number of 1 or more")
    for root in args.roots:
        if not os.path.exists(root):
            raise UsageError(f"no such folder: {root}")
    out_dir = os.path.dirname(os.path.abspath(out))
    if not os.path.isdir(out_dir):
        raise UsageError(f"no such folder for the output: {out_dir}")

    files = list(list_files(args.roots))
    try:
        journal = Journal(out + ".journal", args.resume)
        output = output_kind(out)
    except OSError as e:
        raise UsageError(f"cannot write beside {out}: {e.strerror or e}")
    todo = [f for f in files if not journal.recorded(*f)]
    wanted = {f[0] for f in files}
    results: Dict[str, Dict[str, Any]] = {}

    def take(result: Dict[str, Any]) -> None:
        results[result["path"]] = result
        if result["kind"] == "archive":
            output.add(result["archive"], result["members"])

    for path, result in journal.done.items():
        if path in wanted and journal.recorded(path, result["size"], result["mtime_ns"]):
            take(result)

    progress = Progress(len(files), sum(f[1] for f in files),
                        not args.quiet and sys.stderr.isatty())
    progress.add(len(files) - len(todo), sum(f[1] for f in files if f[0] in results))

    def on_result(batch_results: List[Dict[str, Any]]) -> None:
        for result in batch_results:
            # A task run again after its worker died gives the same result:
            # it replaces the first, so no row is there twice.
            journal.add(result)
            take(result)
            progress.add(1, result["size"])

    workers = args.workers if args.workers is not None else _default_workers()
    try:
        if args.scheduler is None and workers == 1:
            _run_here(todo, on_result)
        elif todo:
            _run_on_dask(todo, on_result, workers, args.scheduler)
    except KeyboardInterrupt:
        progress.end()
        journal.close()
        output.abandon()
        sys.stderr.write(f"velt.index: interrupted; {out}.journal keeps what was done: run again with --resume\n")
        return 130
    progress.end()

    # A later volume that no first volume took is an archive of its own,
    # with an error that says so.
    claimed = set()
    for result in results.values():
        if result["kind"] == "archive":
            claimed.update(os.path.realpath(v["path"]) for v in result["archive"]["volumes"])
    for result in results.values():
        if result["kind"] == "volume" and os.path.realpath(result["path"]) not in claimed:
            output.add({"path": result["path"], "size": result["size"], "mtime": result["mtime_ns"] / 1e9,
                        "sha256": _sha256_of_file(result["path"])[1], "members": 0, "volumes": [],
                        "error": LONE_VOLUME}, [])
            result["lone"] = True

    try:
        output.finish()
    except OSError as e:
        raise UsageError(f"cannot write {out}: {e.strerror or e}")
    journal.remove()

    summary = _summary(results)
    if not args.quiet:
        print(f"{summary['archives']} archives, {summary['members']} members, {summary['damaged']} damaged, "
              f"{summary['errors']} errors, {summary['unique']} unique member hashes; "
              f"{summary['others']} other files")
    return FINDINGS if summary["damaged"] or summary["errors"] else 0


def _summary(results: Dict[str, Dict[str, Any]]) -> Dict[str, int]:
    s = {"archives": 0, "members": 0, "damaged": 0, "errors": 0, "unique": 0, "others": 0}
    hashes = set()
    for result in results.values():
        if result["kind"] == "none":
            s["others"] += 1
        elif result["kind"] == "volume":
            if result.get("lone"):
                s["archives"] += 1
                s["errors"] += 1
        else:
            s["archives"] += 1
            if result["archive"]["error"]:
                s["errors"] += 1
            for m in result["members"]:
                s["members"] += 1
                if m["status"] != "ok":
                    s["damaged"] += 1
                if m["sha256"]:
                    hashes.add(m["sha256"])
    s["unique"] = len(hashes)
    return s


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # Run as the module velt.index, not as __main__, so that the tasks go to
    # the workers by name (the workers import velt) rather than as copies.
    from velt.index import main as _main
    sys.exit(_main())
