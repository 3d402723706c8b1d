"""python3 -m velt: list, test or extract an archive, for those who installed only the module.

    python3 -m velt ARCHIVE -l [-g PASSWORD] [-e CODEPAGE] [-c] [PATTERN...]
    python3 -m velt ARCHIVE -t [...] [PATTERN...]
    python3 -m velt ARCHIVE [-o | -n] [...] [FOLDER [PATTERN...]]

The columns and the status lines are those of ``velt -l`` and ``velt -t``;
the exit status is 0 when all went well, 1 otherwise.
"""

from __future__ import annotations

import argparse
import sys
from typing import Optional, Sequence

import velt


def _date(m: velt.Member) -> str:
    d, t = m.dos_date, m.dos_time
    return "%04d-%02d-%02d %02d:%02d:%02d" % (
        1980 + (d >> 9), (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63, (t & 31) * 2)


def _selected(a: velt.Archive, patterns: Sequence[str]) -> list[velt.Member]:
    if not patterns:
        return a.infolist()
    # The program's own matching, without decoding: each member the
    # patterns take is noted and passed over.
    picked: set[int] = set()

    def note(m: velt.Member) -> int:
        picked.add(m.index)
        return 1  # skip its data

    a._read_pass(a._selection(patterns=list(patterns)), note, lambda data: 0, None)
    files = [m for m in a.infolist() if m.index in picked]
    return [m for m in a.infolist() if m.index in picked or (m.is_dir() and any(
        f.filename.startswith(m.filename) for f in files))]


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m velt", description="List, test or extract an OLM archive.")
    parser.add_argument("archive")
    parser.add_argument("rest", nargs="*", metavar="FOLDER|PATTERN",
                        help="extraction: the folder, then member patterns; -l and -t: member patterns")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("-l", dest="list", action="store_true", help="list the contents")
    mode.add_argument("-t", dest="test", action="store_true", help="test every member")
    choice = parser.add_mutually_exclusive_group()
    choice.add_argument("-o", dest="overwrite", action="store_true", help="overwrite existing files")
    choice.add_argument("-n", dest="never", action="store_true", help="never overwrite: leave existing files")
    parser.add_argument("-c", dest="salvage", action="store_true", help="go on past bad members and damaged records")
    parser.add_argument("-g", dest="password", help="password of garbled members")
    parser.add_argument("-e", dest="codepage", help="DOS code page of names, or 'stored' for the stored bytes")
    # Switches may stand anywhere, as with the program.
    args = parser.parse_intermixed_args(argv)
    codepage: Optional[int] = 437
    if args.codepage is not None:
        if args.codepage == "stored":
            codepage = None
        elif args.codepage.isdigit():
            codepage = int(args.codepage)
        else:
            parser.error("-e takes a code page number or 'stored'")
    out = sys.stdout
    try:
        with velt.open(args.archive, password=args.password, codepage=codepage, salvage=args.salvage) as a:
            if args.list:
                members = _selected(a, args.rest)
                out.write("      Size     Packed Me Date       Time     CRC  Name\n")
                if a.comment is not None:
                    out.write("   " + a.comment + "\n")
                files = [m for m in members if not m.is_dir()]
                for m in members:
                    if m.comment is not None:
                        out.write("   " + m.comment + "\n")
                    if m.is_dir():
                        out.write(" " * 50 + m.filename + "\n")
                    else:
                        out.write("%10d %10d %2d %s %04X %s\n" % (
                            m.file_size, m.compress_size, m.method, _date(m), m.crc, m.filename))
                out.write("%10d %10d %d file%s, %d director%s\n" % (
                    sum(m.file_size for m in files), sum(m.compress_size for m in files), len(files),
                    "" if len(files) == 1 else "s", sum(1 for m in members if m.is_dir()),
                    "y" if sum(1 for m in members if m.is_dir()) == 1 else "ies"))
                return 0
            if args.test:
                failed = 0
                tested = 0
                for m, _ in a.iter_data(patterns=args.rest or None):
                    tested += 1
                    failed += m.status != "ok"
                    out.write("%s %s\n" % (m.status.upper() if m.status != "ok" else "OK", m.filename))
                out.write("%d tested, %d failed\n" % (tested, failed))
                return 1 if failed else 0
            folder = args.rest[0] if args.rest else "."
            a.extractall(folder, patterns=args.rest[1:] or None, overwrite=args.overwrite, skip_existing=args.never)
            return 0
    except velt.Error as e:
        sys.stderr.write("velt: " + e.message + ("; " + e.cause if e.cause else "") + "\n")
        return 1


if __name__ == "__main__":
    sys.exit(main())
