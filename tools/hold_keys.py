#!/usr/bin/env python3
"""Presses keys on the X display in $DISPLAY and leaves them held, through the
XTest extension (libX11 and libXtst via ctypes, no other module needed).

Usage: hold_keys.py KEYS   e.g. hold_keys.py adgk
"""
import sys
import time

from xtest_keys import XTestKeys


def main():
    if len(sys.argv) != 2 or not sys.argv[1]:
        raise SystemExit("usage: hold_keys.py KEYS")
    keys = XTestKeys("hold_keys")
    for key in sys.argv[1]:
        keys.send(keys.code(key), True)
        time.sleep(0.25)
    keys.close()


if __name__ == "__main__":
    main()
