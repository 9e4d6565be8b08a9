#!/usr/bin/env bash
# The size check counts what it says it counts: a file over 400 lines and a function body over 40
# lines fail, naming the file and line; one line less passes. Braces in comments, strings, raw
# strings and character literals do not move its count, a lambda counts towards the function it
# stands in, and a data table at namespace scope is let through however long it is.
set -euo pipefail
check=${1:?usage: sizes_test.sh path/to/check-sizes}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# Each case runs at the end of a pipe, in a subshell of its own, so failures are counted in a file.
failed=$tree/failed
: > "$failed"

# A function whose body, brace to brace, spans `lines` lines, `filler` being each inner line.
function_of() {
  local signature=$1 lines=$2 filler=${3:-'  ++x;'}
  echo "$signature {"
  for ((k = 2; k < lines; k++)); do echo "$filler"; done
  echo "}"
}

# Runs the check on a tree whose one file, src/cut/sample.cpp, is standard input; `expected` is its
# exit status and `where` the file:line its refusal must name.
expect() {
  local name=$1 expected=$2 where=${3:-}
  rm -rf "$tree/src" && mkdir -p "$tree/src/cut"
  cat > "$tree/src/cut/sample.cpp"
  local status=0 said
  said=$("$check" "$tree/src" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $name: exit $status, expected $expected ($said)"
    echo "$name" >> "$failed"
  elif [ -n "$where" ] && [[ $said != *"$where"* ]]; then
    echo "FAIL: $name: the refusal does not name $where ($said)"
    echo "$name" >> "$failed"
  fi
}

{ printf 'int x;\n%.0s' $(seq 401); } | expect "a file of 401 lines" 1 "cut/sample.cpp:1: 401 lines"
{ printf 'int x;\n%.0s' $(seq 400); } | expect "a file of 400 lines" 0
{ echo "int x;"; function_of "int Long(int x)" 41; } | expect "a 41-line function" 1 "cut/sample.cpp:2: Long: 41 lines"
function_of "int Short(int x)" 40 | expect "a 40-line function" 0
{ echo "namespace a::b {"; echo "class Box {"; echo " public:"; function_of "  int Get() const" 41
  echo "};"; echo "}"; } | expect "a member function defined in its class" 1 "cut/sample.cpp:4: Get: 41 lines"
{ echo "Box::Box(int a)"; echo "    : a_{a}, b_(a) {"; for k in $(seq 39); do echo " ++a_;"; done; echo "}"; } \
  | expect "a constructor with braced member initialisers" 1 "cut/sample.cpp:1: Box::Box: 41 lines"
{ echo "int Outer() {"; function_of "  auto inner = [](int x)" 38; echo "  return 0;"; echo "}"; } \
  | expect "a lambda counts towards its function" 1 "Outer: 41 lines"
function_of "const auto kStep = [](int x)" 41 | expect "a named lambda at namespace scope" 1 "kStep: 41 lines"
{ echo "static const std::vector<Row> kRows = {"; for k in $(seq 80); do echo '  {"a", F(1), {2, 3}},'; done
  echo "};"; function_of "int After()" 40; } | expect "a long data table, then a function" 0
{ echo "enum class Colour {"; for k in $(seq 60); do echo "  C$k,"; done; echo "};"; } \
  | expect "a long enumeration" 0
function_of "void Quoted()" 41 '  f("}", '"'}'"', '"'{'"'); // }' | expect "braces in literals and comments" 1 "Quoted: 41 lines"
{ echo "void Raw() {"; echo '  auto page = R"html(<p>}}}</p>'; for k in $(seq 35); do echo "}"; done
  echo ')html";'; echo "  /* } */ int n = 1'000;"; echo "}"; function_of "void Next()" 41; } \
  | expect "a raw string and a digit separator" 1 "cut/sample.cpp:41: Next: 41 lines"

failures=$(wc -l < "$failed")
[ "$failures" -eq 0 ] && echo "size check: every case as expected"
exit "$failures"
