#!/bin/sh
# Builds the Debian packages, unpacks them into a temporary root as dpkg
# would install them, and runs the installed command line as a user whose
# home is empty: settings and projects must land in that home and nothing in
# the installed tree may change. Then the packages, the desktop entry and the
# AppStream metadata go through Debian's own checkers.
#   installed_package_test.sh CPACK_CONFIG
set -eu
config=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack --config "$config" -B "$work/packages" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
main=$(ls "$work"/packages/paramora_*.deb)
emulators=$(ls "$work"/packages/paramora-emulators_*.deb)
dpkg-deb -f "$main" Depends | grep -q 'libqt6widgets6' || fail "the package does not depend on Qt Widgets"
# Qt SQL's drivers are plugins that dpkg-shlibdeps cannot find: without them no serial store opens.
dpkg-deb -f "$main" Depends | grep -q 'libqt6sql6-sqlite' || fail "the package does not depend on Qt's SQLite driver"
dpkg-deb -f "$main" Recommends | grep -q 'libqt6sql6-psql' || fail "the package does not recommend Qt's PostgreSQL driver"
dpkg-deb -f "$emulators" Depends | grep -q "paramora (= $(dpkg-deb -f "$main" Version))" ||
  fail "the emulators package does not depend on the paramora it installs into"

root="$work/root"
dpkg -x "$main" "$root"
dpkg -x "$emulators" "$root"
[ -x "$root/usr/lib/paramora/bin/paramora-writer-sim" ] || fail "the emulators package holds no writer emulator"
listing() { (cd "$root" && find . -printf '%p %s %T@ %m\n' | sort); }
listing >"$work/before"

home="$work/home"
mkdir -p "$home/work"
cli() {
  (cd "$home/work" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/paramora-cli" "$@")
}
cli devices >"$work/devices" || fail "devices"
grep -q '^TQ3307' "$work/devices" || fail "devices lists no TQ3307: $(cat "$work/devices")"
image=$(cli image TQ3307 --set Modulation=FSK --set Deviation=25) || fail "image"
[ -n "$image" ] || fail "image printed nothing"
cli project save TQ3307 remote.efs --set Modulation=FSK --set Deviation=25 || fail "project save"
[ -s "$home/work/remote.efs" ] || fail "the project is not where it was saved"
[ "$(cli project show "$home/work/remote.efs" | grep -c FSK)" -ge 1 ] || fail "the saved project lost its value"

settings="$home/.config/paramora/rfcon.ini"
cmp -s "$settings" "$root/usr/lib/paramora/bin/rfcon.ini" || fail "the settings were not copied to $settings"
[ -d "$home/.local/share/paramora/Config" ] || fail "no project folder in the user's data home"
# The user's own copy of a device file is read in place of the program's.
sed 's/^S_P1_Col_Desc=.*/S_P1_Col_Desc=my own TQ3307\r/' "$root/usr/lib/paramora/Body/TQ3307.rfg" \
  >"$home/.local/share/paramora/Body/TQ3307.rfg"
cli devices >"$work/devices"
[ "$(grep -c '^TQ3307' "$work/devices")" = 1 ] || fail "TQ3307 is not listed once: $(cat "$work/devices")"
grep -q 'my own TQ3307' "$work/devices" || fail "the user's own device file is not read"
[ "$(cli image TQ3307 --set Modulation=FSK --set Deviation=25)" = "$image" ] || fail "the user's copy builds another image"

listing >"$work/after"
diff "$work/before" "$work/after" || fail "the installed tree changed"

lintian --fail-on error --tag-display-limit 0 "$main" "$emulators" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$main" "$emulators" >/dev/null 2>&1 || fail "lintian reports errors"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
echo "installed package works"
