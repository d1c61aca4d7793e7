#!/bin/sh
# Usage: check_install.sh CMAKE BUILD_DIR APP_ID UDEV_RULES_DIR
# Installs BUILD_DIR with the prefix /usr into a temporary DESTDIR, then checks:
#  - exactly the files listed below are there (written out here, not taken from the build's own lists, so
#    that a file that drops out of the installation, say an icon size without rsvg-convert, is noticed);
#  - the menu entry starts a program that was installed and names an icon of the hicolor theme;
#  - each PNG icon has the size of its folder;
#  - desktop-file-validate and appstreamcli validate (offline) accept the installed files.
# UDEV_RULES_DIR is the configured folder of the udev rule (TZ_UDEV_RULES_DIR), relative to the prefix or
# absolute.
set -u
cmake=$1 build=$2 app_id=$3 rules_dir=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >"$root.log" 2>&1 || {
    cat "$root.log" >&2
    rm -f "$root.log"
    echo "FAIL: cmake --install" >&2
    exit 1
}
rm -f "$root.log"

# Exactly these files.
case $rules_dir in
/*) rules_dir=${rules_dir#/} ;;
*) rules_dir=usr/$rules_dir ;;
esac
expected=$(sort <<EOF
usr/bin/tz480k-pc
usr/bin/tz480k
$rules_dir/70-tz480k-meter.rules
usr/share/applications/com.example.tz480k.pc.desktop
usr/share/metainfo/com.example.tz480k.pc.metainfo.xml
usr/share/icons/hicolor/scalable/apps/com.example.tz480k.pc.svg
usr/share/icons/hicolor/16x16/apps/com.example.tz480k.pc.png
usr/share/icons/hicolor/24x24/apps/com.example.tz480k.pc.png
usr/share/icons/hicolor/32x32/apps/com.example.tz480k.pc.png
usr/share/icons/hicolor/48x48/apps/com.example.tz480k.pc.png
usr/share/icons/hicolor/64x64/apps/com.example.tz480k.pc.png
usr/share/icons/hicolor/128x128/apps/com.example.tz480k.pc.png
usr/share/icons/hicolor/256x256/apps/com.example.tz480k.pc.png
usr/share/man/man1/tz480k-pc.1.gz
usr/share/man/man1/tz480k.1.gz
usr/lib/systemd/system/tz480k-publish.service
usr/lib/sysusers.d/tz480k.conf
etc/default/tz480k-publish
EOF
)
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
if [ "$expected" != "$actual" ]; then
    fail "installed files differ from the expected ones (< expected, > installed):"
    printf '%s\n' "$expected" >"$root/.expected"
    printf '%s\n' "$actual" >"$root/.actual"
    diff "$root/.expected" "$root/.actual" | grep '^[<>]' >&2
fi

usr="$root/usr"

# The publish service: the program it starts is installed; its options file may hold a password.
service_program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$usr/lib/systemd/system/tz480k-publish.service")
[ -x "$root$service_program" ] || fail "ExecStart=$service_program is not an installed program"
[ "$(stat -c %a "$root/etc/default/tz480k-publish")" = 600 ] || fail "/etc/default/tz480k-publish is not 0600"
[ -x "$usr/bin/tz480k-pc" ] || fail "usr/bin/tz480k-pc is not executable"

# The menu entry and what it points at.
desktop="$usr/share/applications/$app_id.desktop"
metainfo="$usr/share/metainfo/$app_id.metainfo.xml"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$usr/bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$app_id" ] || fail "Icon=$icon is not the application's icon name $app_id"
[ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"

# PNG icons: width and height from the IHDR chunk (bytes 16 to 23) match the folder name.
for png in "$usr"/share/icons/hicolor/*x*/apps/"$icon".png; do
    [ -f "$png" ] || continue
    size=$(basename "$(dirname "$(dirname "$png")")")
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$dims" = "$size" ] || fail "$png is $dims, not $size"
done

# Man pages are gzip files that unpack to roff.
for page in "$usr"/share/man/man1/*.1.gz; do
    [ -f "$page" ] || continue
    gzip -dc "$page" | head -n1 | grep -q '^\.TH ' || fail "$page is not a compressed man page"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
# Offline: the screenshots and the home page are on the maker's web site.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed layout OK"
