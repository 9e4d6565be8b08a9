#!/usr/bin/env bash
# The front-header check refuses each kind of include it exists to refuse, wherever a shared header
# or a source of a layer above the platform sits, and a terminal check of its own there; it lets
# through what shared code may include, the two libraries it names, and what a backend needs.
set -euo pipefail
check=${1:?usage: front_headers_test.sh path/to/check-front-headers}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# A tree whose only file at `where` has `what` as its fourth line (an include, unless `line` says
# otherwise); `expected` is the check's exit status.
expect() {
  local expected=$1 where=$2 what=$3 line=${4:-include}
  rm -rf "$tree/src" && mkdir -p "$tree/src/platform/net" "$tree/src/retrieval" "$tree/src/cli"
  mkdir -p "$(dirname "$tree/src/$where")"
  if [ "$line" = include ]; then what="#include $what"; fi
  printf '#pragma once\n\n#include <string>\n%s\n' "$what" > "$tree/src/$where"
  local status=0 said
  said=$("$check" "$tree/src" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $where including $what: exit $status, expected $expected ($said)"
    failures=$((failures + 1))
  elif [ "$expected" -ne 0 ] && [[ $said != *"$where:4"* ]]; then
    echo "FAIL: $where including $what: the refusal does not name the file and line ($said)"
    failures=$((failures + 1))
  fi
}

expect 1 platform/ui/label.h '<QString>'
expect 1 platform/ui/label.h '<QtWidgets/QWidget>'
expect 1 platform/net/exchange.h '<curl/curl.h>'
expect 1 platform/files/folders.h '<windows.h>'
expect 1 platform/text/collate.h '<unistd.h>'
expect 1 platform/ui/form.h '"platform/ui/qt/qt_widget.h"'
expect 1 store/package_store.h '<QObject>'
expect 1 window/Unit2.h '"platform/ui/win32/win32_widget.h"'
expect 1 cli/deeper/batch.h '<wininet.h>'
expect 1 app/main.cpp '<unistd.h>'
expect 1 window/Unit2.cpp '<QApplication>'
expect 1 store/package_store.cpp '<curl/curl.h>'
expect 1 serve/serve.cpp '<windows.h>'
expect 1 retrieval/descriptor.cpp '"platform/text/qt/decode_qt.h"'
expect 1 app/main.cpp 'bool terminal = ::isatty(0) == 1;' code
expect 1 cli/batch.cpp 'if (_isatty(_fileno(stdin))) return;' code
expect 0 platform/ui/label.h '<functional>'
expect 0 platform/ui/label.h '"platform/ui/control.h"'
expect 0 window/Unit2.h '"platform/net/url_grabber.h"'
expect 0 retrieval/module_zip.cpp '<zlib.h>'
expect 0 cli/report.cpp '<nlohmann/json.hpp>'
expect 0 cli/batch.cpp 'bool terminal = console.ErrorIsTerminal();' code
expect 0 platform/desktop/posix/console_text.cpp 'return ::isatty(STDERR_FILENO) == 1;' code
expect 0 platform/ui/label.cpp '<cstring>'
expect 0 platform/ui/qt/qt_widget.h '<QWidget>'
expect 0 platform/net/wininet/session.h '<wininet.h>'

[ "$failures" -eq 0 ] && echo "front-header check: every case as expected"
exit "$failures"
