"""Key presses on the X display in $DISPLAY through the XTest extension
(libX11 and libXtst via ctypes, no other module needed); shared by
hold_keys.py and play_keys.py."""
import ctypes


class XTestKeys:
    """An open display; `name` prefixes the error messages."""

    def __init__(self, name):
        self.name = name
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("%s: cannot open the display" % name)

    def code(self, key):
        """The key code of a character key; exits if the keyboard has none."""
        code = self.x11.XKeysymToKeycode(self.display, ord(key))
        if code == 0:
            raise SystemExit("%s: no key for %r" % (self.name, key))
        return code

    def send(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)
