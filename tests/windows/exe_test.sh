#!/usr/bin/env bash
# What the Windows program must be, read from the file itself with mingw's
# objdump: tests/windows/exe_test.sh EXE
set -uo pipefail
exe=$1
missing() {
  echo "missing $1: $2"
  [ "${VELT_REQUIRE_ALL:-}" = 1 ] && exit 1
  exit 77
}
objdump=x86_64-w64-mingw32-objdump
command -v $objdump >/dev/null || missing $objdump "tools/setup-deps windows"
[ -f "$exe" ] || missing "$exe" "tools/build windows"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# At most 62 KiB, so that a self-extracting copy's archive starts within
# the first 64 KiB and within a 16-bit offset.
size=$(stat -c %s "$exe")
echo "velt.exe: $size bytes"
[ "$size" -le $((62 * 1024)) ] || fail "velt.exe is $size bytes, more than 62 KiB"

headers=$($objdump -p "$exe")
imports=$(printf '%s\n' "$headers" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports $imports, not only KERNEL32.dll and msvcrt.dll"
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
  printf '%s\n' "$headers" | grep -q "^\s*$flag\$" || fail "no $flag in the DLL characteristics"
done
printf '%s\n' "$headers" | grep -q '^Subsystem\s.*(Windows CUI)' || fail "not a console program"
printf '%s\n' "$headers" | grep -q '^Magic\s.*(PE32+)' || fail "not a 64-bit program"
# Stripped: no symbol table.
$objdump -t "$exe" 2>&1 | grep -q 'no symbols' || fail "not stripped"
# Built for Windows 7: no function that came after it is imported.
for later in GetSystemTimePreciseAsFileTime SetThreadDescription CreateFile2; do
  printf '%s\n' "$headers" | grep -qw "$later" && fail "imports $later, newer than Windows 7"
done
# The stack protector's canary check is in the code: its failure path
# ends the process with STATUS_STACK_BUFFER_OVERRUN.
[ "$($objdump -d "$exe" | grep -c 'mov\s*\$0xc0000409')" -gt 0 ] || fail "no stack protector"
exit $failed
