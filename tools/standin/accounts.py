"""The account service: OpenID Connect sign-in with PKCE (S256), token refresh, revocation, sign-out."""

import base64
import hashlib
import hmac
import html
import json
import re
import secrets
import threading
import time
from urllib.parse import urlencode

from replies import Reply

REDIRECT_URI = "app.tolvin://oidc/cb"
LOGOUT_URI = "app.tolvin://oidc/logout"
AUTH_PARAMETERS = ("state", "code_challenge", "grant_type", "scope", "client_id", "audience",
                   "response_type", "redirect_uri", "prompt", "code_challenge_method")
CODE_LIFETIME = 600
VERIFIER = re.compile(r"^[A-Za-z0-9\-._~]{43,128}$")


# A page a person can use in a real browser: the stand-in has one account, the
# catalogue's user, offered as the demo account; its link approves at once.
# The scripted browser (tests/support/scripted_browser/xdg-open) follows the
# link of id "demo-account".
SIGN_IN_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign in to Tolvin</title>
<style>
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
       background: #121211; color: #e8e6e1; font: 16px/1.5 "Open Sans", sans-serif; }
main { width: 22rem; padding: 2rem; border-radius: 12px; background: #1d1d1b; }
h1 { margin: 0 0 0.5rem; font-size: 1.5rem; }
p { color: #a9a59c; }
label { display: block; margin: 1.5rem 0 0.25rem; font-size: 0.875rem; color: #a9a59c; }
input { box-sizing: border-box; width: 100%%; padding: 0.6rem; border: 1px solid #3a3935; border-radius: 6px;
        background: #121211; color: #e8e6e1; font: inherit; }
a.button { display: block; margin-top: 1.5rem; padding: 0.7rem; border-radius: 6px; background: #d9a441;
           color: #121211; font-weight: 600; text-align: center; text-decoration: none; }
a.cancel { display: block; margin-top: 1rem; color: #a9a59c; text-align: center; }
</style></head>
<body><main>
<h1>Sign in to Tolvin</h1>
<p>This is the local stand-in of the account service. It has one demo account, which owns the sample products.</p>
<label for="email">E-mail</label>
<input id="email" type="email" value="%(email)s" readonly>
<a id="demo-account" class="button" href="approve?ticket=%(ticket)s">Sign in with the demo account</a>
<a id="cancel" class="cancel" href="deny?ticket=%(ticket)s">Cancel</a>
</main></body></html>
"""


def sign_in_page(email, ticket):
    return SIGN_IN_PAGE % {"email": html.escape(email), "ticket": ticket}


def base64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def s256(verifier):
    return base64url(hashlib.sha256(verifier.encode()).digest())


class Accounts:
    """Codes and tokens, shared with the web API, which accepts the access tokens issued here."""

    def __init__(self, auto_approve, client_id, expires_in, user_of):
        self.auto_approve = auto_approve
        self.client_id = client_id
        self.expires_in = expires_in
        self.user_of = user_of
        self.secret = secrets.token_bytes(32)
        self.lock = threading.Lock()
        self.pending = {}      # ticket -> the authorisation request awaiting a decision
        self.codes = {}        # code -> (request, time issued)
        self.access = {}       # token -> time it expires
        self.refresh = set()

    # -- tokens --------------------------------------------------------------------------------

    def issue_tokens(self, client_id):
        user = self.user_of()
        access = secrets.token_urlsafe(32)
        refresh = secrets.token_urlsafe(32)
        now = int(time.time())
        with self.lock:
            self.access[access] = now + self.expires_in
            self.refresh.add(refresh)
        return {"access_token": access, "refresh_token": refresh,
                "id_token": self.id_token(user, client_id, now),
                "token_type": "bearer", "expires_in": self.expires_in}

    def id_token(self, user, client_id, now):
        header = base64url(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
        claims = {"iss": "tolvin-standin", "sub": user.get("id", ""), "aud": client_id,
                  "email": user.get("email", ""), "iat": now, "exp": now + self.expires_in}
        payload = base64url(json.dumps(claims).encode())
        signature = hmac.new(self.secret, (header + "." + payload).encode(), hashlib.sha256).digest()
        return header + "." + payload + "." + base64url(signature)

    def is_valid_access(self, token):
        with self.lock:
            expires = self.access.get(token)
        return expires is not None and expires > time.time()

    # -- routes --------------------------------------------------------------------------------

    def route(self, request):
        path = request.path
        if path == "/api/v1/oidc/auth" and request.method == "GET":
            return self.authorise(request.query)
        if path in ("/api/v1/oidc/approve", "/api/v1/oidc/deny") and request.method == "GET":
            return self.decide(request.query.get("ticket", ""), path.endswith("approve"))
        if path == "/api/v1/oidc/token" and request.method == "POST":
            return self.token(request)
        if path == "/api/v1/oidc/token/revocation" and request.method == "POST":
            return self.revoke(request)
        if path == "/api/v1/oidc/session/end" and request.method == "GET":
            return Reply.redirect(LOGOUT_URI)
        return Reply.json({"error": "not found"}, 404)

    def authorise(self, query):
        missing = [name for name in AUTH_PARAMETERS if not query.get(name)]
        if query.get("redirect_uri") != REDIRECT_URI:
            return Reply.html("<p>Unknown redirect_uri.</p>", 400)
        problem = None
        if missing:
            problem = ("invalid_request", "missing " + ", ".join(missing))
        elif query["response_type"] != "code":
            problem = ("unsupported_response_type", "response_type must be code")
        elif query["code_challenge_method"] != "S256":
            problem = ("invalid_request", "code_challenge_method must be S256")
        elif query["grant_type"] != "authorization_code":
            problem = ("invalid_request", "grant_type must be authorization_code")
        elif "openid" not in query["scope"].split(" "):
            problem = ("invalid_scope", "scope must hold openid")
        elif not self.knows_client(query["client_id"]) or query["audience"] != query["client_id"]:
            problem = ("unauthorized_client", "unknown client_id or audience")
        if problem:
            return self.callback({"error": problem[0], "error_description": problem[1],
                                  "state": query.get("state", "")})
        if self.auto_approve:
            return self.approve(dict(query))
        ticket = secrets.token_urlsafe(16)
        with self.lock:
            self.pending[ticket] = dict(query)
        return Reply.html(sign_in_page(self.user_of().get("email", ""), ticket))

    def decide(self, ticket, approved):
        with self.lock:
            request = self.pending.pop(ticket, None)
        if request is None:
            return Reply.html("<p>This sign-in has expired.</p>", 400)
        if not approved:
            return self.callback({"error": "access_denied", "error_description": "the user declined",
                                  "state": request["state"]})
        return self.approve(request)

    def approve(self, request):
        code = secrets.token_urlsafe(32)
        with self.lock:
            self.codes[code] = (request, time.time())
        return self.callback({"code": code, "state": request["state"]})

    @staticmethod
    def callback(parameters):
        return Reply.redirect(REDIRECT_URI + "?" + urlencode(parameters))

    def knows_client(self, client_id):
        return bool(client_id) and (self.client_id is None or client_id == self.client_id)

    def token(self, request):
        form = request.form()
        if form is None:
            return Reply.error(400, "invalid_request", "the body must be application/x-www-form-urlencoded")
        if not self.knows_client(form.get("client_id", "")):
            return Reply.error(401, "invalid_client", "unknown client_id")
        grant = form.get("grant_type", "")
        if grant == "authorization_code":
            return self.exchange_code(form)
        if grant == "refresh_token":
            with self.lock:
                known = form.get("refresh_token", "") in self.refresh
                self.refresh.discard(form.get("refresh_token", ""))
            if not known:
                return Reply.error(400, "invalid_grant", "unknown or revoked refresh token")
            return Reply.json(self.issue_tokens(form["client_id"]))
        return Reply.error(400, "unsupported_grant_type", "grant_type %r is not supported" % grant)

    def exchange_code(self, form):
        for name in ("code", "code_verifier", "redirect_uri"):
            if not form.get(name):
                return Reply.error(400, "invalid_request", "missing " + name)
        with self.lock:
            issued = self.codes.pop(form["code"], None)
        if issued is None or time.time() - issued[1] > CODE_LIFETIME:
            return Reply.error(400, "invalid_grant", "unknown, used or expired code")
        request = issued[0]
        if form["redirect_uri"] != request["redirect_uri"] or form["client_id"] != request["client_id"]:
            return Reply.error(400, "invalid_grant", "redirect_uri or client_id differ from the authorisation")
        verifier = form["code_verifier"]
        if not VERIFIER.match(verifier) or s256(verifier) != request["code_challenge"]:
            return Reply.error(400, "invalid_grant", "code_verifier does not match the code_challenge")
        return Reply.json(self.issue_tokens(form["client_id"]))

    def revoke(self, request):
        form = request.form()
        if form is None or not form.get("token"):
            return Reply.error(400, "invalid_request", "missing token")
        if not self.knows_client(form.get("client_id", "")):
            return Reply.error(401, "invalid_client", "unknown client_id")
        with self.lock:
            self.access.pop(form["token"], None)
            self.refresh.discard(form["token"])
        return Reply(200)
