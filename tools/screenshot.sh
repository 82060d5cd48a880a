#!/usr/bin/env bash
# Starts the standalone app under a virtual display, with a JACK dummy server
# so that audio (and with it the physics) runs, and saves a PNG of its window.
#
#   tools/screenshot.sh [OUTPUT.png] [APP]
#
# With REBONDO_SHOT_KEYS set (e.g. "adgk"), those computer keys are held down
# on the virtual display before the picture is taken, so that balls fly.
# With REBONDO_SHOT_SCALE set (0.75 to 2, e.g. "1.5"), the app opens its
# editor at that scale, as if the user had resized it to 800 x 600 times it.
#
# OUTPUT defaults to docs/screenshot.png (docs/screenshot-1.5x.png with
# REBONDO_SHOT_SCALE=1.5); APP to the first standalone build
# found (Release before Debug). Needs Xvfb, jackd, xwd, xwininfo and python3
# (scripts/setup.sh installs them). Everything it starts is stopped on exit;
# the whole run is limited to about a minute.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scale="${REBONDO_SHOT_SCALE:-}"
if [ -n "$scale" ]; then
  [[ "$scale" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "screenshot: REBONDO_SHOT_SCALE must be a number such as 1.5" >&2; exit 2; }
  output="${1:-$root/docs/screenshot-${scale}x.png}"
  screen="2048x1600x24" # room for the largest editor, 1600 x 1200
else
  output="${1:-$root/docs/screenshot.png}"
  screen="1024x768x24"
fi
app="${2:-}"

if [ -z "$app" ]; then
  for candidate in \
      "$root/build-release/Rebondo_artefacts/Release/Standalone/Rebondo" \
      "$root/build/Rebondo_artefacts/Release/Standalone/Rebondo" \
      "$root/build/Rebondo_artefacts/Debug/Standalone/Rebondo"; do
    if [ -x "$candidate" ]; then app="$candidate"; break; fi
  done
fi
[ -n "$app" ] && [ -x "$app" ] || { echo "screenshot: no standalone build found (build the Rebondo_Standalone target)" >&2; exit 1; }

# shellcheck source=tools/headless-app.sh
source "$root/tools/headless-app.sh"
headless_init
headless_start_display 90 "$screen" 90
server="rebondo_shot_$$"
headless_start_jack "$server" 90
headless_write_jack_settings "$work/home"

# The app's own settings file (where the editor's scale is kept).
if [ -n "$scale" ]; then
  mkdir -p "$work/home/Orvanta/Rebondo"
  cat >"$work/home/Orvanta/Rebondo/Rebondo.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="editorScale" val="$scale"/>
</PROPERTIES>
XML
fi

sleep 2

HOME="$work/home" JACK_DEFAULT_SERVER="$server" timeout 60 "$app" >"$work/app.log" 2>&1 &
pids+=($!)

# Wait for the window, then give the editor time to draw a few frames.
headless_wait_window || { echo "screenshot: the app's window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 3

if [ -n "${REBONDO_SHOT_KEYS:-}" ]; then
  timeout 20 /usr/bin/python3 "$root/tools/hold_keys.py" "$REBONDO_SHOT_KEYS"
  sleep 0.5
fi

timeout 20 xwd -root -silent >"$work/screen.xwd"
mkdir -p "$(dirname "$output")"
# shellcheck disable=SC2086
/usr/bin/python3 "$root/tools/xwd_to_png.py" "$work/screen.xwd" "$output" $geometry
echo "screenshot: $output ($geometry)"
