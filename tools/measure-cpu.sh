#!/usr/bin/env bash
# Measures the CPU share of the real standalone app: it runs the app on a
# virtual display (Xvfb) with a private JACK server on the dummy driver, so
# that the audio callback, the physics and the editor's timer all run, waits
# for the window, then reads the app's CPU time from /proc/<pid>/stat over a
# measuring window and prints it as a share of one core.
#
#   tools/measure-cpu.sh [idle|balls] [SECONDS] [APP]
#
# idle (default): editor open, nothing played, no ball in flight.
# balls: the computer keyboard launches balls all along (tools/play_keys.py,
#        REBONDO_MEASURE_RATE presses a second, 24 by default, which keeps
#        about 64 balls in the air with the Default preset).
# SECONDS defaults to 20; APP to the first Release standalone build found.
# With REBONDO_MEASURE_SHOT=FILE.png it also saves a picture of the window
# at the end, to see what was measured. REBONDO_MEASURE_SOUND=off turns the
# preview sound off (it is on by default, as in the app), to compare with
# builds that had no sound.
# Needs Xvfb, jackd, xwininfo and python3 (scripts/setup.sh installs them).
# Everything it starts is stopped on exit.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-idle}"
seconds="${2:-20}"
app="${3:-}"
rate="${REBONDO_MEASURE_RATE:-24}"

case "$mode" in idle|balls) ;; *) echo "usage: measure-cpu.sh [idle|balls] [SECONDS] [APP]" >&2; exit 2 ;; esac
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || { echo "measure-cpu: SECONDS must be a positive whole number" >&2; exit 2; }

if [ -z "$app" ]; then
  for candidate in \
      "$root/build-release/Rebondo_artefacts/Release/Standalone/Rebondo" \
      "$root/build/Rebondo_artefacts/Release/Standalone/Rebondo"; do
    if [ -x "$candidate" ]; then app="$candidate"; break; fi
  done
fi
[ -n "$app" ] && [ -x "$app" ] || { echo "measure-cpu: no Release standalone build found (build Rebondo_Standalone in build-release/)" >&2; exit 1; }

limit=$((seconds + 60))
# shellcheck source=tools/headless-app.sh
source "$root/tools/headless-app.sh"
headless_init
headless_start_display 90 1024x768x24 "$limit"
server="rebondo_cpu_$$"
headless_start_jack "$server" "$limit"
headless_write_jack_settings "$work/home"
case "${REBONDO_MEASURE_SOUND:-on}" in
  on) ;;
  off) # the app's own settings (JUCE's standalone keeps the audio setup apart)
       mkdir -p "$work/home/Orvanta/Rebondo"
       printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' '  <VALUE name="previewSound" val="0"/>' '</PROPERTIES>' \
         >"$work/home/Orvanta/Rebondo/Rebondo.settings" ;;
  *) echo "measure-cpu: REBONDO_MEASURE_SOUND must be on or off" >&2; exit 2 ;;
esac

sleep 2

HOME="$work/home" JACK_DEFAULT_SERVER="$server" timeout "$limit" "$app" >"$work/app.log" 2>&1 &
pids+=($!)
launcher=$!

headless_wait_window || { echo "measure-cpu: the app's window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }

# The app runs under timeout: measure the app itself.
pid="$(pgrep -P "$launcher" -x Rebondo || true)"
[ -n "$pid" ] || pid="$launcher"
sleep 3 # start-up work (presets, fonts) settles

if [ "$mode" = balls ]; then
  timeout "$limit" /usr/bin/python3 "$root/tools/play_keys.py" awsedftgyhujk "$rate" $((seconds + 10)) &
  pids+=($!)
  sleep 5 # the field fills up
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz="$(getconf CLK_TCK)"
before="$(ticks)"; start="$(date +%s.%N)"
sleep "$seconds"
after="$(ticks)"; end="$(date +%s.%N)"

if [ -n "${REBONDO_MEASURE_SHOT:-}" ]; then
  timeout 20 xwd -root -silent >"$work/screen.xwd"
  # shellcheck disable=SC2086
  /usr/bin/python3 "$root/tools/xwd_to_png.py" "$work/screen.xwd" "$REBONDO_MEASURE_SHOT" $geometry
fi

awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" -v mode="$mode" -v sound="${REBONDO_MEASURE_SOUND:-on}" -v app="$app" 'BEGIN {
  wall = e - s; cpu = t / hz
  printf "measure-cpu: %s, sound %s, %s\n", mode, sound, app
  printf "  %.1f s of CPU time over %.1f s: %.1f%% of one core\n", cpu, wall, 100 * cpu / wall
}'
