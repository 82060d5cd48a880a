#!/usr/bin/env python3
"""Plays keys on the X display in $DISPLAY through the XTest extension: each
key is pressed and released in turn, at a steady rate, for a while, so that
balls keep launching from the computer keyboard.

Usage: play_keys.py KEYS PRESSES_PER_SECOND SECONDS   e.g. play_keys.py awsedftgyhujk 20 25
"""
import ctypes
import sys
import time


def main():
    if len(sys.argv) != 4 or not sys.argv[1]:
        raise SystemExit("usage: play_keys.py KEYS PRESSES_PER_SECOND SECONDS")
    keys, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    if rate <= 0 or seconds <= 0:
        raise SystemExit("play_keys: rate and duration must be positive")
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        raise SystemExit("play_keys: cannot open the display")
    codes = []
    for key in keys:
        code = x11.XKeysymToKeycode(display, ord(key))
        if code == 0:
            raise SystemExit("play_keys: no key for %r" % key)
        codes.append(code)

    period = 1.0 / rate
    start = time.monotonic()
    presses = 0
    while time.monotonic() - start < seconds:
        code = codes[presses % len(codes)]
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x11.XFlush(display)
        time.sleep(period / 2)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)
        presses += 1
        # Keep the rate steady whatever the sleeps cost.
        time.sleep(max(0.0, start + presses * period - time.monotonic()))
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
