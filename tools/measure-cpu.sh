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
# at the end, to see what was measured.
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
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for pid in "${pids[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done

timeout "$limit" Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)

server="rebondo_cpu_$$"
export JACK_NO_AUDIO_RESERVATION=1
timeout "$limit" jackd -n "$server" --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)

mkdir -p "$work/home/.config"
cat >"$work/home/.config/Rebondo.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000.0"
                 audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

sleep 2

export DISPLAY=":$display"
HOME="$work/home" JACK_DEFAULT_SERVER="$server" timeout "$limit" "$app" >"$work/app.log" 2>&1 &
pids+=($!)
launcher=$!

geometry=""
for _ in $(seq 1 60); do
  # The main window named Rebondo: "WxH+x+y  +absX+absY" (smaller ones are icons).
  while IFS= read -r line; do
    if [[ "$line" =~ ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+\ +\+([0-9]+)\+([0-9]+) ]]; then
      w="${BASH_REMATCH[1]}"; h="${BASH_REMATCH[2]}"; x="${BASH_REMATCH[3]}"; y="${BASH_REMATCH[4]}"
      if [ "$w" -ge 600 ] && [ "$h" -ge 400 ]; then geometry="$x $y $w $h"; break; fi
    fi
  done < <(xwininfo -root -tree 2>/dev/null | grep '"Rebondo": (' || true)
  [ -z "$geometry" ] || break
  sleep 0.5
done
[ -n "$geometry" ] || { echo "measure-cpu: the app's window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }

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

awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" -v mode="$mode" -v app="$app" 'BEGIN {
  wall = e - s; cpu = t / hz
  printf "measure-cpu: %s, %s\n", mode, app
  printf "  %.1f s of CPU time over %.1f s: %.1f%% of one core\n", cpu, wall, 100 * cpu / wall
}'
