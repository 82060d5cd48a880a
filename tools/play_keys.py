#!/usr/bin/env python3
"""Plays keys on the X display in $DISPLAY through the XTest extension: each
key is pressed and released in turn, at a steady rate, for a while, so that
balls keep launching from the computer keyboard.

Usage: play_keys.py KEYS PRESSES_PER_SECOND SECONDS   e.g. play_keys.py awsedftgyhujk 20 25
"""
import sys
import time

from xtest_keys import XTestKeys


def main():
    if len(sys.argv) != 4 or not sys.argv[1]:
        raise SystemExit("usage: play_keys.py KEYS PRESSES_PER_SECOND SECONDS")
    keys_text, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    if rate <= 0 or seconds <= 0:
        raise SystemExit("play_keys: rate and duration must be positive")
    keys = XTestKeys("play_keys")
    codes = [keys.code(key) for key in keys_text]

    period = 1.0 / rate
    start = time.monotonic()
    presses = 0
    while time.monotonic() - start < seconds:
        code = codes[presses % len(codes)]
        keys.send(code, True)
        time.sleep(period / 2)
        keys.send(code, False)
        presses += 1
        # Keep the rate steady whatever the sleeps cost.
        time.sleep(max(0.0, start + presses * period - time.monotonic()))
    keys.close()


if __name__ == "__main__":
    main()
