"""The module against the program: every field, byte and date equal."""

from __future__ import annotations

import io
import os
import signal
import subprocess
import sys
import threading
from pathlib import Path
from typing import Any

import pytest

import velt
from conftest import SAMPLE, Writer, program_rows, run_program

STATUS = {"ok": "ok", "crc": "crc", "damaged": "damaged", "truncated": "truncated"}


def member_fields(m: velt.Member) -> dict[str, Any]:
    """A member as the program's -j row shows it."""
    row: dict[str, Any] = {
        "type": "dir" if m.is_dir() else "file",
        "path": m.filename,
        "raw": m.raw_name.hex().upper(),
        "method": m.method,
    }
    if not m.is_dir():
        row["packed"] = m.compress_size
        row["size"] = m.file_size
    when = m.date_time
    row["date"] = None if when is None else "%04d-%02d-%02dT%02d:%02d:%02d" % when
    row["dosdate"] = m.dos_date
    row["dostime"] = m.dos_time
    if not m.is_dir():
        row["crc"] = "%04X" % m.crc
    row["volume"] = m.volume
    return row


def expected_members(rows: list[dict[str, Any]], tested: bool) -> list[dict[str, Any]]:
    """The program's file and directory rows, each description on the file behind it."""
    out = []
    pending = None
    for r in rows:
        if r.get("type") == "description" and r["method"] == 21:
            pending = r["text"]
        elif r.get("type") in ("file", "dir"):
            r = dict(r)
            if r["type"] == "file":
                r["comment"] = pending
                pending = None
                if not tested:
                    r.pop("status", None)
            else:
                pending = None
            out.append(r)
    return out


def library_members(members: list[velt.Member], tested: bool) -> list[dict[str, Any]]:
    out = []
    for m in members:
        row = member_fields(m)
        if not m.is_dir():
            row["comment"] = m.comment
            if tested:
                row["status"] = m.status
        out.append(row)
    return out


def tree(root: Path) -> dict[str, tuple[bytes, int]]:
    """Every file below root: its bytes and modification time."""
    found = {}
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root).as_posix()
        if path.is_dir():
            found[rel + "/"] = (b"", 0)
        else:
            found[rel] = (path.read_bytes(), int(path.stat().st_mtime))
    return found


SEEDS = list(range(1, 13))


@pytest.mark.parametrize("seed", SEEDS)
def test_random_archive_matches_the_program(writer: Writer, tmp_path: Path, seed: int) -> None:
    archive = writer.random(seed)
    rows = program_rows(str(archive), "-t")
    with velt.open(archive) as a:
        assert library_members(a.infolist(), False) == expected_members(rows, False)
        described = [r["text"] for r in rows if r.get("type") == "description" and r["method"] == 20]
        assert a.comment == (described[0] if described else None)
        # One pass of every member's data, with its test status.
        data = {}
        seen = []
        for m, content in a.iter_data():
            data[m.filename] = content
            seen.append(m)
        assert library_members(seen, True) == [r for r in expected_members(rows, True) if r["type"] == "file"]
        assert a.test() == []
        a.extractall(tmp_path / "lib")
    assert run_program(str(archive), str(tmp_path / "prog") + "/").returncode == 0
    assert tree(tmp_path / "lib") == tree(tmp_path / "prog")
    for name, content in data.items():
        assert (tmp_path / "prog" / name).read_bytes() == content


@pytest.fixture(params=["gathered", "streamed"])
def data_path(request: pytest.FixtureRequest, monkeypatch: pytest.MonkeyPatch) -> str:
    """iter_data both ways: an archive decoded whole, and one streamed from a worker thread."""
    if request.param == "streamed":
        monkeypatch.setattr(velt, "_GATHERED_BYTES", -1)
    return request.param


def test_every_input_form_reads_alike(writer: Writer, data_path: str) -> None:
    archive = writer.random(101)
    raw = archive.read_bytes()

    class Pipe(io.RawIOBase):
        """A stream that cannot seek."""

        def __init__(self) -> None:
            self.inner = io.BytesIO(raw)

        def readable(self) -> bool:
            return True

        def readinto(self, b: Any) -> int:
            chunk = self.inner.read(min(len(b), 777))
            b[: len(chunk)] = chunk
            return len(chunk)

    def contents(source: Any) -> list[tuple[dict[str, Any], bytes]]:
        with velt.open(source) as a:
            listed = library_members(a.infolist(), False)
            read = [(member_fields(m), d) for m, d in a.iter_data()]
            again = [a.read(m) for m in a.infolist() if not m.is_dir()]
            assert again == [d for _, d in read]
            return [(dict(r), b"") for r in listed] + read

    expected = contents(str(archive))
    with archive.open("rb") as f:
        assert contents(f) == expected
    for source in (raw, bytearray(raw), memoryview(raw), io.BytesIO(raw), Pipe(), archive):
        assert contents(source) == expected


def test_a_volume_set_in_every_form(writer: Writer) -> None:
    first = writer.random(202, volume_bytes=9000, name="VS.olm")
    volumes = sorted(first.parent.glob("VS*.olm"), key=lambda p: (len(p.name), p.name))
    assert len(volumes) >= 2
    rows = program_rows(str(first), "-t")
    expected = expected_members(rows, True)
    for source in (str(first), [str(v) for v in volumes]):
        with velt.open(source) as a:
            assert a.volumes == [str(v) for v in volumes]
            assert [m for m, _ in a.iter_data()] and library_members(
                [m for m, _ in a.iter_data()], True) == [r for r in expected if r["type"] == "file"]
    upper = volumes[1].with_name(volumes[1].name.upper())
    volumes[1].rename(upper)
    with velt.open(first) as a:
        assert a.volumes[1] == str(upper)
    upper.rename(volumes[1])
    blobs = [v.read_bytes() for v in volumes]
    with velt.open(blobs[0], volumes=lambda n: blobs[n - 1] if n <= len(blobs) else None) as a:
        assert library_members([m for m, _ in a.iter_data()], True) == [r for r in expected if r["type"] == "file"]
    # A missing volume: the program's message, and the error's type.
    with pytest.raises(velt.MissingVolumeError) as caught:
        with velt.open([str(volumes[0])]) as a:
            for _ in a.iter_data():
                pass
    assert "not found" in caught.value.message
    # A later volume alone is not the first of its set.
    with pytest.raises(velt.MissingVolumeError):
        velt.open(volumes[1])


def test_a_garbled_archive(writer: Writer, tmp_path: Path) -> None:
    archive = writer.random(303, password="Secret")
    rows = program_rows(str(archive), "-t", "-gSecret")
    with velt.open(archive, password="Secret") as a:
        assert library_members([m for m, _ in a.iter_data()], True) == [
            r for r in expected_members(rows, True) if r["type"] == "file"]
    wrong = program_rows(str(archive), "-t", "-gWrong")
    with velt.open(archive, password="Wrong") as a:
        found = {m.filename: status for m, status in a.test()}
        assert found == {r["path"]: r["status"] for r in wrong if r.get("type") == "file" and r["status"] != "ok"}
        assert found, "a wrong password fails some member"
        name = next(iter(found))
        with pytest.raises((velt.CRCError, velt.DamagedError)):
            a.read(name)


def flip(data: bytes, at: int) -> bytes:
    return data[:at] + bytes([data[at] ^ 0x55]) + data[at + 1:]


def test_each_exception(writer: Writer, tmp_path: Path) -> None:
    stored = writer.pack(["-m", "2", *make_files(tmp_path, {"ONE.TXT": b"x" * 300, "TWO.TXT": b"y" * 300})])
    raw = stored.read_bytes()
    data_at = raw.index(b"x" * 300)
    cases = [
        (b"\x00garbage that is no archive" * 40, velt.NotAnArchiveError),
        (raw[: data_at + 100], velt.TruncatedError),
    ]
    for source, error in cases:
        with pytest.raises(error) as caught:
            with velt.open(source) as a:
                for _ in a.iter_data():
                    pass
        message = caught.value.message
        program = program_rows_bytes(tmp_path, source)
        assert message == program[-1]["summary"].get("error", "") or caught.value.status == velt.Status.TRUNCATED
    with velt.open(flip(raw, data_at + 5)) as a:
        with pytest.raises(velt.CRCError) as caught:
            a.read("ONE.TXT")
        assert caught.value.message == "Error - This file failed CRC check."
        assert [(m.filename, s) for m, s in a.test()] == [("ONE.TXT", "crc")]
        assert a.read("TWO.TXT") == b"y" * 300
        with pytest.raises(velt.NoSuchMemberError):
            a.read("THREE.TXT")
        with pytest.raises(KeyError):
            a.getinfo("one.txt")
    with velt.open(flip(raw, data_at + 5), salvage=True) as a:
        assert a.read("ONE.TXT") == flip(b"x" * 300, 5)
        assert a.getinfo("ONE.TXT").status == "crc"
    # A record that is no record, behind a whole one: damage, as the program says.
    second = raw.index(b"TWO.TXT") - 2
    damaged = raw[:second] + b"\x1a\x05" + raw[second + 2:]
    with pytest.raises(velt.DamagedError) as caught:
        velt.open(damaged)
    assert caught.value.message == program_rows_bytes(tmp_path, damaged)[-1]["summary"]["error"]
    with velt.open(damaged, salvage=True) as a:
        assert a.namelist() == ["ONE.TXT"]
    with velt.open(stored) as a:
        a.extractall(tmp_path / "out")
        with pytest.raises(velt.ExistsError) as caught:
            a.extractall(tmp_path / "out")
        assert caught.value.message.startswith("File already exists: ")
        (tmp_path / "out" / "ONE.TXT").write_bytes(b"mine")
        a.extractall(tmp_path / "out", skip_existing=True)
        assert (tmp_path / "out" / "ONE.TXT").read_bytes() == b"mine"
        a.extractall(tmp_path / "out", overwrite=True)
        assert (tmp_path / "out" / "ONE.TXT").read_bytes() == b"x" * 300
        # The program's own refusal of a link, and its message.
        (tmp_path / "out" / "ONE.TXT").unlink()
        (tmp_path / "out" / "ONE.TXT").symlink_to(tmp_path / "elsewhere")
        with pytest.raises(velt.WriteError) as caught:
            a.extractall(tmp_path / "out", overwrite=True)
        assert caught.value.message.startswith("Unable to create file: ")
        assert not (tmp_path / "elsewhere").exists()
    with pytest.raises(velt.OptionError):
        velt.open(stored, codepage=999)
    with pytest.raises(velt.OpenError):
        velt.open(tmp_path / "nothing here.olm")


def make_files(root: Path, files: dict[str, bytes]) -> list[str]:
    args = []
    for name, content in files.items():
        path = root / ("in-" + name.replace("/", "_").encode("utf-8", "surrogateescape").hex())
        path.write_bytes(content)
        args.append("%s=%s" % (path, name))
    return args


def program_rows_bytes(root: Path, data: bytes) -> list[dict[str, Any]]:
    path = root / "probe.olm"
    path.write_bytes(data)
    return program_rows(str(path))


def test_members_are_addressed_exactly(writer: Writer, tmp_path: Path) -> None:
    archive = writer.pack(["-m", "2", *make_files(tmp_path, {"A.TXT": b"upper", "a.txt": b"lower"}),
                           "-d", "A.TXT", *make_files(tmp_path, {"IN.TXT": b"inside"}), "-u"])
    with velt.open(archive) as a:
        assert a.namelist() == ["A.TXT", "a.txt", "A.TXT/", "A.TXT/IN.TXT"]
        assert a.read("A.TXT") == b"upper"
        assert a.read("a.txt") == b"lower"
        assert [d for _, d in a.iter_data(members=["A.TXT"])] == [b"upper"]
        # Patterns are the program's: case folded, a directory's tree.
        assert [m.filename for m, _ in a.iter_data(patterns=["a.txt"])] == ["A.TXT", "a.txt", "A.TXT/IN.TXT"]
        a.extractall(tmp_path / "one", members=["a.txt"])
        assert sorted(p.name for p in (tmp_path / "one").iterdir()) == ["a.txt"]
        with a.open("A.TXT/IN.TXT") as f:
            assert f.read() == b"inside"


def test_stored_bytes_names(writer: Writer, tmp_path: Path) -> None:
    # The stored byte 0x82: "é" in code page 437, no UTF-8 of its own.
    archive = writer.pack(["-m", "2", *make_files(tmp_path, {"CAF\udc82.TXT": b"c"})])
    with velt.open(archive) as a:
        assert a.namelist() == ["CAFé.TXT"]
    with velt.open(archive, codepage=None) as a:
        assert a.infolist()[0].raw_name == "CAF\x82.TXT".encode("latin-1")
        assert a.namelist() == [b"CAF\x82.TXT".decode("utf-8", "surrogateescape")]
        assert a.read(a.namelist()[0]) == b"c"


def test_threads_give_what_the_program_gives(writer: Writer, tmp_path: Path, data_path: str) -> None:
    archives = [writer.random(400 + i) for i in range(8)]
    expected = {}
    for n, path in enumerate(archives):
        rows = program_rows(str(path), "-t")
        out = tmp_path / ("prog%d" % n)
        assert run_program(str(path), str(out) + "/").returncode == 0
        expected[path] = [(r, (out / r["path"]).read_bytes())
                          for r in expected_members(rows, True) if r["type"] == "file"]
    results: dict[Path, list[Any]] = {}
    failures: list[BaseException] = []

    def work(path: Path) -> None:
        try:
            with velt.open(path.read_bytes()) as a:
                for _ in range(3):
                    pairs = list(a.iter_data())
                    results[path] = [(library_members([m], True)[0], d) for m, d in pairs]
                    assert [a.read(m) for m, _ in pairs] == [d for _, d in pairs]
        except BaseException as e:  # noqa: B036 - reported below
            failures.append(e)

    threads = [threading.Thread(target=work, args=(p,)) for p in archives]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
    assert results == expected


def test_a_callback_error_ends_the_pass_and_reaches_the_caller(writer: Writer, data_path: str) -> None:
    archive = writer.random(501)
    raw = archive.read_bytes()

    class Failing(io.BytesIO):
        fail = False

        def read(self, n: int = -1) -> bytes:
            if self.fail:
                raise RuntimeError("the disk is gone")
            return super().read(n)

    stream = Failing(raw)
    with velt.open(stream) as a:
        stream.fail = True
        with pytest.raises(RuntimeError, match="the disk is gone"):
            a.test()
        stream.fail = False
        assert len(a.infolist()) > 0 and a.test() == []
    with velt.open(raw) as a:
        files = [m for m in a.infolist() if not m.is_dir()]
        got = []
        for m, _ in a.iter_data():
            got.append(m)
            break  # the pass is stopped, and the handle goes on working
        assert got and a.read(files[-1]) is not None


def test_nothing_process_wide(writer: Writer, tmp_path: Path) -> None:
    archive = writer.random(601, volume_bytes=9000, name="PW.olm")
    before = sorted(os.listdir("/proc/self/fd"))
    handler = signal.getsignal(signal.SIGPIPE)
    for _ in range(5):
        with velt.open(archive) as a:
            list(a.iter_data())
            a.extractall(tmp_path / "x", overwrite=True)
        with pytest.raises(velt.Error):
            velt.open([str(archive)]).test() or list(velt.open([str(archive)]).iter_data())
    assert sorted(os.listdir("/proc/self/fd")) == before
    assert signal.getsignal(signal.SIGPIPE) == handler


def test_the_sample_and_the_command(tmp_path: Path) -> None:
    with velt.open(SAMPLE) as a:
        assert a.comment == "VELT sample archive"
        welcome = a.getinfo("WELCOME.TXT")
        assert welcome.date_time == (1990, 10, 1, 9, 30, 0)
        assert a.read(welcome) == (SAMPLE.parent / "demo" / "WELCOME.TXT").read_bytes()
    env = dict(os.environ)
    for patterns in ([], ["docs"], ["*.txt", "STRIPES.BMP"]):
        listed = subprocess.run([sys.executable, "-m", "velt", str(SAMPLE), "-l", *patterns], capture_output=True,
                                env=env)
        assert listed.returncode == 0
        program = run_program(str(SAMPLE), "-l", *patterns).stdout.decode().replace("\r", "").splitlines()
        ours = listed.stdout.decode().splitlines()
        assert ours == [line for line in program if line and not line.startswith("VELT - ")]
    tested = subprocess.run([sys.executable, "-m", "velt", str(SAMPLE), "-t"], capture_output=True, env=env)
    assert tested.returncode == 0
    program = run_program(str(SAMPLE), "-t").stdout.decode().replace("\r", "").splitlines()
    assert tested.stdout.decode().splitlines() == [line for line in program if line and not line.startswith("VELT - ")]
    out = tmp_path / "x"
    done = subprocess.run([sys.executable, "-m", "velt", str(SAMPLE), str(out)], capture_output=True, env=env)
    assert done.returncode == 0
    assert (out / "DOCS" / "USAGE.TXT").read_bytes() == (SAMPLE.parent / "demo" / "DOCS" / "USAGE.TXT").read_bytes()
    again = subprocess.run([sys.executable, "-m", "velt", str(SAMPLE), str(out)], capture_output=True, env=env)
    assert again.returncode == 1 and again.stderr.decode().startswith("velt: File already exists: ")


def test_scan_is_one_pass_of_the_whole_listing(writer: Writer, data_path: str) -> None:
    archive = writer.random(701)
    rows = program_rows(str(archive), "-t")
    expected = expected_members(rows, True)
    with velt.open(archive) as a:
        files = {m.filename: d for m, d in a.iter_data()}

    class Counting(io.BytesIO):
        """Counts the bytes read: a second pass would read them all again."""

        bytes_read = 0

        def read(self, n: int = -1) -> bytes:
            got = super().read(n)
            Counting.bytes_read += len(got)
            return got

    raw = archive.read_bytes()
    stream = Counting(raw)
    seen = list(velt.scan(stream))
    assert len(raw) <= Counting.bytes_read < len(raw) + 256  # a listing first would read its headers again
    assert library_members([m for m, _ in seen], True) == [
        {k: v for k, v in r.items() if k != "comment" or r["type"] == "file"} for r in expected]
    assert {m.filename: d for m, d in seen if not m.is_dir()} == files
    assert all(d is None for m, d in seen if m.is_dir())
    with pytest.raises(velt.NotAnArchiveError):
        list(velt.scan(b"\x00no archive here" * 10))
