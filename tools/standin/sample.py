"""The small sample catalogue that --sample writes into the data folder.

Text values of catalogue.json may hold {api}, {accounts}, {files} and {update}: the stand-in puts the
services' base URLs in their place when it answers, since the ports are known only once it listens."""

import hashlib
import json
import os
import struct
import zlib

# Every sample file carries this modification time (2026-01-01 00:00:00 UTC), so a test can expect it.
SAMPLE_TIME = 1767225600

USER = {"id": "5f0c6a7e-2b1d-4c8e-9a3f-1d2e3f4a5b6c", "email": "ada@example.com", "email_verified": True}

COMPANY = {"id": "0b7d5c1e-8f2a-4e6b-b1c9-3a4d5e6f7a8b", "name": "Tolvin Audio",
           "logo_url": "{files}/images/tolvin.png", "homepage_url": "https://tolvin.example"}


def pseudo_bytes(seed, size):
    """size bytes that depend only on the seed."""
    out = bytearray()
    block = hashlib.sha256(seed.encode()).digest()
    while len(out) < size:
        out += block
        block = hashlib.sha256(block).digest()
    return bytes(out[:size])


def png(red, green, blue, side=16):
    """A square PNG of one colour."""
    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))
    row = b"\x00" + bytes((red, green, blue)) * side
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * side)) + chunk(b"IEND", b"")


class Writer:
    def __init__(self, data):
        self.data = data

    def put(self, relative, content):
        path = os.path.join(self.data, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (SAMPLE_TIME, SAMPLE_TIME))
        return content

    def signed(self, relative, content):
        """The file and its detached signature beside it (relative + ".sig")."""
        self.put(relative, content)
        digest = hashlib.sha256(content).hexdigest()
        self.put(relative + ".sig", ("%s  %s\n" % (digest, os.path.basename(relative))).encode())
        return content

    def artifact(self, artifact_id, file, content, destination, executable, platform, category):
        (self.signed if executable else self.put)(os.path.join("files", file), content)
        return {"id": artifact_id, "sha256": hashlib.sha256(content).hexdigest(), "size": len(content),
                "destination_path": destination, "is_executable": executable, "platform": platform,
                "category": category, "file": file}


def product(product_id, name, slug):
    return {"id": product_id, "name": name, "icon_url": "{files}/images/%s.png" % slug,
            "url": "https://tolvin.example/products/%s" % slug, "bundle_id": "com.tolvin." + slug.replace("-", ""),
            "company": COMPANY}


def iteration(iteration_id, version, tier, types):
    return {"id": iteration_id, "version_string": version, "platforms": ["windows_x64"],
            "released_at": "2026-01-01T00:00:00Z", "artifact_types": types, "tier": tier}


def write(data):
    w = Writer(data)
    for slug, colour in (("tolvin", (40, 40, 40)), ("aurora-keys", (200, 120, 40)), ("nimbus-verb", (60, 120, 200)),
                         ("strata-drums", (120, 60, 160)), ("quill-bass", (40, 160, 90))):
        w.put("files/images/%s.png" % slug, png(*colour))

    owned = [
        {"product": product("3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f", "Aurora Keys", "aurora-keys"),
         "iteration": iteration("7e2d4c6a-1b3f-4a5e-9c8d-2f1e0d9c8b7a", "2.1.0", "stable", ["content", "executable"]),
         "artifacts": [
             w.artifact("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", "artifacts/aurora-keys/AuroraKeysSetup.exe",
                        pseudo_bytes("aurora installer", 65536), "AuroraKeysSetup.exe", True, "windows_x64", "vst"),
             w.artifact("b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e", "artifacts/aurora-keys/Samples.bin",
                        pseudo_bytes("aurora samples", 204800), "Aurora Keys/Samples.bin", False, "any", "content"),
         ]},
        {"product": product("4d2e0b3f-7e5c-4a8b-9f3d-0c1b2e3d4f5a", "Nimbus Verb", "nimbus-verb"),
         "iteration": iteration("8f3e5d7b-2c4a-4b6f-8d9e-3a2f1e0d9c8b", "1.0.3", "beta", ["executable"]),
         "artifacts": [
             w.artifact("c3d4e5f6-a7b8-4c9d-8e1f-2a3b4c5d6e7f", "artifacts/nimbus-verb/NimbusVerbSetup.exe",
                        pseudo_bytes("nimbus installer", 49152), "NimbusVerbSetup.exe", True, "windows_x64", "vst"),
         ]},
    ]
    discover = [
        {"products": [product("5e3f1c4a-8f6d-4b9c-8a4e-1d2c3f4e5a6b", "Strata Drums", "strata-drums")],
         "iterations": [iteration("9a4f6e8c-3d5b-4c7a-9e0f-4b3a2f1e0d9c", "3.0.0", "stable", ["content", "executable"])]},
        {"products": [product("6f4a2d5b-9a7e-4c0d-9b5f-2e3d4a5f6b7c", "Quill Bass", "quill-bass")],
         "iterations": [iteration("0b5a7f9d-4e6c-4d8b-8f1a-5c4b3a2f1e0d", "1.2.0", "stable", ["content"])]},
    ]
    catalogue = {"user": USER, "owned": owned, "discover": discover}
    w.put("catalogue.json", json.dumps(catalogue, indent=2).encode())

    installer = w.signed("update/installers/TolvinVeskSetup-1.4.0.1.exe", pseudo_bytes("vesk installer", 98304))
    entry = {"source_path": "installers/TolvinVeskSetup-1.4.0.1.exe", "platform": "windows_x64",
             "size": len(installer), "sha256": hashlib.sha256(installer).hexdigest()}
    w.put("update/latest/manifest.json", json.dumps({"version_string": "1.4.0.1", "data": [entry]}).encode())
    w.put("update/1.4.0.0/manifest.json", json.dumps({"version_string": "1.4.0.0", "data": [entry]}).encode())
