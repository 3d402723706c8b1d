#!/usr/bin/env bash
# cmake --install puts every file where a Debian tool keeps it, below the
# prefix and DESTDIR, and nothing else anywhere:
#   install_test.sh BUILD_DIR SOURCE_DIR PROGRAM [SANITIZED]
set -euo pipefail
build=$1 source=$2 program=$3 sanitized=${4:-0}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR=$scratch/dest cmake --install "$build" --prefix /opt/velt >/dev/null
[ "$(cd "$scratch/dest" && echo *)" = opt ] || { echo "files outside the prefix" >&2; exit 1; }
root=$scratch/dest/opt/velt

expected='bin/velt 755
bin/velt-sfx 755
include/velt.h 644
lib/libvelt.a 644
lib/libvelt.so 777
lib/libvelt.so.1 777
lib/libvelt.so.1.0.0 644
lib/python3/dist-packages/velt/__init__.py 644
lib/python3/dist-packages/velt/__main__.py 644
lib/python3/dist-packages/velt/_native.py 644
lib/python3/dist-packages/velt/index.py 644
lib/python3/dist-packages/velt/libvelt.so 644
lib/python3/dist-packages/velt/py.typed 644
share/bash-completion/completions/velt 644
share/doc/velt/README.md 644
share/doc/velt/changelog.gz 644
share/doc/velt/copyright 644
share/man/man1/velt-sfx.1.gz 644
share/man/man1/velt.1.gz 644'
actual=$(cd "$root" && find . ! -type d -printf '%P %m\n' | LC_ALL=C sort)
diff -u <(echo "$expected") <(echo "$actual")

cmp "$root/bin/velt" "$program"
cmp "$root/include/velt.h" "$source/library/velt.h"
for file in __init__.py __main__.py _native.py index.py; do cmp "$root/lib/python3/dist-packages/velt/$file" "$source/python/velt/$file"; done
[ "$(readlink "$root/lib/libvelt.so")" = libvelt.so.1 ] || { echo "libvelt.so does not name libvelt.so.1" >&2; exit 1; }
readelf -d "$root/lib/libvelt.so.1.0.0" | grep -q 'Library soname: \[libvelt.so.1\]' ||
  { echo "libvelt.so.1.0.0 has no SONAME libvelt.so.1" >&2; exit 1; }
# A C program builds against the installed header and library, and runs.
printf '#include <velt.h>\n#include <stdio.h>\nint main(void) { puts(velt_version()); return 0; }\n' >"$scratch/use.c"
if command -v cc >/dev/null; then
  flags=()
  [ "$sanitized" = 1 ] && flags=(-fsanitize=address,undefined)
  cc -std=c99 "${flags[@]}" -I"$root/include" "$scratch/use.c" -L"$root/lib" -lvelt -o "$scratch/use"
  LD_LIBRARY_PATH=$root/lib "$scratch/use" >/dev/null || { echo "a C program does not run with libvelt" >&2; exit 1; }
fi
cmp "$root/share/bash-completion/completions/velt" "$source/dist/velt.bash"
cmp "$root/share/doc/velt/README.md" "$source/README.md"
cmp "$root/share/doc/velt/copyright" "$source/LICENSE"
gzip -9n -c "$source/dist/changelog" | cmp - "$root/share/doc/velt/changelog.gz"
# The page as configured, gzipped the Debian way (-9n), so its bytes repeat.
gzip -9n -c "$build/velt.1" | cmp - "$root/share/man/man1/velt.1.gz"
gzip -9n -c "$build/velt-sfx.1" | cmp - "$root/share/man/man1/velt-sfx.1.gz"
# man-db renders the pages with groff; they must render without a warning.
for page in velt velt-sfx; do
  warnings=$(zcat "$root/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || { echo "groff ($page): $warnings" >&2; exit 1; }
done
echo "install rules: ok"
