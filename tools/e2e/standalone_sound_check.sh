#!/usr/bin/env bash
# Runs the built standalone app on a virtual X display (Xvfb) with a private
# JACK server on the dummy driver, presses computer keys in its window and
# listens to its JACK audio outputs (jack_audio_probe.py): silence before the
# keys, the preview sound after them, silence again once the balls are gone.
#
# Usage: standalone_sound_check.sh [PATH/TO/Rebondo]
#   default: the standalone app of build/ in this checkout.
# Exit status: 0 passed, 1 failed, 77 skipped because the app has not been
# built. It uses a temporary home folder, so the user's settings are untouched.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

say() { echo "standalone_sound_check: $*"; }
die() { say "$*" >&2; exit 1; }

app="${1:-}"
if [ -z "$app" ]; then
    for config in Debug Release RelWithDebInfo MinSizeRel; do
        if [ -x "$repo/build/Rebondo_artefacts/$config/Standalone/Rebondo" ]; then
            app="$repo/build/Rebondo_artefacts/$config/Standalone/Rebondo"
            break
        fi
    done
fi
if [ -z "$app" ] || [ ! -x "$app" ]; then
    say "SKIPPED: no built standalone app (build the Rebondo_Standalone target first)"
    exit 77
fi

for tool in Xvfb jackd xwininfo timeout /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || die "missing tool '$tool' (scripts/setup.sh installs it)"
done
/usr/bin/python3 -c "import jack" 2>/dev/null || die "missing python3-jack-client for /usr/bin/python3 (scripts/setup.sh installs it)"

# shellcheck source=tools/headless-app.sh
source "$repo/tools/headless-app.sh"
headless_init /tmp/rebondo-sound-check.XXXXXX
headless_show_logs=1

headless_start_display 120 1280x1024x24 300

server="rebondo-sound-$$"
export JACK_DEFAULT_SERVER="$server"
headless_start_jack "$server" 300
ready=0
for _ in $(seq 100); do
    if /usr/bin/python3 -c "import jack,sys; jack.Client('rebondo-wait', servername=sys.argv[1], no_start_server=True).close()" "$server" >/dev/null 2>&1; then
        ready=1
        break
    fi
    sleep 0.1
done
[ "$ready" -eq 1 ] || die "jackd did not come up within 10 s"

# A fresh home whose wrapper settings choose JACK; Rebondo's own settings
# file is missing, so the preview sound is on as on a first start.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
headless_write_jack_settings "$HOME"

for _ in $(seq 50); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done

say "starting $app"
timeout 240 "$app" >"$work/app.log" 2>&1 &
pids+=($!)

headless_wait_window || die "the app's window did not appear"
say "window at $geometry"

status=0
timeout 150 /usr/bin/python3 "$here/jack_audio_probe.py" --server "$server" --window "$geometry" --keys adg || status=$?

if grep -q "JUCE Assertion failure" "$work/app.log"; then
    say "a JUCE assertion fired in the app: $(grep -m1 "JUCE Assertion failure" "$work/app.log")"
    status=1
fi

case "$status" in
    0)   say "PASSED" ;;
    124) say "FAILED: the probe ran out of time"; exit 1 ;;
    *)   say "FAILED (probe status $status)"; exit 1 ;;
esac
