#!/usr/bin/env bash
# Packs velt.exe for Windows users: dist/windows-zip.sh EXE OUTDIR [EPOCH]
# makes OUTDIR/velt-VERSION-win64.zip with velt.exe, README.txt and
# LICENSE.txt (CRLF line ends) and the manual page as velt.html, every entry
# dated EPOCH (the commit's time by default), so that one commit gives one
# zip, byte for byte. Prints the zip's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 out=$2
epoch=${3:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
version=$(sed -n 's/^project(velt VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
command -v mandoc >/dev/null || { echo "windows-zip: mandoc is missing (tools/setup-deps windows)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/velt.exe"
sed 's/\r$//; s/$/\r/' "$root/README.md" > "$stage/README.txt"
sed 's/\r$//; s/$/\r/' "$root/LICENSE" > "$stage/LICENSE.txt"
sed "s/@PROJECT_VERSION@/$version/g" "$root/dist/velt.1.in" | mandoc -Thtml -Ios=Windows > "$stage/velt.html"
chmod 0644 "$stage"/*
zip=$out/velt-$version-win64.zip
rm -f "$zip"
# Each entry holds only its name, its bytes and the one date: no owner, no
# change time, nothing of the machine that packed it.
python3 - "$zip" "$epoch" "$stage" <<'PY'
import sys, time, zipfile
zip_path, epoch, stage = sys.argv[1], int(sys.argv[2]), sys.argv[3]
when = time.gmtime(max(epoch, 315532800))[:6]
with zipfile.ZipFile(zip_path, "w") as archive:
    for name in ("velt.exe", "README.txt", "LICENSE.txt", "velt.html"):
        entry = zipfile.ZipInfo(name, when)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 0
        entry.external_attr = 0x20  # the archive attribute, as Windows sets it
        with open(f"{stage}/{name}", "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
PY
echo "$zip"
