#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Idempotent: when everything is present it says nothing and changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang llvm libclang-rt-14-dev clang-format
  # What scripts/check-format.sh checks the shell scripts with.
  shellcheck
  juce-modules-source
  # What JUCE's audio formats decode FLAC and Ogg Vorbis through; libFLAC's
  # encoder is also the peer of bench/audio_files_lossless_bench.cpp.
  libflac-dev libvorbis-dev libogg-dev
  liblua5.4-dev
  nlohmann-json3-dev
  libspdlog-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev
  # The command line that scripts/dev-signing.sh signs the programs with.
  openssl
  # What starts the helper program with administrator rights (on Debian 12 the
  # package of its own that policykit-1 only pulls in).
  pkexec
  libeigen3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # What the rate converter benchmark compares with.
  libsamplerate0-dev
  xvfb xauth openbox
  # The stand-in of the web services, and the client the network benchmark compares with.
  python3 curl
  fonts-dejavu-core
  # The default project's fonts, embedded under the product's font names.
  fonts-open-sans
  # JUCE's audio devices, which tolvin-project --audio plays on.
  libasound2-dev
  # The sign-in's refresh token lives in the Secret Service; its tests run a
  # real gnome-keyring daemon on a private session bus.
  libsecret-1-dev gnome-keyring dbus
  # Desktop notifications go through libnotify; their tests run a stand-in
  # notification server (GDBus from Debian's Python) on a private session bus.
  libnotify-dev dbus-daemon python3-gi gir1.2-glib-2.0
  # Deleted user files go to the desktop's trash through GIO.
  libglib2.0-dev
  # scripts/run.sh --screenshot and the program's end-to-end check click in its
  # window on a virtual display and save the window as a PNG (ImageMagick's import).
  xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
