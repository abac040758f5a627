"""Faults set through POST /_standin/faults: which requests they hit and what they do to a reply."""

import json
import threading

from replies import Reply

CAPTIVE_PORTAL_PAGE = (
    "<!DOCTYPE html><html><head><title>Sign in to the network</title></head>"
    "<body><h1>Welcome</h1><p>Accept the terms to reach the internet.</p></body></html>"
)

# Every kind with the parameters it takes and their defaults.
KINDS = {
    "drop": {"after": 0},
    "flip": {"offsets": [0]},
    "ignore_range": {},
    "trickle": {"bytes": 1, "interval": 0.5, "delay": 0.0},
    "status": {"status": 500, "body": "", "content_type": None, "headers": {}},
    "captive_portal": {},
    "malformed_json": {},
    "mistyped_json": {},
    "huge_length": {"length": 1 << 62},
    "endless": {},
    "lower_case_headers": {},
    "redirect": {"location": "file:///etc/passwd", "status": 302},
    "redirect_loop": {},
}

# The kinds that shape the bytes of a body as it goes out.
SHAPING = {"drop", "flip", "trickle"}


class FaultError(ValueError):
    pass


class Fault:
    def __init__(self, spec):
        if not isinstance(spec, dict):
            raise FaultError("a fault is a JSON object")
        self.kind = spec.get("kind")
        if self.kind not in KINDS:
            raise FaultError("unknown fault kind: %r" % (self.kind,))
        self.service = spec.get("service")
        self.method = spec.get("method")
        self.path = spec.get("path")
        self.count = spec.get("count")
        if self.count is not None and (not isinstance(self.count, int) or self.count < 1):
            raise FaultError("count must be a positive whole number")
        self.params = dict(KINDS[self.kind])
        for name, value in spec.items():
            if name in self.params:
                self.params[name] = checked(self.kind, name, value, self.params[name])
            elif name not in ("kind", "service", "method", "path", "count"):
                raise FaultError("fault %s takes no %r" % (self.kind, name))

    def matches(self, service, method, path):
        if self.service is not None and self.service != service:
            return False
        if self.method is not None and self.method.upper() != method:
            return False
        if self.path is None:
            return True
        if self.path.endswith("*"):
            return path.startswith(self.path[:-1])
        return path == self.path

    def describe(self):
        described = {"kind": self.kind, "service": self.service, "method": self.method,
                     "path": self.path, "count": self.count}
        described.update(self.params)
        return described


def checked(kind, name, value, default):
    """The value of a parameter when it is of its default's kind (a number for a number, a text or null
    where the default is null)."""
    expected = (int, float) if isinstance(default, (int, float)) else (str, type(None)) if default is None \
        else type(default)
    if isinstance(value, bool) or not isinstance(value, expected):
        raise FaultError("fault %s: %s must be like %r" % (kind, name, default))
    return value


class FaultTable:
    """The faults in the order they were set; the first that matches a request takes it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.faults = []

    def add(self, spec):
        specs = spec if isinstance(spec, list) else [spec]
        made = [Fault(s) for s in specs]
        with self.lock:
            self.faults.extend(made)
        return len(made)

    def clear(self):
        with self.lock:
            self.faults.clear()

    def describe(self):
        with self.lock:
            return [f.describe() for f in self.faults]

    def take(self, service, method, path):
        """The fault for this request, counting it down; None when no fault matches."""
        with self.lock:
            for fault in self.faults:
                if fault.matches(service, method, path):
                    if fault.count is not None:
                        fault.count -= 1
                        if fault.count == 0:
                            self.faults.remove(fault)
                    return fault
        return None


def mistype(value):
    """The value with every scalar of another kind, so a reader that checks kinds refuses it."""
    if isinstance(value, dict):
        return {k: mistype(v) for k, v in value.items()}
    if isinstance(value, list):
        return [mistype(v) for v in value] if value else {}
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        return 1
    return 0


def replace_reply(fault, reply, loop_base):
    """The reply a fault puts in place of the route's own, or the route's reply unchanged."""
    p = fault.params
    if fault.kind == "status":
        headers = list(p["headers"].items())
        return Reply(p["status"], p["body"].encode(), p["content_type"], headers)
    if fault.kind == "captive_portal":
        return Reply.html(CAPTIVE_PORTAL_PAGE)
    if fault.kind == "malformed_json":
        return Reply(200, b'{"status": "pa', "application/json")
    if fault.kind == "mistyped_json" and reply.json_value is not None:
        return Reply.json(mistype(reply.json_value), reply.status)
    if fault.kind == "redirect":
        return Reply.redirect(p["location"], p["status"])
    if fault.kind == "redirect_loop":
        return Reply.redirect(loop_base + "/_standin/loop/1")
    return reply


def shape_chunks(fault, chunks, offset):
    """The body's chunks as a shaping fault sends them; offset is the body's place in the resource.
    Yields (bytes, pause before them in seconds)."""
    kind = fault.kind if fault else None
    if kind == "drop":
        left = fault.params["after"]
        for chunk in chunks:
            if left <= 0:
                return
            yield chunk[:left], 0.0
            left -= len(chunk)
    elif kind == "flip":
        flips = set(fault.params["offsets"])
        for chunk in chunks:
            hits = [o - offset for o in flips if offset <= o < offset + len(chunk)]
            if hits:
                chunk = bytearray(chunk)
                for i in hits:
                    chunk[i] ^= 0xFF
                chunk = bytes(chunk)
            offset += len(chunk)
            yield chunk, 0.0
    elif kind == "trickle":
        step = max(1, fault.params["bytes"])
        pause = fault.params["interval"]
        first = True
        for chunk in chunks:
            for i in range(0, len(chunk), step):
                yield chunk[i:i + step], 0.0 if first else pause
                first = False
    else:
        for chunk in chunks:
            yield chunk, 0.0


def parse_faults(body):
    try:
        return json.loads(body.decode() or "null")
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise FaultError("the faults are not JSON: %s" % e)
