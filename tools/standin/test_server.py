"""The stand-in's contract (README.md): each service's requests and replies, and each fault."""

import base64
import hashlib
import http.client
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from html.parser import HTMLParser
from urllib.parse import parse_qs, urlencode, urlsplit

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.py")
BROWSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripted_browser", "xdg-open")
CLIENT_ID = "tolvinTestClient"
REDIRECT_URI = "app.tolvin://oidc/cb"
INSTALLER_ID = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"
INSTALLER = "/artifacts/aurora-keys/2.1.0/AuroraKeysSetup.sh"
SAMPLES = "/artifacts/aurora-keys/Samples.bin"
SAMPLES_SIZE = 204800


class NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


OPENER = urllib.request.build_opener(NoRedirects)


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # (name, value) pairs as received
        self.body = body

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def json(self):
        return json.loads(self.body)


def fetch(url, method="GET", body=None, headers=None):
    """The answer to one request, whatever its status; redirects are not followed."""
    request = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with OPENER.open(request, timeout=30) as response:
            return Answer(response.status, response.getheaders(), response.read())
    except urllib.error.HTTPError as error:
        with error:
            return Answer(error.code, error.headers.items(), error.read())


def form(fields):
    return urlencode(fields).encode(), {"Content-Type": "application/x-www-form-urlencoded"}


def base64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Standin:
    """The server in a child process on free ports, with the sample catalogue."""

    def __init__(self, *arguments, environment=None):
        self.data = tempfile.TemporaryDirectory(prefix="tolvin-standin-test-")
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--data", self.data.name, "--sample", "--exit-with-parent"]
            + list(arguments), stdout=subprocess.PIPE, env=environment)
        line = self.process.stdout.readline()
        if not line:
            self.process.wait()
            raise RuntimeError("the stand-in did not start")
        self.bases = json.loads(line)

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()
        self.data.cleanup()

    def __getitem__(self, name):
        return self.bases[name]

    def control(self, name, method="GET", value=None):
        body = None if value is None else json.dumps(value).encode()
        return fetch(self["control"] + "/" + name, method, body, {"Content-Type": "application/json"})

    def fault(self, **spec):
        answer = self.control("faults", "POST", spec)
        assert answer.status == 200, answer.body
        return answer

    def log(self):
        return self.control("log").json()["requests"]

    def token(self):
        return self.control("token", "POST").json()["access_token"]

    def catalogue(self, name="catalogue.json"):
        with open(os.path.join(self.data.name, name), encoding="utf-8") as f:
            return json.load(f)

    def put_catalogue(self, catalogue):
        with open(os.path.join(self.data.name, "catalogue.json"), "w", encoding="utf-8") as f:
            json.dump(catalogue, f)


class StandinTestCase(unittest.TestCase):
    arguments = ("--auto-approve",)

    @classmethod
    def setUpClass(cls):
        cls.standin = Standin(*cls.arguments)

    @classmethod
    def tearDownClass(cls):
        cls.standin.close()

    def setUp(self):
        self.standin.control("faults", "DELETE")
        self.standin.control("log", "DELETE")

    def api(self, path, method="GET", body=None, headers=None, bearer=None):
        headers = dict(headers or {})
        if bearer is not None:
            headers["Authorization"] = "Bearer " + bearer
        return fetch(self.standin["api"] + path, method, body, headers)

    def authorise(self, verifier, **changes):
        """The reply to a sign-in with the ten parameters, some changed or (None) left out."""
        return fetch(self.authorisation_url(verifier, **changes))

    def authorisation_url(self, verifier, **changes):
        parameters = {"state": "s" * 64, "code_challenge": base64url(hashlib.sha256(verifier.encode()).digest()),
                      "grant_type": "authorization_code", "scope": "openid user offline_access",
                      "client_id": CLIENT_ID, "audience": CLIENT_ID, "response_type": "code",
                      "redirect_uri": REDIRECT_URI, "prompt": "consent", "code_challenge_method": "S256"}
        parameters.update(changes)
        parameters = {k: v for k, v in parameters.items() if v is not None}
        return self.standin["accounts"] + "/oidc/auth?" + urlencode(parameters)

    @staticmethod
    def callback(answer):
        """The query of the redirect to the program's scheme."""
        location = answer.header("Location")
        assert location and location.startswith(REDIRECT_URI + "?"), location
        return {k: v[0] for k, v in parse_qs(urlsplit(location).query).items()}

    def sign_in(self):
        verifier = secrets.token_urlsafe(48)
        return self.redeem(self.callback(self.authorise(verifier))["code"], verifier).json()

    def redeem(self, code, verifier):
        """The token reply to the code's exchange."""
        body, headers = form({"grant_type": "authorization_code", "client_id": CLIENT_ID,
                              "redirect_uri": REDIRECT_URI, "code": code, "code_verifier": verifier})
        return fetch(self.standin["accounts"] + "/oidc/token", "POST", body, headers)


class ApiTest(StandinTestCase):
    def test_status_passes_without_a_bearer(self):
        answer = self.api("/status")
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.header("Content-Type"), "application/json")
        self.assertEqual(answer.json(), {"status": "pass"})

    def test_every_other_endpoint_needs_a_live_bearer(self):
        endpoints = [("GET", "/users/whoami"), ("GET", "/vesk/owned"), ("GET", "/vesk/discover"),
                     ("GET", "/vesk/logs"), ("POST", "/artifacts/%s/actions/download" % INSTALLER_ID)]
        revoked = self.standin.token()
        body, headers = form({"token": revoked, "token_type_hint": "access_token", "client_id": CLIENT_ID})
        fetch(self.standin["accounts"] + "/oidc/token/revocation", "POST", body, headers)
        for method, path in endpoints:
            for bearer in (None, "not-a-token", revoked):
                with self.subTest(method=method, path=path, bearer=bearer):
                    answer = self.api(path, method, b"" if method == "POST" else None, bearer=bearer)
                    self.assertEqual(answer.status, 401)
                    self.assertEqual(answer.header("WWW-Authenticate"), 'Bearer realm="api"')
            with self.subTest(method=method, path=path, bearer="live"):
                answer = self.api(path, method, b"" if method == "POST" else None, bearer=self.standin.token())
                self.assertIn(answer.status, (200, 302))

    def test_whoami_answers_the_catalogue_user(self):
        user = self.api("/users/whoami", bearer=self.standin.token()).json()
        self.assertEqual(user, self.standin.catalogue()["user"])
        self.assertEqual(sorted(user), ["email", "email_verified", "id"])
        self.assertIsInstance(user["email_verified"], bool)

    def test_lists_hold_the_records_of_the_web_api(self):
        bearer = self.standin.token()
        body, headers = form({"limit": "1000"})
        owned = self.api("/vesk/owned", "GET", body, headers, bearer).json()["data"]
        discover = self.api("/vesk/discover", "GET", body, headers, bearer).json()["data"]
        self.assertEqual(len(owned), 3)
        self.assertEqual(len(discover), 2)
        product_keys = ["bundle_id", "company", "icon_url", "id", "name", "url"]
        iteration_keys = ["artifact_types", "id", "platforms", "released_at", "tier", "version_string"]
        artifact_keys = ["category", "destination_path", "id", "is_executable", "platform", "sha256", "size"]
        for element in owned:
            self.assertEqual(sorted(element), ["artifacts", "iteration", "product"])
            self.assertEqual(sorted(element["product"]), product_keys)
            self.assertEqual(sorted(element["product"]["company"]), ["homepage_url", "id", "logo_url", "name"])
            self.assertEqual(sorted(element["iteration"]), iteration_keys)
            for artifact in element["artifacts"]:
                self.assertEqual(sorted(artifact), artifact_keys, "the file's place stays the stand-in's")
                self.assertRegex(artifact["sha256"], "^[0-9a-f]{64}$")
        for element in discover:
            self.assertEqual(sorted(element), ["iterations", "products"])
            self.assertEqual(len(element["products"]), 1)
            self.assertEqual(sorted(element["products"][0]), product_keys)
            self.assertEqual(sorted(element["iterations"][0]), iteration_keys)

    def test_base_urls_stand_in_for_their_names_in_catalogue_texts(self):
        owned = self.api("/vesk/owned", bearer=self.standin.token()).json()["data"]
        icon = fetch(owned[0]["product"]["icon_url"])
        self.assertTrue(owned[0]["product"]["icon_url"].startswith(self.standin["files"] + "/images/"))
        self.assertEqual(icon.status, 200)
        self.assertTrue(icon.body.startswith(b"\x89PNG"))

    def test_limit_comes_from_the_form_body(self):
        bearer = self.standin.token()
        for fields, expected in ((b"limit=1&", 1), (b"limit=1000&", 3), (b"", 3)):
            with self.subTest(fields=fields):
                answer = self.api("/vesk/owned", "GET", fields or None,
                                  {"Content-Type": "application/x-www-form-urlencoded"}, bearer)
                self.assertEqual(len(answer.json()["data"]), expected)
        self.assertEqual(self.standin.log()[0]["body"], "limit=1&")

    def test_download_redirects_to_the_artifact_on_the_file_host(self):
        bearer = self.standin.token()
        answer = self.api("/artifacts/%s/actions/download" % INSTALLER_ID, "POST", b"", bearer=bearer)
        self.assertEqual(answer.status, 302)
        location = answer.header("Location")
        self.assertTrue(location.startswith(self.standin["files"] + INSTALLER + "?"))
        self.assertIn("X-Amz-Signature=", location)
        artifact = self.standin.catalogue()["owned"][0]["artifacts"][0]
        file = fetch(location)
        self.assertEqual(len(file.body), artifact["size"])
        self.assertEqual(hashlib.sha256(file.body).hexdigest(), artifact["sha256"])

        unknown = self.api("/artifacts/00000000-0000-4000-8000-000000000000/actions/download", "POST", b"",
                           bearer=bearer)
        self.assertEqual(unknown.status, 404)

    def test_logs_give_a_presigned_upload_address_that_keeps_the_body(self):
        bearer = self.standin.token()
        address = self.api("/vesk/logs", bearer=bearer).json()["presignedURL"]
        self.assertTrue(address.startswith(self.standin["files"] + "/upload/"))
        self.assertNotEqual(address, self.api("/vesk/logs", bearer=bearer).json()["presignedURL"])
        token = urlsplit(address).path.rsplit("/", 1)[1]
        kept = os.path.join(self.standin.data.name, "uploads", token)
        for body in (b"PK\x05\x06" + bytes(18), b""):
            with self.subTest(length=len(body)):
                headers = {"Content-Type": "application/octet-stream"} if body else {}
                answer = fetch(address, "PUT", body, headers)
                self.assertEqual(answer.status, 200)
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), body)
        forged = address.rsplit("=", 1)[0] + "=" + "0" * 64
        self.assertEqual(fetch(forged, "PUT", b"x").status, 403)
        self.assertEqual(fetch(self.standin["files"] + "/upload/unknown?X-Amz-Signature=x", "PUT", b"x").status, 403)

    def test_web_site_pages_and_unknown_paths(self):
        root = self.standin["api"][:-len("/api/v1")]
        for path in ("/", "/support"):
            with self.subTest(path=path):
                answer = fetch(root + path)
                self.assertEqual(answer.status, 200)
                self.assertTrue(answer.header("Content-Type").startswith("text/html"))
        self.assertEqual(self.api("/no/such/thing").status, 404)
        self.assertEqual(self.api("/status", "POST", b"").status, 404)


class AccountsTest(StandinTestCase):
    def token_request(self, fields):
        body, headers = form(fields)
        return fetch(self.standin["accounts"] + "/oidc/token", "POST", body, headers)

    def test_auto_approved_sign_in_redirects_with_a_code_and_the_state(self):
        answer = self.authorise("v" * 43)
        self.assertEqual(answer.status, 302)
        query = self.callback(answer)
        self.assertEqual(query["state"], "s" * 64)
        self.assertTrue(query["code"])

    def test_a_faulty_sign_in_redirects_with_the_error(self):
        cases = [({"prompt": None}, "invalid_request"),
                 ({"response_type": "token"}, "unsupported_response_type"),
                 ({"code_challenge_method": "plain"}, "invalid_request"),
                 ({"grant_type": "password"}, "invalid_request"),
                 ({"scope": "user"}, "invalid_scope"),
                 ({"audience": "someone-else"}, "unauthorized_client")]
        for changes, error in cases:
            with self.subTest(changes=changes):
                query = self.callback(self.authorise("v" * 43, **changes))
                self.assertEqual(query["error"], error)
                self.assertTrue(query["error_description"])
                self.assertEqual(query["state"], "s" * 64)
        self.assertEqual(self.authorise("v" * 43, redirect_uri="https://elsewhere.example/cb").status, 400)

    def test_a_code_gives_bearer_tokens_once(self):
        verifier = secrets.token_urlsafe(48)
        code = self.callback(self.authorise(verifier))["code"]
        fields = {"grant_type": "authorization_code", "client_id": CLIENT_ID, "redirect_uri": REDIRECT_URI,
                  "code": code, "code_verifier": verifier}
        answer = self.token_request(fields)
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.header("Content-Type"), "application/json")
        tokens = answer.json()
        self.assertEqual(sorted(tokens), ["access_token", "expires_in", "id_token", "refresh_token", "token_type"])
        self.assertEqual(tokens["token_type"], "bearer")
        self.assertEqual(tokens["expires_in"], 3600)
        self.assertEqual(self.api("/users/whoami", bearer=tokens["access_token"]).status, 200)
        claims = json.loads(base64.urlsafe_b64decode(tokens["id_token"].split(".")[1] + "=="))
        self.assertEqual(claims["aud"], CLIENT_ID)
        self.assertEqual(claims["email"], "ada@example.com")

        again = self.token_request(fields)
        self.assertEqual(again.status, 400)
        self.assertEqual(again.json()["error"], "invalid_grant")

    def test_a_code_exchange_that_does_not_match_its_sign_in_fails(self):
        cases = [({"code_verifier": "w" * 43}, 400, "invalid_grant"),
                 ({"redirect_uri": "app.tolvin://other"}, 400, "invalid_grant"),
                 ({"client_id": "anotherClient123"}, 400, "invalid_grant"),
                 ({"code": "never-issued"}, 400, "invalid_grant"),
                 ({"code_verifier": None}, 400, "invalid_request"),
                 ({"client_id": None}, 401, "invalid_client"),
                 ({"grant_type": "password"}, 400, "unsupported_grant_type")]
        for changes, status, error in cases:
            with self.subTest(changes=changes):
                verifier = "v" * 43
                fields = {"grant_type": "authorization_code", "client_id": CLIENT_ID, "redirect_uri": REDIRECT_URI,
                          "code": self.callback(self.authorise(verifier))["code"], "code_verifier": verifier}
                fields.update(changes)
                answer = self.token_request({k: v for k, v in fields.items() if v is not None})
                self.assertEqual(answer.status, status)
                self.assertEqual(answer.json()["error"], error)
                self.assertTrue(answer.json()["error_description"])
        as_json = fetch(self.standin["accounts"] + "/oidc/token", "POST", b'{"grant_type": "refresh_token"}',
                        {"Content-Type": "application/json"})
        self.assertEqual((as_json.status, as_json.json()["error"]), (400, "invalid_request"))

    def test_a_refresh_gives_new_tokens_and_spends_the_old_refresh_token(self):
        tokens = self.sign_in()
        fields = {"grant_type": "refresh_token", "client_id": CLIENT_ID, "refresh_token": tokens["refresh_token"]}
        renewed = self.token_request(fields)
        self.assertEqual(renewed.status, 200)
        self.assertNotEqual(renewed.json()["access_token"], tokens["access_token"])
        self.assertEqual(self.token_request(fields).json()["error"], "invalid_grant")

    def test_revoked_tokens_stop_working(self):
        tokens = self.sign_in()
        for token, hint in ((tokens["access_token"], "access_token"), (tokens["refresh_token"], "refresh_token"),
                            ("never-issued", "access_token")):
            with self.subTest(hint=hint, token=token):
                body, headers = form({"token": token, "token_type_hint": hint, "client_id": CLIENT_ID})
                answer = fetch(self.standin["accounts"] + "/oidc/token/revocation", "POST", body, headers)
                self.assertEqual((answer.status, answer.body), (200, b""))
        self.assertEqual(self.api("/users/whoami", bearer=tokens["access_token"]).status, 401)
        refresh = self.token_request({"grant_type": "refresh_token", "client_id": CLIENT_ID,
                                      "refresh_token": tokens["refresh_token"]})
        self.assertEqual(refresh.json()["error"], "invalid_grant")
        body, headers = form({"client_id": CLIENT_ID})
        missing = fetch(self.standin["accounts"] + "/oidc/token/revocation", "POST", body, headers)
        self.assertEqual(missing.status, 400)

    def test_session_end_redirects_to_the_logout_address(self):
        tokens = self.sign_in()
        answer = fetch(self.standin["accounts"] + "/oidc/session/end?" + urlencode({"id_token_hint": tokens["id_token"]}))
        self.assertEqual(answer.status, 302)
        self.assertEqual(answer.header("Location"), "app.tolvin://oidc/logout")


class SignInPageTest(StandinTestCase):
    arguments = ()

    def decision(self, link):
        page = self.authorise("v" * 43)
        self.assertEqual(page.status, 200)
        self.assertTrue(page.header("Content-Type").startswith("text/html"))
        text = page.body.decode()
        start = text.index('href="%s?ticket=' % link) + len('href="')
        return fetch(self.standin["accounts"] + "/oidc/" + text[start:text.index('"', start)])

    def test_the_page_asks_and_the_answer_redirects(self):
        approved = self.callback(self.decision("approve"))
        self.assertTrue(approved["code"])
        self.assertEqual(approved["state"], "s" * 64)
        denied = self.callback(self.decision("deny"))
        self.assertEqual(denied["error"], "access_denied")
        self.assertEqual(denied["state"], "s" * 64)


class DemoAccountPage(HTMLParser):
    """What a browser shows of the sign-in page: the e-mail field's value and the demo account's link."""

    def __init__(self, text):
        super().__init__()
        self.email = None
        self.link = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "input" and attributes.get("id") == "email":
            self.email = attributes.get("value")
        if tag == "a" and attributes.get("id") == "demo-account":
            self.link = attributes.get("href")


def id_token_claims(token):
    payload = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4)))


class DemoAccountTest(StandinTestCase):
    arguments = ()

    def use_email(self, email):
        """The catalogue's user, the demo account, with this e-mail address until the test ends."""
        catalogue = self.standin.catalogue()
        self.addCleanup(self.standin.put_catalogue, json.loads(json.dumps(catalogue)))
        catalogue["user"]["email"] = email
        self.standin.put_catalogue(catalogue)

    def test_the_page_offers_the_demo_account_and_its_link_signs_in_as_it(self):
        email = 'demo+"<b>&</b>"@example.com'
        self.use_email(email)
        verifier = secrets.token_urlsafe(48)
        page = DemoAccountPage(self.authorise(verifier).body.decode())
        self.assertEqual(page.email, email)
        self.assertIsNotNone(page.link)
        answer = fetch(self.standin["accounts"] + "/oidc/" + page.link)
        tokens = self.redeem(self.callback(answer)["code"], verifier)
        self.assertEqual(tokens.status, 200, tokens.body)
        self.assertEqual(id_token_claims(tokens.json()["id_token"])["email"], email)


class ScriptedBrowserTest(StandinTestCase):
    """The scripted browser, with a recorder standing in for the program it starts."""
    arguments = ()

    def open(self, url):
        """The browser's exit status and the arguments the program was started with (None: not started)."""
        with tempfile.TemporaryDirectory(prefix="tolvin-browser-test-") as folder:
            recorder = os.path.join(folder, "tolvin-vesk")
            with open(recorder, "w", encoding="utf-8") as f:
                f.write('#!/bin/sh\nprintf "%s\\n" "$#" "$@" >"$(dirname "$0")/started"\n')
            os.chmod(recorder, 0o755)
            environment = dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""))
            browser = subprocess.run([BROWSER, url], env=environment, capture_output=True, timeout=60)
            started = os.path.join(folder, "started")
            if not os.path.exists(started):
                return browser.returncode, None
            with open(started, encoding="utf-8") as f:
                count, *arguments = f.read().splitlines()
            self.assertEqual(int(count), len(arguments))
            return browser.returncode, arguments

    def test_a_sign_in_through_the_demo_account_starts_the_program_with_a_code_it_can_redeem(self):
        verifier = secrets.token_urlsafe(48)
        status, arguments = self.open(self.authorisation_url(verifier))
        self.assertEqual(status, 0)
        self.assertEqual(len(arguments), 1, arguments)
        query = {k: v[0] for k, v in parse_qs(urlsplit(arguments[0]).query).items()}
        self.assertTrue(arguments[0].startswith(REDIRECT_URI + "?"), arguments[0])
        self.assertEqual(query["state"], "s" * 64)
        self.assertEqual(self.redeem(query["code"], verifier).status, 200)

    def test_what_else_it_is_sent_to(self):
        root = self.standin["api"][:-len("/api/v1")]
        cases = [("a refused sign-in goes back to the program", self.authorisation_url("v" * 43, scope="user"), 0,
                  "error=invalid_scope"),
                 ("a page without the demo account", root + "/support", 0, None),
                 ("a sign-out", self.standin["accounts"] + "/oidc/session/end?id_token_hint=x", 0,
                  "app.tolvin://oidc/logout"),
                 ("a folder", "/tmp", 0, None),
                 ("a server that does not answer", "http://127.0.0.9:9/", 1, None)]
        for name, url, expected_status, expected_redirect in cases:
            with self.subTest(name):
                status, arguments = self.open(url)
                self.assertEqual(status, expected_status)
                if expected_redirect is None:
                    self.assertIsNone(arguments)
                else:
                    self.assertEqual(len(arguments), 1, arguments)
                    self.assertIn(expected_redirect, arguments[0])


class FileHostTest(StandinTestCase):
    def files(self, path, method="GET", headers=None):
        return fetch(self.standin["files"] + path, method, None, headers)

    def test_head_tells_length_and_modification_time(self):
        answer = self.files(SAMPLES, "HEAD")
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.header("Content-Length"), str(SAMPLES_SIZE))
        self.assertEqual(answer.header("Last-Modified"), "Thu, 01 Jan 2026 00:00:00 GMT")
        self.assertEqual(answer.header("Accept-Ranges"), "bytes")
        self.assertEqual(answer.body, b"")

    def test_ranges(self):
        whole = self.files(SAMPLES).body
        self.assertEqual(len(whole), SAMPLES_SIZE)
        cases = [("bytes=0-", 206, "bytes 0-204799/204800", whole),
                 ("bytes=100-199", 206, "bytes 100-199/204800", whole[100:200]),
                 ("bytes=204700-999999", 206, "bytes 204700-204799/204800", whole[204700:]),
                 ("bytes=-10", 206, "bytes 204790-204799/204800", whole[-10:]),
                 ("bytes=204800-", 416, "bytes */204800", b""),
                 ("lines=1-2", 200, None, whole)]
        for header, status, content_range, body in cases:
            with self.subTest(range=header):
                answer = self.files(SAMPLES, headers={"Range": header})
                self.assertEqual(answer.status, status)
                self.assertEqual(answer.header("Content-Range"), content_range)
                self.assertEqual(answer.body, body)

    def test_a_large_file_comes_whole_and_in_ranges(self):
        content = os.urandom(3 << 20)
        with open(os.path.join(self.standin.data.name, "files", "large.bin"), "wb") as f:
            f.write(content)
        self.assertEqual(self.files("/large.bin").body, content)
        ranged = self.files("/large.bin", headers={"Range": "bytes=1000000-"})
        self.assertEqual((ranged.status, ranged.body), (206, content[1000000:]))

    def test_without_a_signing_key_an_executable_has_the_sha256sum_line_beside_it(self):
        installer = self.files(INSTALLER).body
        signature = self.files(INSTALLER + ".sig")
        self.assertEqual(signature.status, 200)
        self.assertEqual(signature.body.decode(), "%s  AuroraKeysSetup.sh\n" % hashlib.sha256(installer).hexdigest())

    def test_what_is_not_a_file_below_the_folder(self):
        for path, method, status in (("/no-such-file", "GET", 404), ("/../catalogue.json", "GET", 404),
                                     ("/artifacts", "GET", 404), (SAMPLES, "POST", 405), (SAMPLES, "DELETE", 405)):
            with self.subTest(path=path, method=method):
                self.assertEqual(self.files(path, method).status, status)
        self.assertEqual(self.files(SAMPLES + "?X-Amz-Signature=abc").status, 200)


class UpdateSiteTest(StandinTestCase):
    def test_manifests_name_installers_that_the_site_serves(self):
        for folder, version in (("latest", "1.4.0.1"), ("1.4.0.0", "1.4.0.0")):
            with self.subTest(folder=folder):
                answer = fetch(self.standin["update"] + "/%s/manifest.json" % folder)
                self.assertEqual(answer.header("Content-Type"), "application/json")
                manifest = answer.json()
                self.assertEqual(manifest["version_string"], version)
                entry = manifest["data"][0]
                self.assertEqual(sorted(entry), ["platform", "sha256", "size", "source_path"])
                self.assertEqual(entry["platform"], "linux_x64")
                installer = fetch(self.standin["update"] + "/" + entry["source_path"]).body
                self.assertEqual((len(installer), hashlib.sha256(installer).hexdigest()),
                                 (entry["size"], entry["sha256"]))
                signature = fetch(self.standin["update"] + "/" + entry["source_path"] + ".sig")
                self.assertEqual(signature.status, 200)
        ranged = fetch(self.standin["update"] + "/latest/manifest.json", headers={"Range": "bytes=0-0"})
        self.assertEqual((ranged.status, ranged.body), (206, b"{"))


class FaultTest(StandinTestCase):
    def raw(self, base, path, headers=None):
        """The status, headers as received and the body as far as it came, for answers urllib would refuse."""
        url = urlsplit(self.standin[base] + path)
        connection = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        try:
            connection.request("GET", url.path, headers=headers or {})
            response = connection.getresponse()
            # In pieces: a whole read would allocate what Content-Length claims.
            body = b""
            try:
                while piece := response.read1(65536):
                    body += piece
            except http.client.IncompleteRead as partial:
                body += partial.partial
            return response.status, response.getheaders(), body
        finally:
            connection.close()

    def test_drop_closes_after_some_body_bytes(self):
        self.standin.fault(kind="drop", path=SAMPLES, after=1000)
        status, headers, body = self.raw("files", SAMPLES)
        self.assertEqual(status, 200)
        self.assertEqual(dict(headers)["Content-Length"], str(SAMPLES_SIZE))
        self.assertEqual(body, self.raw("files", SAMPLES)[2][:1000])

    def test_flip_spoils_bytes_at_offsets_within_the_resource(self):
        whole = self.raw("files", SAMPLES)[2]
        self.standin.fault(kind="flip", path=SAMPLES, offsets=[0, 150])
        for header, first in ((None, 0), ("bytes=100-199", 100)):
            with self.subTest(range=header):
                body = self.raw("files", SAMPLES, {"Range": header} if header else None)[2]
                expected = bytearray(whole[first:first + len(body)])
                for offset in (0, 150):
                    if first <= offset < first + len(body):
                        expected[offset - first] ^= 0xFF
                self.assertEqual(body, bytes(expected))
                self.assertNotEqual(body, whole[first:first + len(body)])

    def test_ignore_range_sends_the_whole_file(self):
        self.standin.fault(kind="ignore_range", path=SAMPLES)
        status, headers, body = self.raw("files", SAMPLES, {"Range": "bytes=100-"})
        self.assertEqual((status, len(body)), (200, SAMPLES_SIZE))
        self.assertNotIn("Content-Range", dict(headers))

    def test_trickle_sends_the_body_in_small_pieces_after_a_delay(self):
        self.standin.fault(kind="trickle", path="/api/v1/status", bytes=6, interval=0.3, delay=0.2)
        url = urlsplit(self.standin["api"])
        connection = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        asked = time.monotonic()
        connection.request("GET", "/api/v1/status")
        response = connection.getresponse()
        self.assertGreaterEqual(time.monotonic() - asked, 0.2)
        pieces = []
        while piece := response.read1(100):
            pieces.append(piece)
        connection.close()
        self.assertEqual(b"".join(pieces), b'{"status": "pass"}')
        self.assertTrue(all(len(p) <= 6 for p in pieces), pieces)

    def test_replacing_faults(self):
        cases = [
            ({"kind": "status", "status": 503, "body": "busy", "content_type": "text/plain",
              "headers": {"Retry-After": "5"}}, 503, "text/plain", b"busy"),
            ({"kind": "captive_portal"}, 200, "text/html; charset=utf-8", None),
            ({"kind": "malformed_json"}, 200, "application/json", b'{"status": "pa'),
            ({"kind": "mistyped_json"}, 200, "application/json", b'{"status": 1}'),
            ({"kind": "redirect"}, 302, None, b""),
            ({"kind": "redirect", "location": "gopher://127.0.0.1/", "status": 301}, 301, None, b""),
        ]
        for spec, status, content_type, body in cases:
            with self.subTest(spec=spec):
                self.standin.control("faults", "DELETE")
                self.standin.fault(path="/api/v1/status", **spec)
                answer = self.api("/status")
                self.assertEqual(answer.status, status)
                self.assertEqual(answer.header("Content-Type"), content_type)
                if body is not None:
                    self.assertEqual(answer.body, body)
        self.assertEqual(self.api("/status").header("Location"), "gopher://127.0.0.1/")
        self.assertEqual(self.api("/status").header("Retry-After"), None)

    def test_captive_portal_without_a_path_answers_everything(self):
        self.standin.fault(kind="captive_portal")
        for url in (self.standin["api"] + "/status", self.standin["files"] + SAMPLES,
                    self.standin["update"] + "/latest/manifest.json", self.standin["accounts"] + "/oidc/token"):
            with self.subTest(url=url):
                answer = fetch(url)
                self.assertEqual(answer.status, 200)
                self.assertIn(b"Accept the terms", answer.body)

    def test_mistyped_json_changes_the_kind_of_every_value(self):
        self.standin.fault(kind="mistyped_json", path="/api/v1/users/whoami")
        user = self.api("/users/whoami", bearer=self.standin.token()).json()
        self.assertEqual(user, {"id": 1, "email": 1, "email_verified": "true"})
        self.standin.fault(kind="mistyped_json", path="/latest/manifest.json")
        self.assertEqual(fetch(self.standin["update"] + "/latest/manifest.json").status, 200,
                         "a reply that is no JSON of the route's own stays as it is")

    def test_huge_length_announces_more_than_comes(self):
        self.standin.fault(kind="huge_length", path="/api/v1/status")
        status, headers, body = self.raw("api", "/status")
        self.assertEqual(dict(headers)["Content-Length"], str(1 << 62))
        self.assertEqual(body, b'{"status": "pass"}')

    def test_endless_goes_on_past_the_body_without_a_length(self):
        self.standin.fault(kind="endless", path=SAMPLES)
        url = urlsplit(self.standin["files"] + SAMPLES)
        connection = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        try:
            connection.request("HEAD", url.path)
            head = connection.getresponse()
            head.read()
            self.assertEqual(head.getheader("Content-Length"), str(SAMPLES_SIZE))
            connection.request("GET", url.path)
            response = connection.getresponse()
            self.assertIsNone(response.getheader("Content-Length"))
            body = b""
            while len(body) < 2 * SAMPLES_SIZE:
                body += response.read1(65536)
            self.assertEqual(body[SAMPLES_SIZE:2 * SAMPLES_SIZE], bytes(SAMPLES_SIZE))
        finally:
            connection.close()

    def test_lower_case_header_names(self):
        self.standin.fault(kind="lower_case_headers", path=SAMPLES)
        status, headers, body = self.raw("files", SAMPLES, {"Range": "bytes=100-199"})
        self.assertEqual(status, 206)
        self.assertIn(("content-range", "bytes 100-199/204800"), headers)
        self.assertTrue(all(name == name.lower() for name, _ in headers), headers)

    def test_redirect_loop_never_ends(self):
        self.standin.fault(kind="redirect_loop", path="/api/v1/status")
        location = self.api("/status").header("Location")
        for step in range(1, 15):
            self.assertEqual(urlsplit(location).path, "/_standin/loop/%d" % step)
            location = fetch(location).header("Location")

    def test_faults_match_by_service_method_path_and_count(self):
        self.standin.fault(kind="status", status=500, service="files", method="get", path="/artifacts/*", count=2)
        cases = [(self.standin["api"] + "/status", "GET", 200),
                 (self.standin["files"] + SAMPLES, "HEAD", 200),
                 (self.standin["files"] + SAMPLES, "GET", 500),
                 (self.standin["files"] + "/images/tolvin.png", "GET", 200),
                 (self.standin["files"] + SAMPLES, "GET", 500),
                 (self.standin["files"] + SAMPLES, "GET", 200)]
        for url, method, status in cases:
            with self.subTest(url=url, method=method):
                self.assertEqual(fetch(url, method).status, status)

    def test_the_first_fault_set_takes_the_request_and_the_list_shows_counts_left(self):
        self.standin.fault(kind="status", status=501, path="/api/v1/status", count=3)
        self.standin.fault(kind="status", status=502, path="/api/v1/status")
        self.assertEqual(self.api("/status").status, 501)
        listed = self.standin.control("faults").json()["faults"]
        self.assertEqual([(f["status"], f["count"]) for f in listed], [(501, 2), (502, None)])
        self.standin.control("faults", "DELETE")
        self.assertEqual(self.api("/status").status, 200)

    def test_faults_that_make_no_sense_are_refused(self):
        for spec in ({"kind": "explode"}, {"kind": "drop", "before": 3}, {"kind": "drop", "count": 0},
                     {"kind": "drop", "count": "2"}, {"kind": "drop", "after": "100"},
                     {"kind": "flip", "offsets": 3}, {"kind": "status", "headers": ["Retry-After"]},
                     {"kind": "status", "content_type": 5}, ["not an object"]):
            with self.subTest(spec=spec):
                answer = self.standin.control("faults", "POST", spec)
                self.assertEqual(answer.status, 400)
                self.assertIn("error", answer.json())
        self.assertEqual(self.standin.control("faults").json()["faults"], [])
        both = self.standin.control("faults", "POST", [{"kind": "drop"}, {"kind": "flip"}])
        self.assertEqual(both.json(), {"added": 2})


class LogTest(StandinTestCase):
    def test_every_request_is_logged_with_its_parts_but_control_requests_are_not(self):
        self.api("/status?a=1&b=%20")
        body, headers = form({"limit": "1000"})
        self.api("/vesk/owned", "GET", body, headers, bearer="t0ken")
        fetch(self.standin["files"] + SAMPLES, "HEAD")
        self.standin.control("faults")
        log = self.standin.log()
        self.assertEqual([(r["service"], r["method"], r["path"]) for r in log],
                         [("api", "GET", "/api/v1/status"), ("api", "GET", "/api/v1/vesk/owned"),
                          ("files", "HEAD", SAMPLES)])
        self.assertEqual(log[0]["query"], "a=1&b=%20")
        self.assertEqual(log[1]["body"], "limit=1000")
        self.assertEqual(log[1]["body_length"], 10)
        self.assertEqual(log[1]["headers"]["Authorization"], "Bearer t0ken")
        self.standin.control("log", "DELETE")
        self.assertEqual(self.standin.log(), [])

    def test_a_chunked_body_is_read_whole_and_header_names_kept_as_sent(self):
        url = urlsplit(self.standin["api"])
        connection = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        connection.request("POST", "/api/v1/status", body=iter([b"abc", b"defg"]), encode_chunked=True,
                           headers={"x-Probe-CASE": "as sent"})
        connection.getresponse().read()
        connection.close()
        entry = self.standin.log()[0]
        self.assertEqual((entry["body"], entry["body_length"]), ("abcdefg", 7))
        self.assertEqual(entry["headers"]["x-Probe-CASE"], "as sent")


def openssl(*arguments):
    subprocess.run(["openssl"] + list(arguments), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_signing_authority(folder):
    """A CA (ca.pem) and a code signer it issued (signer.pem, signer.key), made as scripts/dev-signing.sh makes
    them."""
    path = lambda name: os.path.join(folder, name)  # noqa: E731
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-sha256", "-days", "2",
            "-subj", "/CN=Stand-in Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign", "-keyout", path("ca.key"), "-out", path("ca.pem"))
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-subj", "/CN=Tolvin Release Signing", "-keyout", path("signer.key"), "-out", path("signer.csr"))
    with open(path("signer.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-sha256", "-days", "1", "-in", path("signer.csr"), "-CA", path("ca.pem"),
            "-CAkey", path("ca.key"), "-CAcreateserial", "-extfile", path("signer.ext"), "-out", path("signer.pem"))


def cms_verifies(content, signature, ca):
    """Whether openssl accepts the detached DER CMS signature of the file, with a chain ending at the CA."""
    return subprocess.run(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                           "-content", content, "-CAfile", ca, "-purpose", "any", "-out", os.devnull],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def run_clean(program, *arguments):
    """Runs the program as the helper does: with an empty environment, from the root folder."""
    return subprocess.run([program] + list(arguments), env={}, cwd="/", stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def tree(folder):
    """Every path below the folder, relative to it."""
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, folders, files in os.walk(folder) for name in folders + files)


class SignedSampleTest(StandinTestCase):
    """The sample signed with a key and certificate, its installers writing below a machine-wide folder whose
    name a shell would misread unquoted."""

    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.TemporaryDirectory(prefix="tolvin-standin-keys-")
        cls.machine = tempfile.TemporaryDirectory(prefix="tolvin-standin-machine-")
        cls.machine_dir = os.path.join(cls.machine.name, "it's $HOME `id` dir")
        make_signing_authority(cls.keys.name)
        cls.arguments = ("--machine-dir", cls.machine_dir, "--sign-key", os.path.join(cls.keys.name, "signer.key"),
                         "--sign-cert", os.path.join(cls.keys.name, "signer.pem"))
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.keys.cleanup()
        cls.machine.cleanup()

    def download(self, base, path):
        """The file and its ".sig" fetched into a folder of the test's own; the file's local path."""
        folder = tempfile.mkdtemp(prefix="download-", dir=self.machine.name)
        local = os.path.join(folder, os.path.basename(path))
        for suffix in ("", ".sig"):
            answer = fetch(self.standin[base] + "/" + path + suffix)
            self.assertEqual(answer.status, 200, path + suffix)
            self.assertEqual(answer.header("Last-Modified"), "Thu, 01 Jan 2026 00:00:00 GMT")
            with open(local + suffix, "wb") as f:
                f.write(answer.body)
        os.chmod(local, 0o755)
        return local

    def artifacts(self):
        """Every artifact of the catalogue and of its later releases."""
        owned = self.standin.catalogue()["owned"]
        later = [release for releases in self.standin.catalogue("releases.json").values() for release in releases]
        return [artifact for element in owned + later for artifact in element["artifacts"]]

    def update_installer(self):
        return fetch(self.standin["update"] + "/latest/manifest.json").json()["data"][0]

    def test_artifacts_and_the_update_installer_match_their_files(self):
        update = self.update_installer()
        files = [("files", a["file"], a["size"], a["sha256"]) for a in self.artifacts()]
        for base, path, size, digest in files + [("update", update["source_path"], update["size"], update["sha256"])]:
            with self.subTest(path=path):
                body = fetch(self.standin[base] + "/" + path).body
                self.assertEqual((len(body), hashlib.sha256(body).hexdigest()), (size, digest))
        for artifact in self.artifacts():
            with self.subTest(destination=artifact["destination_path"]):
                parts = artifact["destination_path"].split("/")
                self.assertTrue(all(part not in ("", ".", "..") and "\\" not in part for part in parts))

    def test_every_executable_is_signed_by_the_given_key(self):
        ca = os.path.join(self.keys.name, "ca.pem")
        executables = [("files", a["file"]) for a in self.artifacts() if a["is_executable"]]
        for base, path in executables + [("update", self.update_installer()["source_path"])]:
            with self.subTest(path=path):
                local = self.download(base, path)
                self.assertTrue(cms_verifies(local, local + ".sig", ca))
                with open(local, "ab") as f:
                    f.write(b"\n")
                self.assertFalse(cms_verifies(local, local + ".sig", ca), "the signature covers the file's bytes")

    def test_an_installer_leaves_a_package_whose_uninstaller_removes_it_and_its_marker(self):
        ca = os.path.join(self.keys.name, "ca.pem")
        aurora, nimbus = self.standin.catalogue()["owned"][:2]
        later = self.standin.catalogue("releases.json")[aurora["product"]["id"]][0]
        cases = [(aurora["artifacts"][0]["file"], "files", "com.tolvin.aurorakeys", "2.1.0", "/VERYSILENT"),
                 (later["artifacts"][0]["file"], "files", "com.tolvin.aurorakeys", "2.2.0", "/VERYSILENT"),
                 (nimbus["artifacts"][0]["file"], "files", "com.tolvin.nimbusverb", "1.0.3", "/VERYSILENT"),
                 (self.update_installer()["source_path"], "update", "app.tolvin.TolvinVesk", "1.4.0.1", "/SILENT")]
        marker = os.path.join(self.machine_dir, "tolvin-standin-markers")
        packages = os.path.join(self.machine_dir, "Tolvin", "uninstall")
        for path, base, bundle, version, switch in cases:
            with self.subTest(path=path):
                shutil.rmtree(self.machine_dir, ignore_errors=True)
                installer = self.download(base, path)
                for wrong in ((), ("/SILENT" if switch == "/VERYSILENT" else "/VERYSILENT",), (switch, switch)):
                    self.assertEqual(run_clean(installer, *wrong), 2)
                    self.assertFalse(os.path.exists(self.machine_dir), "a refused run writes nothing")

                self.assertEqual(run_clean(installer, switch), 0)
                with open(os.path.join(marker, bundle + ".installed")) as f:
                    self.assertEqual(f.read(), "%s %s\n" % (bundle, version))
                package = os.path.join(packages, bundle)
                self.assertEqual(sorted(os.listdir(package)), ["uninstall", "uninstall.sig"])
                uninstall = os.path.join(package, "uninstall")
                self.assertTrue(os.access(uninstall, os.X_OK))
                self.assertTrue(cms_verifies(uninstall, uninstall + ".sig", ca))

                self.assertEqual(run_clean(uninstall, "/SILENT"), 2)
                self.assertTrue(os.path.exists(package))
                self.assertEqual(run_clean(uninstall, "/VERYSILENT"), 0)
                self.assertEqual(tree(self.machine_dir), ["Tolvin", "Tolvin/uninstall", "tolvin-standin-markers"])

    def test_another_products_package_outlives_an_uninstall(self):
        aurora, nimbus = self.standin.catalogue()["owned"][:2]
        shutil.rmtree(self.machine_dir, ignore_errors=True)
        for element in (aurora, nimbus):
            self.assertEqual(run_clean(self.download("files", element["artifacts"][0]["file"]), "/VERYSILENT"), 0)
        packages = os.path.join(self.machine_dir, "Tolvin", "uninstall")
        self.assertEqual(run_clean(os.path.join(packages, "com.tolvin.aurorakeys", "uninstall"), "/VERYSILENT"), 0)
        self.assertEqual(os.listdir(packages), ["com.tolvin.nimbusverb"])
        self.assertEqual(os.listdir(os.path.join(self.machine_dir, "tolvin-standin-markers")),
                         ["com.tolvin.nimbusverb.installed"])

    def test_a_later_release_put_in_the_catalogue_is_what_the_api_offers(self):
        self.addCleanup(self.standin.put_catalogue, self.standin.catalogue())
        catalogue = self.standin.catalogue()
        aurora = catalogue["owned"][0]
        later = self.standin.catalogue("releases.json")[aurora["product"]["id"]][0]
        catalogue["owned"][0] = dict(aurora, **later)
        self.standin.put_catalogue(catalogue)

        offered = self.api("/vesk/owned", bearer=self.standin.token()).json()["data"][0]
        self.assertEqual(offered["iteration"]["version_string"], "2.2.0")
        kept = [a["destination_path"] for a in offered["artifacts"] if not a["is_executable"]]
        self.assertEqual(kept, ["Aurora Keys/Samples.bin"], "the later release drops the presets")
        self.assertEqual(offered["artifacts"][1], {k: v for k, v in aurora["artifacts"][1].items() if k != "file"},
                         "the samples stay the same file")
        installer = offered["artifacts"][0]
        self.assertNotEqual(installer["id"], aurora["artifacts"][0]["id"])
        answer = self.api("/artifacts/%s/actions/download" % installer["id"], "POST", b"", bearer=self.standin.token())
        self.assertEqual(hashlib.sha256(fetch(answer.header("Location")).body).hexdigest(), installer["sha256"])


class MachineFolderTest(unittest.TestCase):
    def installer_text(self, *arguments, environment):
        standin = Standin(*arguments, environment=dict(os.environ, **environment))
        try:
            return fetch(standin["files"] + INSTALLER).body.decode()
        finally:
            standin.close()

    def test_the_folder_baked_into_the_installers(self):
        cases = [((), {"TOLVIN_COMMON_APP_DATA_DIR": "/srv/common"}, "/srv/common"),
                 ((), {"TOLVIN_COMMON_APP_DATA_DIR": "relative/common"}, "/var/lib"),
                 ((), {"TOLVIN_COMMON_APP_DATA_DIR": ""}, "/var/lib"),
                 (("--machine-dir", "/opt/given"), {"TOLVIN_COMMON_APP_DATA_DIR": "/srv/common"}, "/opt/given")]
        for arguments, environment, folder in cases:
            with self.subTest(arguments=arguments, environment=environment):
                text = self.installer_text(*arguments, environment=environment)
                self.assertEqual(len(text), 16384, "an installer's size does not depend on the folder")
                self.assertIn("\nmkdir -p {0}/tolvin-standin-markers {0}/Tolvin/uninstall/com.tolvin.aurorakeys\n"
                              .format(folder), text)
                self.assertIn(" >%s/tolvin-standin-markers/com.tolvin.aurorakeys.installed\n" % folder, text)


if __name__ == "__main__":
    unittest.main()
