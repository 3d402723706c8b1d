#!/usr/bin/env bash
# The Debian package, checked without root: its control fields, its files,
# its changelog, what lintian and hardening-check say of it, and the
# program unpacked from it extracting the sample archive, itself and as a
# self-extracting copy that the unpacked velt-sfx makes.
#   package_test.sh BUILD_DIR SOURCE_DIR PROGRAM VERSION SANITIZED
# SANITIZED is 1 for the sanitizer flavour, whose program keeps its symbols.
set -euo pipefail
build=$1 source=$2 program=$3 version=$4 sanitized=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$scratch/out/velt_${version}_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"

dpkg-deb -I "$deb" >"$scratch/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velt ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == "The VELT authors <"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == "extractor for DOS-era OLM archives"$'\n'" "?* ]] || fail "Description: $(field Description)"
[ "$(field Recommends)" = bash-completion ] || fail "Recommends: $(field Recommends)"
grep -q '^ Depends: ' "$scratch/info" || fail "no Depends in: $(cat "$scratch/info")"
# Each library the program names (not those its libraries pull in) brings a
# dependency on the package that holds it.
depends=$(field Depends)
sfx=$build/sfx/velt-sfx
for binary in "$program" "$sfx"; do
for needed in $(readelf -d "$binary" | awk '$2 == "(NEEDED)" { gsub(/[][]/, "", $5); print $5 }'); do
  lib=$(ldd "$binary" | awk -v n="$needed" '$1 == n && $2 == "=>" { print $3 }')
  [ -n "$lib" ] || fail "ldd does not find $needed"
  holder=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null) ||
    fail "no package holds $lib"
  holder=${holder%%:*}
  [[ ", $depends," == *", $holder"[\ ,]* ]] || fail "$needed is in $holder, which Depends ($depends) lacks"
done
done

# The files: each owned by root, with its mode, and no others.
expected='./usr/bin/velt -rwxr-xr-x root/root
./usr/bin/velt-sfx -rwxr-xr-x root/root
./usr/lib/python3/dist-packages/velt/__init__.py -rw-r--r-- root/root
./usr/lib/python3/dist-packages/velt/__main__.py -rw-r--r-- root/root
./usr/lib/python3/dist-packages/velt/_native.py -rw-r--r-- root/root
./usr/lib/python3/dist-packages/velt/index.py -rw-r--r-- root/root
./usr/lib/python3/dist-packages/velt/libvelt.so -rw-r--r-- root/root
./usr/lib/python3/dist-packages/velt/py.typed -rw-r--r-- root/root
./usr/share/bash-completion/completions/velt -rw-r--r-- root/root
./usr/share/doc/velt/README.md -rw-r--r-- root/root
./usr/share/doc/velt/changelog.gz -rw-r--r-- root/root
./usr/share/doc/velt/copyright -rw-r--r-- root/root
./usr/share/man/man1/velt-sfx.1.gz -rw-r--r-- root/root
./usr/share/man/man1/velt.1.gz -rw-r--r-- root/root'
dpkg-deb -c "$deb" >"$scratch/contents"
actual=$(awk '$1 !~ /^d/ { print $6, $1, $2 }' "$scratch/contents" | LC_ALL=C sort)
diff -u <(echo "$expected") <(echo "$actual") || fail "unexpected contents"
awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { bad = 1; print } END { exit bad }' \
  "$scratch/contents" || fail "directories not 0755 root/root"

dpkg-deb -x "$deb" "$scratch/root"
cmp "$scratch/root/usr/bin/velt" "$program" || fail "the packed program is not the one built"
cmp "$scratch/root/usr/bin/velt-sfx" "$sfx" || fail "the packed velt-sfx is not the one built"
cmp "$scratch/root/usr/share/doc/velt/copyright" "$source/LICENSE"
# The changelog, gzipped the Debian way, opens with this version's entry.
changelog=$scratch/root/usr/share/doc/velt/changelog.gz
gzip -9n -c "$source/dist/changelog" | cmp - "$changelog" || fail "changelog.gz is not dist/changelog gzipped with -9n"
zcat "$changelog" >"$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Source)" = velt ] || fail "the changelog is not velt's"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's last entry is not for $version"

# lintian: no error or warning. The sanitizer flavour's program keeps its
# symbols for the sanitizers' reports; that flavour is never shipped.
suppress=()
[ "$sanitized" = 1 ] && suppress=(--suppress-tags unstripped-binary-or-object)
lintian --fail-on error,warning "${suppress[@]}" "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian found errors or warnings"; }
for binary in "$program" "$sfx"; do
  hardening-check --nocfprotection "$binary" >"$scratch/hardening.log" ||
    { cat "$scratch/hardening.log"; fail "$binary is not hardened"; }
done

mkdir "$scratch/demo"
"$scratch/root/usr/bin/velt" "$source/samples/demo.olm" "$scratch/demo" >"$scratch/run.log" ||
  { cat "$scratch/run.log"; fail "the unpacked program failed on the sample archive"; }
diff -r "$source/samples/demo" "$scratch/demo" || fail "the sample archive extracted differently"
# The unpacked velt-sfx makes a self-extracting copy of the unpacked program
# (the sanitizer flavour's is too large to carry an archive), and the module
# is imported by Debian's python3 from the package's files.
if [ "$sanitized" != 1 ]; then
  "$scratch/root/usr/bin/velt-sfx" "$scratch/root/usr/bin/velt" "$source/samples/demo.olm" "$scratch/demo-sfx" ||
    fail "velt-sfx failed on the sample archive"
  mkdir "$scratch/sfx-out"
  "$scratch/demo-sfx" "$scratch/sfx-out" >"$scratch/sfx.log" ||
    { cat "$scratch/sfx.log"; fail "the self-extracting copy failed"; }
  diff -r "$source/samples/demo" "$scratch/sfx-out" || fail "the self-extracting copy extracted differently"
  PYTHONPATH=$scratch/root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, velt
with velt.open(sys.argv[1]) as a:
    assert a.read("WELCOME.TXT") == open(sys.argv[2], "rb").read()
' "$source/samples/demo.olm" "$source/samples/demo/WELCOME.TXT" || fail "the packed module does not read the sample"
fi
echo "package $(basename "$deb"): ok"
