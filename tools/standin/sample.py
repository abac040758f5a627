"""The small sample catalogue that --sample writes into the data folder.

Text values of catalogue.json may hold {api}, {accounts}, {files} and {update}: the stand-in puts the
services' base URLs in their place when it answers, since the ports are known only once it listens."""

import hashlib
import json
import os
import struct
import zlib

import sample_installers as installers

# Every sample file carries this modification time (2026-01-01 00:00:00 UTC), so a test can expect it.
SAMPLE_TIME = 1767225600

USER = {"id": "5f0c6a7e-2b1d-4c8e-9a3f-1d2e3f4a5b6c", "email": "ada@example.com", "email_verified": True}

AURORA_KEYS = "3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f"
VESK_BUNDLE = "app.tolvin.TolvinVesk"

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
    def __init__(self, data, signer):
        self.data = data
        self.signer = signer

    def put(self, relative, content):
        path = os.path.join(self.data, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (SAMPLE_TIME, SAMPLE_TIME))
        return content

    def signed(self, relative, content):
        """The executable and its detached signature beside it (relative + ".sig")."""
        self.put(relative, content)
        os.chmod(os.path.join(self.data, relative), 0o755)
        self.put(relative + ".sig", self.signer.signature(os.path.basename(relative), content))
        return content

    def artifact(self, artifact_id, file, content, destination, executable, platform, category):
        (self.signed if executable else self.put)(os.path.join("files", file), content)
        return {"id": artifact_id, "sha256": hashlib.sha256(content).hexdigest(), "size": len(content),
                "destination_path": destination, "is_executable": executable, "platform": platform,
                "category": category, "file": file}


def product(product_id, name, slug):
    return {"id": product_id, "name": name, "icon_url": "{files}/images/%s.png" % slug,
            "url": "https://tolvin.example/products/%s" % slug, "bundle_id": bundle_of(slug), "company": COMPANY}


def bundle_of(slug):
    return "com.tolvin." + slug.replace("-", "")


def iteration(iteration_id, version, tier, types, platforms=("linux_x64",)):
    return {"id": iteration_id, "version_string": version, "platforms": list(platforms),
            "released_at": "2026-01-01T00:00:00Z", "artifact_types": types, "tier": tier}


class Products:
    """The owned products' releases, with their files written as they are made."""

    def __init__(self, writer, machine_dir):
        self.w = writer
        self.machine_dir = machine_dir

    def installer(self, artifact_id, name, slug, version):
        setup = name.replace(" ", "") + "Setup.sh"
        content = installers.installer(name, bundle_of(slug), version, self.machine_dir, self.w.signer)
        return self.w.artifact(artifact_id, "artifacts/%s/%s/%s" % (slug, version, setup), content, setup, True,
                               "linux_x64", "vst")

    def content(self, artifact_id, slug, destination, size):
        return self.w.artifact(artifact_id, "artifacts/%s/%s" % (slug, destination.split("/", 1)[1]),
                               pseudo_bytes(slug + " " + destination, size), destination, False, "any", "content")

    def aurora_keys(self):
        """Aurora Keys 2.1.0, and 2.2.0, which drops the presets."""
        samples = self.content("b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e", "aurora-keys", "Aurora Keys/Samples.bin",
                               204800)
        presets = self.content("d4e5f6a7-b8c9-4d0e-8f1a-3b4c5d6e7f80", "aurora-keys",
                               "Aurora Keys/Presets/Factory.bin", 8192)
        first = {"iteration": iteration("7e2d4c6a-1b3f-4a5e-9c8d-2f1e0d9c8b7a", "2.1.0", "stable",
                                        ["content", "executable"]),
                 "artifacts": [self.installer("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", "Aurora Keys", "aurora-keys",
                                              "2.1.0"), samples, presets]}
        later = {"iteration": iteration("1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "2.2.0", "stable",
                                        ["content", "executable"]),
                 "artifacts": [self.installer("e5f6a7b8-c9d0-4e1f-9a2b-4c5d6e7f8091", "Aurora Keys", "aurora-keys",
                                              "2.2.0"), samples]}
        return first, later

    def nimbus_verb(self):
        return {"iteration": iteration("8f3e5d7b-2c4a-4b6f-8d9e-3a2f1e0d9c8b", "1.0.3", "beta", ["executable"]),
                "artifacts": [self.installer("c3d4e5f6-a7b8-4c9d-8e1f-2a3b4c5d6e7f", "Nimbus Verb", "nimbus-verb",
                                             "1.0.3")]}

    def cirrus_pads(self):
        """A release built for macOS only."""
        setup = "CirrusPadsSetup.pkg"
        return {"iteration": iteration("2d3e4f5a-6b7c-4d8e-9f0a-1b2c3d4e5f60", "1.1.0", "stable", ["executable"],
                                       ["macos_universal"]),
                "artifacts": [self.w.artifact("f6a7b8c9-d0e1-4f2a-8b3c-5d6e7f8091a2",
                                              "artifacts/cirrus-pads/1.1.0/" + setup,
                                              pseudo_bytes("cirrus installer", 32768), setup, True,
                                              "macos_universal", "vst")]}


def write(data, machine_dir, signer):
    """Writes the sample into the data folder; installers bake in machine_dir and are signed by the signer."""
    w = Writer(data, signer)
    for slug, colour in (("tolvin", (40, 40, 40)), ("aurora-keys", (200, 120, 40)), ("nimbus-verb", (60, 120, 200)),
                         ("cirrus-pads", (220, 220, 240)), ("strata-drums", (120, 60, 160)),
                         ("quill-bass", (40, 160, 90))):
        w.put("files/images/%s.png" % slug, png(*colour))

    products = Products(w, machine_dir)
    aurora, aurora_later = products.aurora_keys()
    owned = [
        dict(product=product(AURORA_KEYS, "Aurora Keys", "aurora-keys"), **aurora),
        dict(product=product("4d2e0b3f-7e5c-4a8b-9f3d-0c1b2e3d4f5a", "Nimbus Verb", "nimbus-verb"),
             **products.nimbus_verb()),
        dict(product=product("7a5b3e6c-0b8f-4d1e-8c6a-3f4e5b6c7d8e", "Cirrus Pads", "cirrus-pads"),
             **products.cirrus_pads()),
    ]
    discover = [
        {"products": [product("5e3f1c4a-8f6d-4b9c-8a4e-1d2c3f4e5a6b", "Strata Drums", "strata-drums")],
         "iterations": [iteration("9a4f6e8c-3d5b-4c7a-9e0f-4b3a2f1e0d9c", "3.0.0", "stable", ["content", "executable"])]},
        {"products": [product("6f4a2d5b-9a7e-4c0d-9b5f-2e3d4a5f6b7c", "Quill Bass", "quill-bass")],
         "iterations": [iteration("0b5a7f9d-4e6c-4d8b-8f1a-5c4b3a2f1e0d", "1.2.0", "stable", ["content"])]},
    ]
    w.put("catalogue.json", json.dumps({"user": USER, "owned": owned, "discover": discover}, indent=2).encode())
    w.put("releases.json", json.dumps({AURORA_KEYS: [aurora_later]}, indent=2).encode())

    source = "installers/TolvinVeskSetup-1.4.0.1.sh"
    installer = w.signed("update/" + source, installers.installer("Tolvin Vesk", VESK_BUNDLE, "1.4.0.1", machine_dir,
                                                                  signer, installers.SELF_UPDATE_SWITCH))
    entry = {"source_path": source, "platform": "linux_x64", "size": len(installer),
             "sha256": hashlib.sha256(installer).hexdigest()}
    w.put("update/latest/manifest.json", json.dumps({"version_string": "1.4.0.1", "data": [entry]}).encode())
    w.put("update/1.4.0.0/manifest.json", json.dumps({"version_string": "1.4.0.0", "data": [entry]}).encode())
