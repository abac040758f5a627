#!/usr/bin/env python3
"""What the checks do with the windows on $DISPLAY. close asks the window
titled TITLE to close as a window manager's close button does (a
WM_DELETE_WINDOW message of the WM_PROTOCOLS kind).

    python3 window_checks.py wait TITLE [SECONDS]   waits until the window exists
    python3 window_checks.py close TITLE [SECONDS]  waits for it, then asks it to close until it went
    python3 window_checks.py gone TITLE [SECONDS]   waits until no such window exists
    python3 window_checks.py cover TITLE [SECONDS]  opens a window of its own titled "Cover", says
                                                   "covered" once it lies over TITLE's, and keeps it
                                                   open until ended
    python3 window_checks.py above TITLE [SECONDS]  waits until the window is stacked above "Cover"

Exits with 0 when that happened within SECONDS (default 20), else with 1.
Only libX11 through ctypes, so the checks need no X tools."""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class TextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("encoding", Atom), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWMName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(TextProperty)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCreateSimpleWindow.restype = Window
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XStoreName.argtypes = [ctypes.c_void_p, Window, ctypes.c_char_p]
x11.XMapRaised.argtypes = [ctypes.c_void_p, Window]
# A window that goes while it is looked at answers BadWindow: not a reason to stop.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
x11.XSetErrorHandler(ERROR_HANDLER)


def find(display, window, title):
    # The name as the window set it, whatever its encoding (JUCE's is UTF-8).
    name = TextProperty()
    if x11.XGetWMName(display, window, ctypes.byref(name)) and name.value:
        found = ctypes.string_at(name.value, name.nitems).decode("utf-8", "replace") == title
        x11.XFree(name.value)
        if found:
            return window
    root, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return None
    try:
        for i in range(count.value):
            match = find(display, children[i], title)
            if match is not None:
                return match
    finally:
        if children:
            x11.XFree(children)
    return None


def send(display, root, window, message, data, root_bound=False):
    """A client message about window: to the window itself, or to the window manager through the root."""
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, message, 0)
    event.client.format = 32
    for i, value in enumerate(data):
        event.client.data[i] = value
    substructure_masks = (1 << 19) | (1 << 20)  # SubstructureNotifyMask, SubstructureRedirectMask
    x11.XSendEvent(display, root if root_bound else window, 0, substructure_masks if root_bound else 0,
                   ctypes.byref(event))
    x11.XFlush(display)


def top_level_order(display, root):
    """The root's children, bottom first: the window manager's frames in stacking order."""
    parent = Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(Window()), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return []
    order = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    return order


def stacked_above(display, root, title, other):
    """Whether the frame holding the window titled title lies above the one holding other."""
    order = top_level_order(display, root)
    frames = {name: next((i for i, frame in enumerate(order) if find(display, frame, name) is not None), None)
              for name in (title, other)}
    return None not in frames.values() and frames[title] > frames[other]


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("wait", "close", "gone", "cover", "above"):
        print(__doc__, file=sys.stderr)
        return 2
    action, title = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) == 4 else 20.0)
    display = x11.XOpenDisplay(None)
    if not display:
        print("window_checks: no X display", file=sys.stderr)
        return 1
    root = x11.XDefaultRootWindow(display)
    while time.monotonic() < deadline:
        x11.XSync(display, 0)
        window = find(display, root, title)
        if action == "gone" and window is None:
            return 0
        if action == "wait" and window is not None:
            return 0
        if action == "above" and stacked_above(display, root, title, "Cover"):
            return 0
        if action == "cover" and window is not None:
            cover = x11.XCreateSimpleWindow(display, root, 0, 0, 1280, 1024, 0, 0, 0)
            x11.XStoreName(display, cover, b"Cover")
            x11.XMapRaised(display, cover)
            # The window manager may keep a new window below the focused one, and
            # reparents it into a frame a moment later: the cover asks to be
            # activated, as a pager would, until it has stayed on top a while.
            on_top = 0
            while on_top < 5:
                x11.XSync(display, 0)
                time.sleep(0.05)
                if stacked_above(display, root, "Cover", title):
                    on_top += 1
                    continue
                on_top = 0
                send(display, root, cover, b"_NET_ACTIVE_WINDOW", [2, 0, 0, 0, 0], root_bound=True)
            print("covered", flush=True)
            while True:
                time.sleep(60)
        if action == "close" and window is not None:
            # A request that comes before the program reads its window's events
            # may go unanswered, so it is asked again until the window went.
            send(display, root, window, b"WM_PROTOCOLS", [x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)])
            asked = time.monotonic()
            while time.monotonic() < min(asked + 1.0, deadline):
                x11.XSync(display, 0)
                if find(display, root, title) is None:
                    return 0
                time.sleep(0.05)
            continue
        time.sleep(0.05)
    print({"gone": f"window_checks: the window '{title}' stayed",
           "above": f"window_checks: the window '{title}' stayed below 'Cover'"}.get(
        action, f"window_checks: no window '{title}' to {action}"), file=sys.stderr)
    return 1


sys.exit(main())
