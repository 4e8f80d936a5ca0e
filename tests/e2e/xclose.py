"""Asks a window to close, as a window manager's close button does: a
WM_DELETE_WINDOW client message. The sessions run no window manager, and
xdotool's windowclose destroys the window instead of asking its program.

Speaks the X protocol itself over the display's local socket (the test
server needs no authorisation), so that only the Python standard library is
needed.
"""

import socket
import struct


class XError(AssertionError):
    pass


def _connect(display):
    number = display.lstrip(":").split(".")[0]
    path = f"/tmp/.X11-unix/X{number}"
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(10)
    try:
        sock.connect(path)
    except OSError:
        sock.connect("\0" + path)  # Linux's abstract socket of the same name
    return sock


def _read(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise XError("the X server closed the connection")
        data += chunk
    return data


def _reply(sock):
    """The next reply; an error reply raises. Events are skipped."""
    while True:
        head = _read(sock, 32)
        if head[0] == 0:
            raise XError(f"X error {head[1]} (request {head[10]})")
        if head[0] == 1:
            extra = struct.unpack("<I", head[4:8])[0]
            return head + _read(sock, 4 * extra)


def _intern(sock, name):
    raw = name.encode()
    pad = (-len(raw)) % 4
    sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(raw) + pad) // 4, len(raw)) + raw + b"\0" * pad)
    return struct.unpack("<I", _reply(sock)[8:12])[0]


def request_close(display, wid):
    """Sends window wid on display (":N") the request to close."""
    with _connect(display) as sock:
        # Little-endian, protocol 11.0, no authorisation.
        sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = _read(sock, 8)
        rest = _read(sock, 4 * struct.unpack("<H", head[6:8])[0])
        if head[0] != 1:
            raise XError("the X server refused the connection: " + rest[:head[1]].decode(errors="replace"))
        protocols = _intern(sock, "WM_PROTOCOLS")
        delete = _intern(sock, "WM_DELETE_WINDOW")
        # ClientMessage, format 32: WM_DELETE_WINDOW at CurrentTime.
        event = struct.pack("<BBHII5I", 33, 32, 0, wid, protocols, delete, 0, 0, 0, 0)
        sock.sendall(struct.pack("<BBHII", 25, 0, 11, wid, 0) + event)
        # A round trip: the server has handled the request when it answers.
        sock.sendall(struct.pack("<BxH", 43, 1))
        _reply(sock)
