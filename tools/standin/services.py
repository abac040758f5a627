"""The web API, the file host and the update site, over the data folder."""

import hashlib
import hmac
import json
import os
import re
import secrets
import threading
from urllib.parse import quote

import static_files
from replies import Reply

DOWNLOAD = re.compile(r"^/api/v1/artifacts/([^/]+)/actions/download$")
UPLOAD = re.compile(r"^/upload/([A-Za-z0-9_\-]+)$")
PRIVATE_KEYS = ("file",)
BASE_NAMES = ("api", "accounts", "files", "update")
# The maker's web site and support page, which the program opens in the browser.
WEB_PAGES = {
    "/": "<!DOCTYPE html><html><head><title>Tolvin</title></head><body><h1>Tolvin</h1></body></html>",
    "/support": "<!DOCTYPE html><html><head><title>Tolvin support</title></head><body><h1>Support</h1></body></html>",
}


class Catalogue:
    """catalogue.json of the data folder, read again at every request so tests may change it."""

    def __init__(self, data):
        self.path = os.path.join(data, "catalogue.json")

    def load(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def user(self):
        return self.load().get("user", {"id": "00000000-0000-0000-0000-000000000000",
                                        "email": "", "email_verified": False})

    def artifacts(self):
        catalogue = self.load()
        for entry in catalogue.get("owned", []) + catalogue.get("discover", []):
            yield from entry.get("artifacts", [])


def public(value, bases):
    """A catalogue entry as the API answers it: without the keys that only the stand-in reads, and with
    the services' base URLs in place of {api}, {accounts}, {files} and {update}."""
    if isinstance(value, dict):
        return {k: public(v, bases) for k, v in value.items() if k not in PRIVATE_KEYS}
    if isinstance(value, list):
        return [public(v, bases) for v in value]
    if isinstance(value, str):
        for name in BASE_NAMES:
            value = value.replace("{%s}" % name, bases.get(name, ""))
    return value


class Uploads:
    """Presigned upload addresses: a token in the path and its signature in the query."""

    def __init__(self, data):
        self.folder = os.path.join(data, "uploads")
        self.secret = secrets.token_bytes(32)
        self.lock = threading.Lock()
        self.tokens = set()

    def signature(self, token):
        return hmac.new(self.secret, token.encode(), hashlib.sha256).hexdigest()

    def new_address(self, files_base):
        token = secrets.token_urlsafe(24)
        with self.lock:
            self.tokens.add(token)
        return "%s/upload/%s?X-Amz-Expires=900&X-Amz-Signature=%s" % (files_base, token, self.signature(token))

    def accepts(self, token, signature):
        with self.lock:
            known = token in self.tokens
        return known and hmac.compare_digest(signature, self.signature(token))

    def keep(self, token, body):
        os.makedirs(self.folder, exist_ok=True)
        with open(os.path.join(self.folder, token), "wb") as f:
            f.write(body)


class Api:
    def __init__(self, catalogue, accounts, uploads, bases):
        self.catalogue = catalogue
        self.accounts = accounts
        self.uploads = uploads
        self.bases = bases

    def signed_in(self, request):
        scheme, _, token = request.headers.get("Authorization", "").partition(" ")
        return scheme.lower() == "bearer" and self.accounts.is_valid_access(token.strip())

    def route(self, request):
        path, method = request.path, request.method
        if path in WEB_PAGES and method == "GET":
            return Reply.html(WEB_PAGES[path])
        if path == "/api/v1/status" and method == "GET":
            return Reply.json({"status": "pass"})
        download = DOWNLOAD.match(path)
        known = (path in ("/api/v1/users/whoami", "/api/v1/vesk/owned", "/api/v1/vesk/discover",
                          "/api/v1/vesk/logs") and method == "GET") or (download and method == "POST")
        if not known:
            return Reply.json({"error": "not found"}, 404)
        if not self.signed_in(request):
            return Reply.json({"error": "unauthorized"}, 401, [("WWW-Authenticate", 'Bearer realm="api"')])
        if path == "/api/v1/users/whoami":
            return Reply.json(self.catalogue.user())
        if path == "/api/v1/vesk/logs":
            return Reply.json({"presignedURL": self.uploads.new_address(self.bases["files"])})
        if download:
            return self.download_address(download.group(1))
        return self.listing(path.rsplit("/", 1)[1], request)

    def listing(self, name, request):
        entries = self.catalogue.load().get(name, [])
        fields = request.form() or {}
        limit = fields.get("limit") or request.query.get("limit")
        if limit is not None and limit.isdigit():
            entries = entries[:int(limit)]
        return Reply.json({"data": public(entries, self.bases)})

    def download_address(self, artifact_id):
        for artifact in self.catalogue.artifacts():
            if artifact.get("id", "").lower() == artifact_id.lower() and artifact.get("file"):
                signature = hmac.new(self.uploads.secret, artifact_id.encode(), hashlib.sha256).hexdigest()
                return Reply.redirect("%s/%s?X-Amz-Expires=900&X-Amz-Signature=%s"
                                      % (self.bases["files"], quote(artifact["file"]), signature))
        return Reply.json({"error": "unknown artifact"}, 404)


class Files:
    def __init__(self, data, uploads):
        self.root = os.path.join(data, "files")
        self.uploads = uploads

    def route(self, request, ignore_range=False):
        upload = UPLOAD.match(request.path)
        if upload and request.method == "PUT":
            token = upload.group(1)
            if not self.uploads.accepts(token, request.query.get("X-Amz-Signature", "")):
                return Reply(403, b"<Error><Code>AccessDenied</Code></Error>", "application/xml")
            self.uploads.keep(token, request.body)
            return Reply(200)
        return serve_static(self.root, request, ignore_range)


class UpdateSite:
    def __init__(self, data):
        self.root = os.path.join(data, "update")

    def route(self, request, ignore_range=False):
        return serve_static(self.root, request, ignore_range)


def serve_static(root, request, ignore_range):
    if request.method not in ("GET", "HEAD"):
        return Reply.json({"error": "method not allowed"}, 405, [("Allow", "GET, HEAD")])
    return static_files.serve(root, request.path, request.headers, ignore_range)
