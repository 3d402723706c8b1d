#!/usr/bin/env bash
# Makes the wine prefix that the Windows program's end-to-end run uses, once
# per run, before any case starts: tests/windows/wine_prefix.sh EXE PREFIX
# With `stop` as the first argument it ends the prefix's wine server instead.
set -uo pipefail
if [ "${1:-}" = stop ]; then
  command -v wineserver >/dev/null && WINEPREFIX=$2 wineserver -k 2>/dev/null
  exit 0
fi
exe=$1 prefix=$2
missing() {  # missing WHAT INSTALL
  echo "missing $1: $2"
  [ "${VELT_REQUIRE_ALL:-}" = 1 ] && exit 1
  exit 77
}
command -v wine >/dev/null || missing wine "tools/setup-deps windows"
[ -f "$exe" ] || missing "$exe" "tools/build windows"
export WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# A fresh prefix: nothing of an earlier wine or another user's settings.
rm -rf "$prefix"
wineboot -i >/dev/null 2>&1
wineserver -w
# One server for the whole run: it would otherwise stop three seconds after
# each last program and start again for the next, and a program that starts
# as it stops can fail. It stops a minute after the last, or at the run's end.
wineserver -p60
out=$(wine "$exe" --version 2>/dev/null | tr -d '\r')
case $out in
  *"velt "*) exit 0 ;;
  *) echo "velt.exe does not run under wine: $out"; exit 1 ;;
esac
