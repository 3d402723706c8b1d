#!/usr/bin/env bash
# cmake --install puts every file where a Debian tool keeps it, below the
# prefix and DESTDIR, and nothing else anywhere:
#   install_test.sh BUILD_DIR SOURCE_DIR PROGRAM
set -euo pipefail
build=$1 source=$2 program=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR=$scratch/dest cmake --install "$build" --prefix /opt/velt >/dev/null
[ "$(cd "$scratch/dest" && echo *)" = opt ] || { echo "files outside the prefix" >&2; exit 1; }
root=$scratch/dest/opt/velt

expected='bin/velt 755
bin/velt-sfx 755
share/bash-completion/completions/velt 644
share/doc/velt/README.md 644
share/doc/velt/changelog.gz 644
share/doc/velt/copyright 644
share/man/man1/velt-sfx.1.gz 644
share/man/man1/velt.1.gz 644'
actual=$(cd "$root" && find . ! -type d -printf '%P %m\n' | LC_ALL=C sort)
diff -u <(echo "$expected") <(echo "$actual")

cmp "$root/bin/velt" "$program"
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
