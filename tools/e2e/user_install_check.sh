#!/usr/bin/env bash
# Checks that a plain `cmake --install BUILD_DIR` still does what the README
# promises to users who build Rebondo themselves: it copies the LV2 and VST3
# bundles below the plug-in home (~/.lv2 and ~/.vst3) and nothing else; the
# package's files (/usr/bin, menu entry, ...) stay out of it.
# The install goes into a scratch DESTDIR, so no real folder is touched.
#
# Usage: user_install_check.sh BUILD_DIR PLUGIN_HOME
# Exit status: 0 passed, 1 failed, 77 skipped because the bundles are not built.
set -euo pipefail

build=${1:?usage: user_install_check.sh BUILD_DIR PLUGIN_HOME}
home=${2:?usage: user_install_check.sh BUILD_DIR PLUGIN_HOME}

say() { echo "user_install_check: $*"; }

if ! ls "$build"/Rebondo_artefacts/*/LV2/Rebondo.lv2/manifest.ttl >/dev/null 2>&1 \
   || ! ls "$build"/Rebondo_artefacts/*/VST3/Rebondo.vst3/Contents/x86_64-linux/Rebondo.so >/dev/null 2>&1; then
    say "SKIPPED: the plug-in bundles are not built (run 'cmake --build $build')"
    exit 77
fi

work=$(mktemp -d /tmp/rebondo-user-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/dest" cmake --install "$build" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"; say "FAILED: cmake --install failed"; exit 1; }

expected=$(printf '%s\n' \
    "$home/.lv2/Rebondo.lv2/dsp.ttl" \
    "$home/.lv2/Rebondo.lv2/libRebondo.so" \
    "$home/.lv2/Rebondo.lv2/manifest.ttl" \
    "$home/.lv2/Rebondo.lv2/ui.ttl" \
    "$home/.vst3/Rebondo.vst3/Contents/x86_64-linux/Rebondo.so" | sed 's|//*|/|g' | sort)
actual=$(cd "$work/dest" && find . -type f | sed 's|^\.||' | sort)

if [ "$actual" != "$expected" ]; then
    say "FAILED: cmake --install installed"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /' || true
    exit 1
fi
say "PASSED: the bundles, and nothing else, went to $home/.lv2 and $home/.vst3"
