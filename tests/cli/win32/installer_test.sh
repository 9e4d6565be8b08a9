#!/usr/bin/env bash
# The Windows packages under Wine. The installer, run silently (/S) as the user, puts the programs
# under %LOCALAPPDATA%\Programs, a Start-menu shortcut and an Apps & features entry in place, with
# no portable marker (an installed copy stores in Downloads); its uninstaller, run silently as Apps
# & features runs it, removes all of that. The portable zip holds the programs, the marker and the
# README in one folder.
#
# installer_test.sh <setup.exe> <portable.zip> <version>; run by ctest from scripts/windows-test,
# which sets WINEPREFIX and DISPLAY and keeps a Wine server up.
set -euo pipefail
installer=$1 zip=$2 version=$3
failures=0
fail() {
  echo "installer_test: $*" >&2
  failures=$((failures + 1))
}

app="Blackberry OTA Downloader"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\OtaDownloader'
# A Windows folder of this prefix as a Linux path.
folder() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
registry() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

home=$(folder LOCALAPPDATA)
installed="$home/Programs/$app"
shortcut="$(folder APPDATA)/Microsoft/Windows/Start Menu/Programs/$app.lnk"
[ -d "$home" ] || { echo "installer_test: no %LOCALAPPDATA% in $WINEPREFIX" >&2; exit 1; }
# A copy left by an earlier, interrupted run would hide what this one installs.
wine reg delete "$key" /f >/dev/null 2>&1 || true
rm -rf "$installed" "$shortcut"

wine "$installer" /S || fail "the silent install ended with status $?"
for file in ota-downloader.exe ota-downloader.com Uninstall.exe; do
  [ -f "$installed/$file" ] || fail "no $file in $installed"
done
[ ! -e "$installed/ota-downloader.portable" ] || fail "the installed copy carries the portable marker"
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
[ "$(registry DisplayName)" = "$app" ] || fail "Apps & features: DisplayName is '$(registry DisplayName)'"
[ "$(registry DisplayVersion)" = "$version" ] || fail "Apps & features: DisplayVersion is '$(registry DisplayVersion)'"
uninstall=$(registry UninstallString)
case "$uninstall" in
  *'\Uninstall.exe"') ;;
  *) fail "Apps & features: UninstallString is '$uninstall'" ;;
esac

# The uninstaller copies itself away and runs the copy, which removes the folder; the copy's end
# is awaited through the folder's disappearance, with a deadline.
wine "$installed/Uninstall.exe" /S || fail "the silent uninstall ended with status $?"
for _ in $(seq 600); do [ -e "$installed" ] || break; sleep 0.1; done
[ ! -e "$installed" ] || fail "the uninstall left $installed: $(ls -A "$installed" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall left the shortcut"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall left the Apps & features entry"

# The portable zip: one folder with both programs, the marker and the README, nothing else.
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
top="ota-downloader-$version-portable"
expected="$top/README.txt $top/ota-downloader.com $top/ota-downloader.exe $top/ota-downloader.portable "
[ "$listing" = "$expected" ] || fail "the portable zip holds: $listing"
unzip -p "$zip" "$top/README.txt" | grep -q $'\r$' || fail "the README in the zip has no Windows line ends"

[ "$failures" -eq 0 ] && echo "installer_test: installed, checked and uninstalled $(basename "$installer")"
exit $(( failures > 0 ))
