#!/usr/bin/python3
"""Listens to the standalone app's JACK audio outputs while computer keys are
pressed in its window, and checks the preview sound: silence before the
keys, sound after them, and silence again once every ball has gone.

Run by standalone_sound_check.sh with the virtual display, the JACK server
and the app already started:
    jack_audio_probe.py --server NAME --window "X Y W H" --keys adg
Prints the measured levels. Exits 0 when every check passes, 1 when one
fails, 2 when it cannot run.
"""
import argparse
import ctypes
import math
import os
import re
import sys
import threading
import time

try:
    import jack
except ImportError:
    print("jack_audio_probe: the python3-jack-client module is missing", file=sys.stderr)
    sys.exit(2)


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xtest_keys import XTestKeys  # noqa: E402


class Keyboard(XTestKeys):
    """The shared XTest keys, plus moving the pointer onto the window."""

    def __init__(self):
        super().__init__("jack_audio_probe")
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

    def point_at(self, x, y):
        # Without a window manager the keyboard follows the pointer.
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def key(self, char, down):
        self.send(self.code(char), down)


def decibels(value):
    return "-inf" if value <= 0.0 else "%.1f" % (20.0 * math.log10(value))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--window", required=True, help="X Y W H of the app's window")
    parser.add_argument("--keys", default="adg")
    parser.add_argument("--port-timeout", type=float, default=30.0)
    parser.add_argument("--quiet-timeout", type=float, default=60.0,
                        help="longest wait for the silence after the balls")
    args = parser.parse_args()
    x, y, w, h = (int(v) for v in args.window.split())

    try:
        client = jack.Client("rebondo-audio-probe", servername=args.server, no_start_server=True)
    except jack.JackError as error:
        print(f"jack_audio_probe: cannot reach JACK server '{args.server}': {error}", file=sys.stderr)
        return 2

    inputs = [client.inports.register("in_1"), client.inports.register("in_2")]
    lock = threading.Lock()
    periods = []  # (peak, sum of squares, samples) per JACK period, both channels

    @client.set_process_callback
    def process(frames):
        peak, squares = 0.0, 0.0
        for port in inputs:
            samples = memoryview(port.get_buffer()).cast("f")
            peak = max(peak, max(samples), -min(samples))
            squares += sum(s * s for s in samples)
        with lock:
            periods.append((peak, squares, 2 * frames))

    def measure(seconds):
        with lock:
            first = len(periods)
        time.sleep(seconds)
        with lock:
            chunk = periods[first:]
        peak = max((p for p, _, _ in chunk), default=0.0)
        samples = sum(n for _, _, n in chunk)
        rms = math.sqrt(sum(q for _, q, _ in chunk) / samples) if samples else 0.0
        return peak, rms, len(chunk)

    failures = []
    with client:
        # The app's audio outputs: a JACK client named after it.
        deadline = time.time() + args.port_timeout
        outputs = []
        while time.time() < deadline:
            outputs = [p for p in client.get_ports(is_audio=True, is_output=True)
                       if re.match(r"^Rebondo[^:]*:", p.name)]
            if len(outputs) >= 2:
                break
            time.sleep(0.2)
        if len(outputs) < 2:
            names = [p.name for p in client.get_ports(is_audio=True)]
            print(f"jack_audio_probe: the app's audio outputs did not appear (ports: {names})", file=sys.stderr)
            return 2
        outputs.sort(key=lambda p: p.name)
        for source, sink in zip(outputs[:2], inputs):
            client.connect(source, sink)
        print(f"jack_audio_probe: listening to {outputs[0].name} and {outputs[1].name}")

        peak, rms, count = measure(1.5)
        print(f"jack_audio_probe: before the keys: peak {decibels(peak)} dBFS over {count} periods")
        if count < 10:
            failures.append("the JACK process callback hardly ran (%d periods in 1.5 s)" % count)
        if peak != 0.0:
            failures.append("sound before any key was pressed (peak %s dBFS)" % decibels(peak))

        keyboard = Keyboard()
        keyboard.point_at(x + w // 2, y + h // 2)
        time.sleep(0.3)
        with lock:
            first = len(periods)
        for key in args.keys:
            keyboard.key(key, True)
            time.sleep(0.05)
        time.sleep(1.0)
        for key in args.keys:
            keyboard.key(key, False)
        time.sleep(2.0)
        with lock:
            chunk = periods[first:]
        peak = max((p for p, _, _ in chunk), default=0.0)
        samples = sum(n for _, _, n in chunk)
        rms = math.sqrt(sum(q for _, q, _ in chunk) / samples) if samples else 0.0
        print(f"jack_audio_probe: the 3 s after pressing '{args.keys}': peak {decibels(peak)} dBFS, "
              f"RMS {decibels(rms)} dBFS")
        if peak < 1e-3:
            failures.append("no sound after the key presses (peak %s dBFS)" % decibels(peak))
        if peak > 1.0:
            failures.append("the sound clipped (peak %s dBFS)" % decibels(peak))

        # Once the balls have gone the outputs fall silent again.
        deadline = time.time() + args.quiet_timeout
        quiet = False
        while time.time() < deadline and not quiet:
            quiet_peak, _, count = measure(1.0)
            quiet = count > 0 and quiet_peak == 0.0
        keyboard.close()
        print("jack_audio_probe: silent again: %s" % ("yes" if quiet else "no"))
        if not quiet:
            failures.append("still sounding %.0f s after the keys were released" % args.quiet_timeout)

    for failure in failures:
        print(f"jack_audio_probe: FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
