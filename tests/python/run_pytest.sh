#!/usr/bin/env bash
# Runs the Python module's tests with Debian's python3 and pytest:
#   run_pytest.sh BUILD_DIR VELT OLM_PACK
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
exec "$python" -m pytest -q -p no:cacheprovider .
