# shellcheck shell=bash
# Shared by the scripts that run the standalone app headless (sourced, not
# run): a virtual X display (Xvfb), a private JACK server on the dummy driver,
# a temporary home whose settings select JACK, and the wait for the app's
# window. Everything started goes into `pids` and is stopped on exit.
#
#   headless_init [TEMPLATE]             work folder in $work, stop-on-exit trap
#   headless_start_display FIRST SCREEN LIMIT
#   headless_start_jack SERVER LIMIT
#   headless_write_jack_settings HOME
#   headless_wait_window                 sets $geometry to "x y w h"
#
# With headless_show_logs=1, a failing run prints the end of the logs.

headless_show_logs=0

# Stops what was started, newest first: the app, then JACK, then the display.
headless_cleanup() {
  local status=$?
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ "$headless_show_logs" = 1 ]; then
    for log in app jackd xvfb; do
      [ -s "$work/$log.log" ] && { echo "--- $log output ---"; tail -n 30 "$work/$log.log"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}

# shellcheck disable=SC2120 # the template is optional
headless_init() {
  if [ $# -ge 1 ]; then work=$(mktemp -d "$1"); else work=$(mktemp -d); fi
  pids=()
  trap headless_cleanup EXIT
  trap 'exit 130' INT TERM
}

# Xvfb on the first display number from FIRST that nobody uses; exports DISPLAY.
headless_start_display() {
  display=$1
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  timeout "$3" Xvfb ":$display" -screen 0 "$2" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$display"
}

# A JACK server of our own name, so that other servers on the machine are left alone.
headless_start_jack() {
  export JACK_NO_AUDIO_RESERVATION=1
  timeout "$2" jackd -n "$1" --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  pids+=($!)
}

# The standalone wrapper's settings in HOME, choosing JACK, so that the app
# never touches the real user's settings or presets.
headless_write_jack_settings() {
  mkdir -p "$1/.config"
  cat >"$1/.config/Rebondo.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000.0"
                 audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML
}

# Waits up to 30 s for the main window named Rebondo; fails if it never shows.
headless_wait_window() {
  local line w h x y
  geometry=""
  for _ in $(seq 60); do
    # "WxH+x+y  +absX+absY" (smaller windows of that name are icons).
    while IFS= read -r line; do
      if [[ "$line" =~ ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+\ +\+([0-9]+)\+([0-9]+) ]]; then
        w="${BASH_REMATCH[1]}"; h="${BASH_REMATCH[2]}"; x="${BASH_REMATCH[3]}"; y="${BASH_REMATCH[4]}"
        if [ "$w" -ge 600 ] && [ "$h" -ge 400 ]; then geometry="$x $y $w $h"; break; fi
      fi
    done < <(xwininfo -root -tree 2>/dev/null | grep '"Rebondo": (' || true)
    [ -z "$geometry" ] || return 0
    sleep 0.5
  done
  return 1
}
