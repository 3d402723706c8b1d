#!/usr/bin/env bash
# The Windows zip: the same bytes in every time zone and from every build of
# one commit, with its four entries as a Windows user needs them:
# tests/windows/zip_test.sh SOURCE EXE
set -uo pipefail
source_dir=$1 exe=$2
missing() {
  echo "missing $1: $2"
  [ "${VELT_REQUIRE_ALL:-}" = 1 ] && exit 1
  exit 77
}
[ -f "$exe" ] || missing "$exe" "tools/build windows"
for tool in mandoc python3; do command -v $tool >/dev/null || missing $tool "tools/setup-deps windows"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
one=$(TZ=UTC bash "$source_dir/dist/windows-zip.sh" "$exe" "$work/one" 1700000000) || exit 1
two=$(TZ=Pacific/Kiritimati bash "$source_dir/dist/windows-zip.sh" "$exe" "$work/two" 1700000000) || exit 1
cmp "$one" "$two" || { echo "FAIL: two packs of one commit differ"; exit 1; }
python3 - "$one" "$exe" <<'PY'
import sys, zipfile
zip_path, exe = sys.argv[1], sys.argv[2]
failed = False
def fail(text):
    global failed
    print("FAIL:", text)
    failed = True
archive = zipfile.ZipFile(zip_path)
names = [entry.filename for entry in archive.infolist()]
if names != ["velt.exe", "README.txt", "LICENSE.txt", "velt.html"]:
    fail(f"entries {names}")
if archive.read("velt.exe") != open(exe, "rb").read():
    fail("velt.exe is not the program built")
for name in ("README.txt", "LICENSE.txt"):
    text = archive.read(name)
    lines = text.split(b"\n")[:-1]
    if not lines or any(not line.endswith(b"\r") for line in lines) or b"\r\r" in text:
        fail(f"{name} has a line without CRLF")
html = archive.read("velt.html").decode("utf-8")
if "<title>VELT(1)</title>" not in html or "Windows" not in html or "@PROJECT_VERSION@" in html:
    fail("velt.html is not the manual page with its version")
if archive.testzip() is not None:
    fail("a damaged entry")
for entry in archive.infolist():
    if entry.date_time != (2023, 11, 14, 22, 13, 20):
        fail(f"{entry.filename} dated {entry.date_time}")
sys.exit(1 if failed else 0)
PY
