#!/usr/bin/env bash
# Checks the built Debian package: unpacks it into a scratch folder
# (dpkg-deb -x), checks its layout, control fields and files, runs the
# unpacked rebondo-render, loads the unpacked LV2 bundle in jalv under a dummy
# JACK server (lv2_host_check.sh) and runs lintian on it.
#
# Usage: package_check.sh PATH/TO/rebondo_VERSION_ARCH.deb VERSION [BUILT_FILE...]
#   BUILT_FILEs: the build's binaries; one newer than the package is reported.
# `cmake --build build --target package` builds the package. Exit status:
# 0 passed, 1 failed, 77 skipped because the package has not been built.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
deb=${1:?usage: package_check.sh PACKAGE.deb VERSION}
version=${2:?usage: package_check.sh PACKAGE.deb VERSION}

say() { echo "package_check: $*"; }
failures=0
fail() { say "FAIL: $*"; failures=$((failures + 1)); }

if [ ! -f "$deb" ]; then
    say "SKIPPED: no package at $deb (run 'cmake --build build --target package' first)"
    exit 77
fi
for tool in dpkg-deb readelf gzip desktop-file-validate lintian /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || { say "missing tool '$tool' (scripts/setup.sh installs it)"; exit 1; }
done
say "package: $deb ($(stat -c %s "$deb") bytes, built $(date -r "$deb" '+%F %T'))"
for built in "${@:3}"; do
    if [ "$built" -nt "$deb" ]; then
        say "NOTE: $built is newer than the package; this checks the older package (rebuild it with --target package)"
    fi
done

work=$(mktemp -d /tmp/rebondo-package-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"

# Control fields: the project's version, and dependencies found from the
# binaries (dpkg-shlibdeps), which always include the C library.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rebondo ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
grep -q 'libc6 (>=' <<<"$(field Depends)" || fail "Depends has no versioned libc6: '$(field Depends)'"

# Layout: every file where the system looks for it, with Debian's modes.
expect() { # MODE PATH...
    local mode=$1; shift
    for path in "$@"; do
        if [ ! -f "$root/$path" ]; then
            fail "missing /$path"
        elif [ "$(stat -c %a "$root/$path")" != "$mode" ]; then
            fail "/$path has mode $(stat -c %a "$root/$path"), expected $mode"
        fi
    done
}
expect 755 usr/bin/rebondo usr/bin/rebondo-render
expect 644 usr/lib/lv2/Rebondo.lv2/manifest.ttl usr/lib/lv2/Rebondo.lv2/dsp.ttl \
           usr/lib/lv2/Rebondo.lv2/libRebondo.so \
           usr/lib/vst3/Rebondo.vst3/Contents/x86_64-linux/Rebondo.so \
           usr/share/applications/rebondo.desktop \
           usr/share/icons/hicolor/scalable/apps/rebondo.svg \
           usr/share/icons/hicolor/256x256/apps/rebondo.png \
           usr/share/man/man1/rebondo.1.gz usr/share/man/man1/rebondo-render.1.gz \
           usr/share/doc/rebondo/copyright usr/share/doc/rebondo/changelog.gz
bad_dirs=$(find "$root" -type d ! -perm 755 -printf '/%P\n')
[ -z "$bad_dirs" ] || fail "folders not 755: $bad_dirs"

# Binaries are stripped (a Debug build's symbols would make them six times larger).
for binary in usr/bin/rebondo usr/bin/rebondo-render usr/lib/lv2/Rebondo.lv2/libRebondo.so \
              usr/lib/vst3/Rebondo.vst3/Contents/x86_64-linux/Rebondo.so; do
    [ -f "$root/$binary" ] || continue
    if readelf -S -W "$root/$binary" | grep -qE '\.(symtab|debug_info)\b'; then
        fail "/$binary is not stripped"
    fi
done

# The menu entry starts the packaged app and shows the packaged icon.
desktop="$root/usr/share/applications/rebondo.desktop"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    [ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not in /usr/bin"
    [ -f "$root/usr/share/icons/hicolor/256x256/apps/$icon_name.png" ] || fail "Icon=$icon_name has no 256x256 PNG"
fi
png="$root/usr/share/icons/hicolor/256x256/apps/rebondo.png"
if [ -f "$png" ]; then
    size=$(/usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
    [ "$size" = 256x256 ] || fail "the PNG icon is $size"
fi

# Manual pages and changelog: gzip files with the right content.
for page in rebondo rebondo-render; do
    gz="$root/usr/share/man/man1/$page.1.gz"
    [ -f "$gz" ] || continue
    gzip -t "$gz" && zcat "$gz" | grep -qi "^\.TH $page 1 " || fail "/usr/share/man/man1/$page.1.gz is not the manual page of $page"
done
changelog="$root/usr/share/doc/rebondo/changelog.gz"
if [ -f "$changelog" ]; then
    head_line=$(zcat "$changelog" | head -n 1)
    [ "$head_line" = "rebondo ($version) unstable; urgency=medium" ] \
        || fail "packaging/changelog's first entry is '$head_line'; add one for $version"
fi

# The unpacked renderer runs (its libraries are found without the build tree).
if [ -x "$root/usr/bin/rebondo-render" ]; then
    out=$(HOME="$work/home" "$root/usr/bin/rebondo-render" --version 2>&1) || fail "rebondo-render --version exited with $?"
    grep -qx "rebondo-render $version" <<<"$out" || fail "rebondo-render --version said: $out"
    say "unpacked rebondo-render --version: $(grep rebondo-render <<<"$out")"
fi

# The unpacked LV2 bundle in a real host.
if [ -f "$root/usr/lib/lv2/Rebondo.lv2/manifest.ttl" ]; then
    bash "$here/lv2_host_check.sh" "$root/usr/lib/lv2" || fail "the unpacked LV2 bundle failed in jalv"
fi

# lintian: errors fail the check, the rest is shown.
lintian_out=$(lintian --no-cfg "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$lintian_out" ]; then
    say "lintian says:"
    grep -E '^[EWIPX]:' <<<"$lintian_out" | sed 's/^/  /'
fi
grep -q '^E:' <<<"$lintian_out" && fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
    say "FAILED ($failures)"
    exit 1
fi
say "PASSED"
