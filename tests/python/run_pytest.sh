#!/usr/bin/env bash
# Runs the Python module's tests with Debian's python3 and pytest:
#   run_pytest.sh BUILD_DIR VELT OLM_PACK [SANITIZED]
# A sanitized library needs its runtime loaded first into python3, whose
# own allocations are no leaks of the library's.
set -euo pipefail
build=$1
python=/usr/bin/python3
if ! "$python" -c 'import pytest' 2>/dev/null; then
  echo "python3-pytest is missing: tools/setup-deps test installs it (apt-get install python3-pytest)"
  [ "${VELT_REQUIRE_ALL:-0}" = 1 ] && exit 1
  exit 77
fi
cd "$(dirname "$0")"
export VELT_BINARY=$2 OLM_PACK=$3 PYTHONPATH="$build/python" TZ=UTC
if [ "${4:-0}" = 1 ] || [ "${4:-}" = ON ]; then
  compiler=${CXX:-c++}
  export LD_PRELOAD="$("$compiler" -print-file-name=libasan.so):$("$compiler" -print-file-name=libubsan.so)"
  export ASAN_OPTIONS=detect_leaks=0
fi
exec "$python" -m pytest -q -p no:cacheprovider .
