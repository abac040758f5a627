"""Whether any file below a logs folder holds a secret that the stand-in of the web services handed out or
was sent during the run: every bearer token, code, verifier, refresh and ID token from its request log,
every presigned address of the file host, and the account's e-mail address from its catalogue.

    python3 logs_hold_no_secret.py CONTROL DATA LOGS KIND...

CONTROL is the stand-in's control endpoint, DATA its data folder; each KIND ("access token", "refresh
token", "ID token", "code", "verifier", "e-mail address", "presigned address") must have been seen at least
once, so that a run that never got so far cannot pass. Exits with 0 when no file holds any of them, else
with 1 after naming each file and what it holds."""

import json
import os
import sys
import urllib.request
from urllib.parse import parse_qs


def handed_out(control, data):
    """(kind, value) of every secret of the run."""
    with urllib.request.urlopen(control + "/log", timeout=30) as reply:
        requests = json.load(reply)["requests"]
    secrets = set()
    for request in requests:
        headers = {name.lower(): value for name, value in request["headers"].items()}
        if headers.get("authorization", "").startswith("Bearer "):
            secrets.add(("access token", headers["authorization"][len("Bearer "):]))
        query = parse_qs(request["query"])
        form = parse_qs(request["body"]) if "x-www-form-urlencoded" in headers.get("content-type", "") else {}
        for value in query.get("id_token_hint", []):
            secrets.add(("ID token", value))
        for name, kind in (("code", "code"), ("code_verifier", "verifier"), ("refresh_token", "refresh token")):
            for value in form.get(name, []):
                secrets.add((kind, value))
        for value in form.get("token", []):
            hint = form.get("token_type_hint", ["access_token"])[0]
            secrets.add(("refresh token" if hint == "refresh_token" else "access token", value))
        if "X-Amz-Signature" in query:
            secrets.add(("presigned address", request["query"]))
            secrets.add(("presigned address", query["X-Amz-Signature"][0]))
    with open(os.path.join(data, "catalogue.json"), encoding="utf-8") as f:
        secrets.add(("e-mail address", json.load(f)["user"]["email"]))
    return {(kind, value) for kind, value in secrets if value}


def main(control, data, logs, *kinds):
    secrets = handed_out(control, data)
    missing = sorted(set(kinds) - {kind for kind, _ in secrets})
    if missing:
        print("the run never handed out: " + ", ".join(missing), file=sys.stderr)
        return 1
    found = []
    for folder, _, names in os.walk(logs):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                content = f.read()
            found += ["%s holds the %s %s" % (path, kind, value)
                      for kind, value in sorted(secrets) if value.encode() in content]
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: logs_hold_no_secret.py CONTROL DATA LOGS KIND...")
    sys.exit(main(*sys.argv[1:]))
