"""The collection indexer against itself: one process, a local cluster, a
real cluster that loses a worker, and a run resumed after SIGINT all give
the same output. Run by CTest with Debian's python3 and pytest; the
environment names the collection writer (VELT_COLLECTION) and makes the
module importable (PYTHONPATH)."""

import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import time

import pytest

PYTHON = sys.executable
COLLECTION_WRITER = os.environ.get("VELT_COLLECTION", "velt-collection")


def _index(*args, check=None, env=None, **kwargs):
    run = subprocess.run([PYTHON, "-m", "velt.index", *args], capture_output=True, text=True,
                         env=env, timeout=600, **kwargs)
    if check is not None:
        assert run.returncode == check, run.stderr
    return run


@pytest.fixture(scope="module")
def collection(tmp_path_factory):
    root = tmp_path_factory.mktemp("collection")
    subprocess.run([COLLECTION_WRITER, str(root)], check=True)
    return root


@pytest.fixture(scope="module")
def reference(collection, tmp_path_factory):
    """The output of one process without dask."""
    out = tmp_path_factory.mktemp("reference")
    run = _index(str(collection), "--out", str(out / "one.jsonl"), "--workers", "1", check=1)
    _index(str(collection), "--out", str(out / "one.sqlite"), "--workers", "1", "--quiet", check=1)
    return out, run.stdout


def _rows(path):
    db = sqlite3.connect(path)
    archives = db.execute("SELECT id, path, size, mtime, sha256, members, volumes, error FROM archives ORDER BY id").fetchall()
    members = db.execute("SELECT * FROM members ORDER BY id").fetchall()
    db.close()
    return archives, members


def _lines(path):
    with open(path, "rb") as f:
        return f.read().splitlines()


def test_what_the_collection_holds(collection, reference):
    out, summary = reference
    lines = [json.loads(line) for line in _lines(out / "one.jsonl")]
    archives = [r for r in lines if r["type"] == "archive"]
    members = [r for r in lines if r["type"] != "archive"]
    paths = [a["path"] for a in archives]
    assert paths == sorted(paths)
    assert len(set(paths)) == len(paths)
    # 300 written; the text files are none, and each set's later volumes go
    # with its first (one set lacks its first volume and stands alone).
    assert not any(p.endswith(".TXT") for p in paths)
    later = re.compile(r"V[0-9]+\.OLM$")
    assert all("first volume" in (a["error"] or "") for p, a in zip(paths, archives) if later.search(p))
    lone = [a for a in archives if a["error"] and "first volume" in a["error"]]
    assert lone and all(a["members"] == 0 for a in lone)
    sets = [a for a in archives if a["volumes"]]
    assert sets and all(v["sha256"] and v["size"] for a in sets for v in a["volumes"])
    # Program files and names without an extension are found by content.
    assert any(p.endswith(".EXE") for p in paths)
    assert any(os.path.basename(p).startswith("A") and "." not in os.path.basename(p) for p in paths)
    statuses = {m["status"] for m in members if m["type"] == "file"}
    assert {"ok", "crc"} <= statuses
    for m in members:
        assert m["archive"] in paths
        if m["type"] == "file" and m["status"] == "ok":
            assert len(m["sha256"]) == 64
    assert "archives" in summary and "unique member hashes" in summary


def test_a_local_cluster_writes_the_same_output(collection, reference, tmp_path):
    out, _ = reference
    _index(str(collection), "--out", str(tmp_path / "two.jsonl"), "--workers", "2", "--quiet", check=1)
    assert _lines(tmp_path / "two.jsonl") == _lines(out / "one.jsonl")
    _index(str(collection), "--out", str(tmp_path / "two.sqlite"), "--workers", "2", "--quiet", check=1)
    assert _rows(tmp_path / "two.sqlite") == _rows(out / "one.sqlite")


def test_the_sqlite_rows_match_the_json_lines(reference):
    out, _ = reference
    archives, members = _rows(out / "one.sqlite")
    lines = [json.loads(line) for line in _lines(out / "one.jsonl")]
    assert [a[1] for a in archives] == [r["path"] for r in lines if r["type"] == "archive"]
    assert len(members) == sum(1 for r in lines if r["type"] != "archive")
    db = sqlite3.connect(out / "one.sqlite")
    assert db.execute("PRAGMA foreign_key_check").fetchall() == []
    indexes = {row[1] for row in db.execute("SELECT * FROM sqlite_master WHERE type = 'index'")}
    assert {"members_sha256", "members_path"} <= indexes


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for_lines(path, count, process, limit=120):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if process.poll() is not None:
            return False
        try:
            with open(path, "rb") as f:
                if f.read().count(b"\n") >= count:
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.02)
    return False


def test_a_real_cluster_that_loses_a_worker(collection, reference, tmp_path):
    out, _ = reference
    port = _free_port()
    env = dict(os.environ, VELT_INDEX_BATCH_FILES="2")
    started = []
    try:
        scheduler = subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", str(port),
                                      "--no-dashboard"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        started.append(scheduler)
        address = f"tcp://127.0.0.1:{port}"
        workers = [subprocess.Popen(["dask", "worker", address, "--nthreads", "1", "--no-dashboard",
                                     "--no-nanny", "--local-directory", str(tmp_path / f"w{i}")],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for i in range(2)]
        started.extend(workers)
        target = tmp_path / "cluster.jsonl"
        run = subprocess.Popen([PYTHON, "-m", "velt.index", str(collection), "--out", str(target),
                                "--scheduler", address, "--quiet"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        started.append(run)
        assert _wait_for_lines(str(target) + ".journal", 20, run), run.communicate()[1]
        workers[0].send_signal(signal.SIGKILL)
        _, err = run.communicate(timeout=300)
        assert run.returncode == 1, err
    finally:
        for p in started:
            if p.poll() is None:
                p.kill()
            p.wait()
    assert _lines(target) == _lines(out / "one.jsonl")


@pytest.mark.parametrize("kind", ["jsonl", "sqlite"])
def test_resume_after_sigint_gives_the_same_output(collection, reference, tmp_path, kind):
    out, _ = reference
    target = tmp_path / f"resumed.{kind}"
    env = dict(os.environ, VELT_INDEX_BATCH_FILES="1")
    run = subprocess.Popen([PYTHON, "-m", "velt.index", str(collection), "--out", str(target),
                            "--workers", "1", "--quiet"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert _wait_for_lines(str(target) + ".journal", 40, run)
    run.send_signal(signal.SIGINT)
    _, err = run.communicate(timeout=120)
    assert run.returncode == 130, err
    assert not target.exists()
    assert b"--resume" in err
    _index(str(collection), "--out", str(target), "--workers", "1", "--quiet", "--resume", check=1)
    if kind == "jsonl":
        assert _lines(target) == _lines(out / "one.jsonl")
    else:
        assert _rows(target) == _rows(out / "one.sqlite")
    assert not os.path.exists(str(target) + ".journal")


def test_exit_status_says_whether_everything_was_read_whole(tmp_path):
    clean = tmp_path / "clean"
    subprocess.run([COLLECTION_WRITER, str(clean), "20", "--small"], check=True)
    run = _index(str(clean), "--out", str(tmp_path / "clean.jsonl"), "--workers", "1", check=0)
    assert run.stdout.startswith("20 archives")
    for args in ([str(clean), "--out", str(tmp_path / "x.csv")],
                 [str(clean)],
                 [str(tmp_path / "missing"), "--out", str(tmp_path / "y.jsonl")],
                 [str(clean), "--out", str(tmp_path / "no" / "such" / "z.jsonl")],
                 [str(clean), "--out", str(tmp_path / "w.jsonl"), "--workers", "0"]):
        run = _index(*args)
        assert run.returncode == 2, args
        assert run.stderr
