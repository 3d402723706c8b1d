"""Fixtures of the module's tests: the program, the writer, random archives."""

from __future__ import annotations

import json
import os
import random
import subprocess
from pathlib import Path
from typing import Any, Optional

import pytest

VELT = os.environ.get("VELT_BINARY", "")
PACK = os.environ.get("OLM_PACK", "")
SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "demo.olm"

# Dates the writer takes from each file's modification time, the two
# seconds of the DOS words apart.
DATES = [(1980, 1, 1, 0, 0, 0), (1990, 10, 2, 14, 15, 8), (1999, 12, 31, 23, 59, 58), (2004, 2, 29, 12, 0, 0),
         (2107, 12, 31, 23, 59, 58)]


def run_program(*args: str, cwd: Optional[Path] = None) -> subprocess.CompletedProcess:
    return subprocess.run([VELT, *args], cwd=cwd, capture_output=True, timeout=120)


def program_rows(archive: str, *switches: str) -> list[dict[str, Any]]:
    """The program's -j rows (the summary last), with -k so that no disk is asked for."""
    done = run_program(archive, "-jk", *switches)
    return [json.loads(line) for line in done.stdout.decode().splitlines() if line]


def random_content(rng: random.Random) -> bytes:
    kind = rng.randrange(4)
    size = rng.choice([0, 1, 2, 100, 5000, 40000, 70000])
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(size))
    if kind == 1:
        return bytes([rng.randrange(256)]) * size
    words = [b"ALPHA", b"beta ", b"\r\n", b"gamma", b"\x00\x00\x90\x90", b"delta "]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


def random_name(rng: random.Random, taken: set[str]) -> str:
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-abcxyz"
    while True:
        stem = "".join(rng.choice(letters) for _ in range(rng.randint(1, 8)))
        name = stem + ("." + "".join(rng.choice(letters) for _ in range(rng.randint(0, 3))) if rng.random() < 0.8 else "")
        if name.rstrip(".") == name and name not in taken and not name.startswith("-"):
            taken.add(name)
            return name


class Writer:
    """Random archives made by the project's writer (olm-pack)."""

    def __init__(self, root: Path) -> None:
        self.root = root
        self.count = 0

    def pack(self, args: list[str], name: Optional[str] = None) -> Path:
        self.count += 1
        out = self.root / (name or "R%d.olm" % self.count)
        subprocess.run([PACK, str(out), *args], check=True, capture_output=True)
        return out

    def random(self, seed: int, password: str = "", volume_bytes: int = 0, name: Optional[str] = None) -> Path:
        rng = random.Random(seed)
        work = self.root / ("src%d" % seed)
        work.mkdir(exist_ok=True)
        args: list[str] = []
        if rng.random() < 0.5:
            args += ["-i", "Archive %d" % seed]
        depth = 0
        taken: set[str] = set()
        if password:
            args += ["-p", password]
        for i in range(rng.randint(1, 9)):
            roll = rng.random()
            if roll < 0.15 and depth < 3:
                args += ["-d", random_name(rng, taken).replace(".", "")[:8] or "D"]
                depth += 1
                continue
            if roll < 0.25 and depth > 0:
                args += ["-u"]
                depth -= 1
            if rng.random() < 0.2:
                args += ["-n", "about member %d" % i]
            method = rng.choice([2, 3, 8, 9, 10])
            args += ["-m", str(method)]
            if method == 8:
                args += ["-b", str(rng.randint(9, 13))]
            path = work / ("f%d" % i)
            path.write_bytes(random_content(rng))
            when = rng.choice(DATES)
            import datetime as dt
            stamp = dt.datetime(*when).timestamp()
            os.utime(path, (stamp, stamp))
            args.append("%s=%s" % (path, random_name(rng, taken)))
        if volume_bytes:
            args += ["-v", str(volume_bytes)]
        return self.pack(args, name)


@pytest.fixture(scope="session")
def writer(tmp_path_factory: pytest.TempPathFactory) -> Writer:
    if not VELT or not PACK:
        pytest.fail("VELT_BINARY and OLM_PACK name the program and the writer")
    return Writer(tmp_path_factory.mktemp("archives"))
