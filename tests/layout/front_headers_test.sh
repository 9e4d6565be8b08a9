#!/usr/bin/env bash
# The front-header check refuses each kind of include it exists to refuse, wherever a shared header
# sits, and lets through what a shared header may include and what a backend's header needs.
set -euo pipefail
check=${1:?usage: front_headers_test.sh path/to/check-front-headers}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# A tree whose only header at `where` includes `what`; `expected` is the check's exit status.
expect() {
  local expected=$1 where=$2 what=$3
  rm -rf "$tree/src" && mkdir -p "$tree/src/platform/net" "$tree/src/retrieval" "$tree/src/shell"
  mkdir -p "$(dirname "$tree/src/$where")"
  printf '#pragma once\n\n#include <string>\n#include %s\n' "$what" > "$tree/src/$where"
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
expect 1 retrieval/package_store.h '<QObject>'
expect 1 shell/Unit2.h '"platform/ui/win32/win32_widget.h"'
expect 1 shell/deeper/batch.h '<wininet.h>'
expect 0 platform/ui/label.h '<functional>'
expect 0 platform/ui/label.h '"platform/ui/control.h"'
expect 0 shell/Unit2.h '"platform/net/url_grabber.h"'
expect 0 platform/ui/qt/qt_widget.h '<QWidget>'
expect 0 platform/net/wininet/session.h '<wininet.h>'

[ "$failures" -eq 0 ] && echo "front-header check: every case as expected"
exit "$failures"
