#!/usr/bin/env bash
# The layer check refuses a subsystem's include of a layer it may not use, naming the file and the
# line, and lets through what the layering allows.
set -euo pipefail
check=${1:?usage: layers_test.sh path/to/check-layers}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# A tree whose only file at `where` includes `what` on its third line; `expected` is the exit status.
expect() {
  local expected=$1 where=$2 what=$3
  rm -rf "$tree/src" && mkdir -p "$(dirname "$tree/src/$where")"
  printf '#pragma once\n\n#include "%s"\n' "$what" > "$tree/src/$where"
  local status=0 said
  said=$("$check" "$tree/src" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $where including $what: exit $status, expected $expected ($said)"
    failures=$((failures + 1))
  elif [ "$expected" -ne 0 ] && [[ $said != *"$where:3"* ]]; then
    echo "FAIL: $where including $what: the refusal does not name the file and line ($said)"
    failures=$((failures + 1))
  fi
}

# The pure rules do no input or output, whatever part of the platform would offer it.
expect 1 retrieval/alx.cpp platform/files/folders.h
expect 1 retrieval/alx.cpp platform/net/url_grabber.h
expect 1 retrieval/alx.cpp store/package_store.h
expect 0 retrieval/alx.cpp platform/net/url_parts.h
expect 0 retrieval/alx.cpp platform/text/ascii.h
expect 0 retrieval/sha1.h platform/digest/sha1_hasher.h
# No widget below the window, and no sibling's header.
expect 1 store/package_store.cpp platform/ui/label.h
expect 1 cli/batch.cpp platform/ui/memo.h
expect 1 serve/serve.cpp platform/ui/form.h
expect 1 cli/batch.cpp serve/serve.h
expect 1 cli/batch.cpp window/Unit2.h
expect 1 serve/serve.cpp store/package_store.h
expect 1 store/package_store.cpp cli/batch.h
expect 0 cli/batch.cpp store/package_store.h
expect 0 store/package_store.cpp platform/net/url_grabber.h
expect 0 window/Unit2.cpp platform/ui/label.h
expect 0 app/main.cpp window/Unit2.h
expect 0 cli/batch_lane.cpp cli/batch.h
expect 0 cli/batch.cpp batch_lane.h

[ "$failures" -eq 0 ] || exit 1
echo "layers_test: every case as expected"
