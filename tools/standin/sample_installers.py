"""The sample's Linux installers: small POSIX shell scripts that, run with their one switch, write a marker
file and leave an uninstall package whose executable "uninstall" (with its signature "uninstall.sig") removes
the marker and the package again.

The program's helper runs installers with a clean environment, so every path is baked into the scripts when
they are written: below the machine-wide folder DIR (what TOLVIN_COMMON_APP_DATA_DIR names for the program)
the marker is DIR/tolvin-standin-markers/BUNDLE.installed and the package DIR/Tolvin/uninstall/BUNDLE/."""

import hashlib
import os
import shlex
import subprocess

MARKERS_FOLDER = "tolvin-standin-markers"
PACKAGES_FOLDER = os.path.join("Tolvin", "uninstall")
# The switch the program's helper passes to product installers and uninstallers.
PRODUCT_SWITCH = "/VERYSILENT"
# The switch the self-update passes to the program's own installer.
SELF_UPDATE_SWITCH = "/SILENT"
# Installers and uninstallers find the usual tools without the caller's environment.
SCRIPT_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# Every installer is padded to this size, so sizes do not depend on the folder or the signature baked in.
INSTALLER_SIZE = 16384


def default_machine_dir():
    """The machine-wide folder as the program finds it: TOLVIN_COMMON_APP_DATA_DIR when absolute, else /var/lib."""
    value = os.environ.get("TOLVIN_COMMON_APP_DATA_DIR", "")
    return value if os.path.isabs(value) else "/var/lib"


def marker_path(machine_dir, bundle):
    return os.path.join(machine_dir, MARKERS_FOLDER, bundle + ".installed")


def package_path(machine_dir, bundle):
    return os.path.join(machine_dir, PACKAGES_FOLDER, bundle)


class Signer:
    """The detached signature "FILE.sig" of an executable: a DER CMS signature by the key and certificate
    when given (made as scripts/dev-signing.sh makes them), else the line "SHA256-HEX  NAME" of sha256sum."""

    def __init__(self, key=None, certificate=None):
        self.key = key
        self.certificate = certificate

    def signature(self, name, content):
        if self.key is None:
            return ("%s  %s\n" % (hashlib.sha256(content).hexdigest(), name)).encode()
        return subprocess.run(["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-signer", self.certificate,
                               "-inkey", self.key, "-outform", "DER"],
                              input=content, stdout=subprocess.PIPE, check=True).stdout


def printf_bytes(content):
    """A printf command of the shell that writes exactly these bytes."""
    out = []
    for byte in content:
        char = chr(byte)
        if char == "\n":
            out.append("\\n")
        elif char == "%":
            out.append("%%")
        elif 0x20 <= byte < 0x7F and char not in "\\'":
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return "printf '%s'" % "".join(out)


def script(comment, switch, commands):
    """A shell script that does the commands only when its one argument is the switch."""
    lines = ["#!/bin/sh", "# " + comment, "PATH=" + SCRIPT_PATH, "export PATH", "set -e",
             '[ "$#" -eq 1 ] && [ "$1" = %s ] || { echo "usage: $0 %s" >&2; exit 2; }' % (switch, switch)]
    return ("\n".join(lines + commands) + "\n").encode()


def uninstaller(name, bundle, machine_dir):
    return script("Uninstaller of the sample %s: removes its marker file and this package." % name,
                  PRODUCT_SWITCH,
                  ["rm -f " + shlex.quote(marker_path(machine_dir, bundle)),
                   "rm -rf " + shlex.quote(package_path(machine_dir, bundle))])


def padded(content, size):
    """The script with a comment line at its end that makes it size bytes long."""
    room = size - len(content) - len("#\n")
    if room < 0:
        raise ValueError("a sample installer needs more than %d bytes" % size)
    return content + b"#" + b"-" * room + b"\n"


def installer(name, bundle, version, machine_dir, signer, switch=PRODUCT_SWITCH):
    """The installer of a sample product, INSTALLER_SIZE bytes: leaves the uninstall package, then writes the
    marker "BUNDLE VERSION"."""
    removal = uninstaller(name, bundle, machine_dir)
    marker = marker_path(machine_dir, bundle)
    package = shlex.quote(package_path(machine_dir, bundle))
    commands = ["umask 022",
                "mkdir -p %s %s" % (shlex.quote(os.path.dirname(marker)), package),
                "%s >%s/uninstall" % (printf_bytes(removal), package),
                "%s >%s/uninstall.sig" % (printf_bytes(signer.signature("uninstall", removal)), package),
                "chmod 755 %s/uninstall" % package,
                "%s >%s" % (printf_bytes(("%s %s\n" % (bundle, version)).encode()), shlex.quote(marker))]
    comment = "Installer of the sample %s %s: writes its marker file and leaves an uninstall package." % (name, version)
    return padded(script(comment, switch, commands), INSTALLER_SIZE)
