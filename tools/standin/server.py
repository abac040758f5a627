#!/usr/bin/env python3
"""A local stand-in for the maker's web services: the web API, the account service, the file host and
the update site, each on a loopback address of its own (bearer tokens are kept per host), with faults
that tests set through /_standin/faults and a log of the requests seen at /_standin/log.

    python3 tools/standin/server.py --port 8470 --data DIR [--sample [--machine-dir DIR]
                                    [--sign-key PEM --sign-cert PEM]]

It prints the base URLs as one JSON line once every port listens. The contract is in README.md."""

import argparse
import json
import os
import shutil
import signal
import ssl
import sys
import tempfile
import threading
import time
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

# The modules beside this file, imported without leaving compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import faults  # noqa: E402
import sample  # noqa: E402
import sample_installers  # noqa: E402
from accounts import Accounts  # noqa: E402
from replies import FileRange, Reply  # noqa: E402
from services import Api, Catalogue, Files, UpdateSite, Uploads  # noqa: E402

ADDRESSES = {"api": "127.0.0.1", "accounts": "127.0.0.2", "files": "127.0.0.3", "update": "127.0.0.4"}
BASE_PATHS = {"api": "/api/v1", "accounts": "/api/v1", "files": "", "update": ""}
LOGGED_BODY_LIMIT = 1 << 20
# File bodies above this size go out with sendfile; smaller ones leave with the headers in one write.
SENDFILE_FROM = 256 * 1024
CONTROL = "/_standin/"


class Request:
    def __init__(self, method, target, headers, body):
        url = urlsplit(target)
        self.method = method
        self.path = url.path
        self.raw_query = url.query
        self.query = first_values(parse_qsl(url.query, keep_blank_values=True))
        self.headers = headers
        self.body = body

    def form(self):
        """The form fields of an application/x-www-form-urlencoded body (the first of each name wins)."""
        if not self.headers.get("Content-Type", "").lower().startswith("application/x-www-form-urlencoded"):
            return None
        return first_values(parse_qsl(self.body.decode("utf-8", "replace"), keep_blank_values=True))

    def record(self, service):
        return {"service": service, "method": self.method, "path": self.path, "query": self.raw_query,
                "headers": {name: value for name, value in self.headers.items()},
                "body": self.body[:LOGGED_BODY_LIMIT].decode("utf-8", "replace"),
                "body_length": len(self.body)}


def first_values(pairs):
    values = {}
    for name, value in pairs:
        values.setdefault(name, value)
    return values


class Standin:
    """What every listener shares: the services, the faults and the request log."""

    def __init__(self, data, auto_approve, client_id, expires_in):
        self.bases = {}
        self.faults = faults.FaultTable()
        self.log_lock = threading.Lock()
        self.log = []
        catalogue = Catalogue(data)
        uploads = Uploads(data)
        self.accounts = Accounts(auto_approve, client_id, expires_in, catalogue.user)
        self.routes = {
            "api": Api(catalogue, self.accounts, uploads, self.bases).route,
            "accounts": self.accounts.route,
            "files": Files(data, uploads).route,
            "update": UpdateSite(data).route,
        }

    def remember(self, entry):
        with self.log_lock:
            self.log.append(entry)

    def control(self, request):
        name = request.path[len(CONTROL):]
        if name == "log" and request.method == "GET":
            with self.log_lock:
                return Reply.json({"requests": list(self.log)})
        if name == "log" and request.method == "DELETE":
            with self.log_lock:
                self.log.clear()
            return Reply.json({})
        if name == "faults" and request.method == "GET":
            return Reply.json({"faults": self.faults.describe()})
        if name == "faults" and request.method == "POST":
            try:
                added = self.faults.add(faults.parse_faults(request.body))
            except faults.FaultError as e:
                return Reply.json({"error": str(e)}, 400)
            return Reply.json({"added": added})
        if name == "faults" and request.method == "DELETE":
            self.faults.clear()
            return Reply.json({})
        if name == "token" and request.method == "POST":
            return Reply.json(self.accounts.issue_tokens("standin"))
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TolvinStandin/1"
    timeout = 120
    # Large bodies leave after the headers in a write of their own; with Nagle's algorithm they would
    # wait for the client's delayed acknowledgement of the headers (40 ms).
    disable_nagle_algorithm = True
    service = None
    standin = None
    verbose = False

    def setup(self):
        super().setup()
        if hasattr(self.connection, "do_handshake"):
            self.connection.do_handshake()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, TimeoutError):
            self.close_connection = True

    def log_message(self, format, *args):
        if self.verbose:
            sys.stderr.write("standin %s: %s\n" % (self.service, format % args))

    def __getattr__(self, name):
        if name.startswith("do_"):
            return lambda: self.answer(name[3:])
        raise AttributeError(name)

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, method):
        request = Request(method, self.path, self.headers, self.read_body())
        if request.path.startswith(CONTROL) and not request.path.startswith(CONTROL + "loop/"):
            reply = self.standin.control(request)
            self.send(reply or Reply.json({"error": "not found"}, 404), None, method)
            return
        self.standin.remember(request.record(self.service))
        fault = self.standin.faults.take(self.service, method, request.path)
        reply = self.route(request, fault)
        if fault:
            reply = faults.replace_reply(fault, reply, self.standin.bases[self.service + "_root"])
        self.send(reply, fault, method)

    def route(self, request, fault):
        if request.path.startswith(CONTROL + "loop/"):
            step = request.path.rsplit("/", 1)[1]
            following = int(step) + 1 if step.isdigit() else 1
            return Reply.redirect("%s/_standin/loop/%d" % (self.standin.bases[self.service + "_root"], following))
        route = self.standin.routes[self.service]
        if self.service in ("files", "update"):
            return route(request, ignore_range=fault is not None and fault.kind == "ignore_range")
        return route(request)

    def send(self, reply, fault, method):
        kind = fault.kind if fault else None
        if kind == "trickle" and fault.params["delay"] > 0:
            time.sleep(fault.params["delay"])
        length = reply.body_length()
        headers = [("Date", formatdate(usegmt=True))] + reply.headers
        if kind == "huge_length":
            headers.append(("Content-Length", str(fault.params["length"])))
        elif kind == "endless" and method != "HEAD":
            pass
        elif reply.status >= 200 and reply.status not in (204, 304):
            headers.append(("Content-Length", str(length)))
        if kind in ("drop", "huge_length", "endless"):
            headers.append(("Connection", "close"))
            self.close_connection = True
        lines = ["%s %d %s\r\n" % (self.protocol_version, reply.status, self.responses.get(reply.status, ("",))[0])]
        lines += ["%s: %s\r\n" % (name.lower() if kind == "lower_case_headers" else name, value)
                  for name, value in headers]
        head = ("".join(lines) + "\r\n").encode("latin-1")
        self.log_request(reply.status)
        try:
            if method == "HEAD":
                self.wfile.write(head)
            elif kind == "endless":
                # The body, then zeros until the client goes away.
                self.wfile.write(head + b"".join(reply.body_chunks()))
                zeros = bytes(65536)
                while True:
                    self.wfile.write(zeros)
            elif kind in faults.SHAPING:
                self.wfile.write(head)
                for chunk, pause in faults.shape_chunks(fault, reply.body_chunks(), reply.body_offset()):
                    if pause:
                        time.sleep(pause)
                    self.wfile.write(chunk)
            elif isinstance(reply.body, FileRange) and length > SENDFILE_FROM:
                self.wfile.write(head)
                with open(reply.body.path, "rb") as f:
                    self.connection.sendfile(f, reply.body.offset, length)
            else:
                # Small replies leave in one write.
                self.wfile.write(head + b"".join(reply.body_chunks()))
        except (ConnectionError, ssl.SSLError, TimeoutError):
            self.close_connection = True


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # A client that refuses the certificate or goes away is what TLS and fault tests do.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)


def listen(standin, service, port, tls, verbose):
    handler = type(service.capitalize() + "Handler", (Handler,),
                   {"service": service, "standin": standin, "verbose": verbose})
    server = Listener((ADDRESSES[service], port), handler)
    if tls is not None:
        server.socket = tls.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def root_url(scheme, server):
    host, port = server.server_address[:2]
    return "%s://%s:%d" % (scheme, host, port)


def parse_arguments():
    parser = argparse.ArgumentParser(description="Local stand-in of the web services.")
    parser.add_argument("--port", type=int, default=8470, help="port of every service (0: a free one each)")
    parser.add_argument("--data", help="data folder (default: a temporary one, removed at exit)")
    parser.add_argument("--sample", action="store_true", help="write the sample catalogue into the data folder first")
    parser.add_argument("--machine-dir", help="machine-wide folder that the sample installers write below (default:"
                        " TOLVIN_COMMON_APP_DATA_DIR when absolute, else /var/lib)")
    parser.add_argument("--sign-key", help="PEM key that signs the sample executables (with --sign-cert)")
    parser.add_argument("--sign-cert", help="PEM certificate of --sign-key")
    parser.add_argument("--auto-approve", action="store_true", help="sign-in redirects at once, with no page")
    parser.add_argument("--client-id", help="the only client id accepted (default: any)")
    parser.add_argument("--expires-in", type=int, default=3600, help="access token lifetime in seconds")
    parser.add_argument("--tls-cert", help="PEM certificate: adds an HTTPS port to every service")
    parser.add_argument("--tls-key", help="PEM key of --tls-cert")
    parser.add_argument("--tls-port", type=int, default=0, help="port of the HTTPS listeners (0: a free one each)")
    parser.add_argument("--exit-with-parent", action="store_true", help="end when the starting process ends")
    parser.add_argument("--verbose", action="store_true", help="log every request on standard error")
    arguments = parser.parse_args()
    if bool(arguments.tls_cert) != bool(arguments.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    if bool(arguments.sign_key) != bool(arguments.sign_cert):
        parser.error("--sign-key and --sign-cert go together")
    if (arguments.sign_key or arguments.machine_dir) and not arguments.sample:
        parser.error("--sign-key, --sign-cert and --machine-dir shape the sample: they need --sample")
    return arguments


def main():
    arguments = parse_arguments()
    temporary = arguments.data is None
    data = tempfile.mkdtemp(prefix="tolvin-standin-") if temporary else os.path.abspath(arguments.data)
    os.makedirs(data, exist_ok=True)
    if arguments.sample:
        machine_dir = os.path.abspath(arguments.machine_dir or sample_installers.default_machine_dir())
        signer = sample_installers.Signer(arguments.sign_key, arguments.sign_cert)
        sample.write(data, machine_dir, signer)

    standin = Standin(data, arguments.auto_approve, arguments.client_id, arguments.expires_in)
    tls = None
    if arguments.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(arguments.tls_cert, arguments.tls_key)

    servers = []
    for service in ADDRESSES:
        server = listen(standin, service, arguments.port, None, arguments.verbose)
        servers.append(server)
        standin.bases[service + "_root"] = root_url("http", server)
        standin.bases[service] = root_url("http", server) + BASE_PATHS[service]
        if tls is not None:
            secure = listen(standin, service, arguments.tls_port, tls, arguments.verbose)
            servers.append(secure)
            standin.bases[service + "_https"] = root_url("https", secure) + BASE_PATHS[service]

    printed = {k: v for k, v in standin.bases.items() if not k.endswith("_root")}
    printed["control"] = standin.bases["api_root"] + "/_standin"
    printed["data"] = data
    print(json.dumps(printed), flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    parent = os.getppid()
    while not stop.wait(0.1):
        if arguments.exit_with_parent and os.getppid() != parent:
            break
    # The handler threads are daemons: closing the sockets and leaving is enough.
    for server in servers:
        server.server_close()
    if temporary:
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
