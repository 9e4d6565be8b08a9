#!/usr/bin/env bash
# Installing after building only the program works: a fresh build tree is configured, only the
# `ota-downloader` target is built, and `cmake --install` puts every file into a temporary DESTDIR,
# where the program answers --version. The tree lies inside the build folder, so that ccache finds
# what the main build compiled. Arguments: cmake, the source tree, the build type, a folder for the
# temporary tree.
set -euo pipefail
cmake=$1
source=$2
build_type=$3
parent=$4
fail() {
  echo "install_test: $*" >&2
  exit 1
}

mkdir -p "$parent"
work=$(mktemp -d -p "$parent")
trap 'rm -rf "$work"' EXIT

step() {
  local log=$1
  shift
  "$@" >"$work/$log.log" 2>&1 || { cat "$work/$log.log" >&2; fail "failed: $*"; }
}
step configure "$cmake" -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_INSTALL_PREFIX=/usr
step build "$cmake" --build "$work/build" -j 2 --target ota-downloader
DESTDIR=$work/root step install "$cmake" --install "$work/build"

app_id=io.github.otadownloader.OtaDownloader
for file in /usr/bin/ota-downloader "/usr/share/applications/$app_id.desktop" \
    "/usr/share/metainfo/$app_id.metainfo.xml" /usr/share/man/man1/ota-downloader.1.gz \
    "/usr/share/icons/hicolor/48x48/apps/$app_id.png" /usr/share/doc/ota-downloader/copyright \
    /usr/share/doc/ota-downloader/changelog.Debian.gz /usr/share/lintian/overrides/ota-downloader; do
  [ -s "$work/root$file" ] || fail "the install holds no $file"
done
said=$("$work/root/usr/bin/ota-downloader" --version) || fail "the installed program does not start"
case $said in
  "ota-downloader "*) ;;
  *) fail "the installed program answers --version with \"$said\"" ;;
esac
echo "install_test: built only the program, installed it whole"
