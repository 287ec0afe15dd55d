#!/usr/bin/env bash
# Installs every Debian package that building, testing and running KivoPlayer needs.
# Idempotent: when everything is present it changes nothing and asks no package server.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  # playback engine
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev
  libavdevice-dev libsdl2-dev ffmpeg
  # storage, text, resources
  libsqlite3-dev libfmt-dev nlohmann-json3-dev
  # windows and drawing (libwxgtk3.2-dev holds the GL canvas; GTK for GDK's X11 calls)
  libwxgtk3.2-dev libgtk-3-dev libglew-dev libgl-dev
  libx11-dev libxext-dev libxss-dev libxrandr-dev libfontconfig-dev fonts-dejavu-core librsvg2-bin
  # system services
  libpulse-dev libglib2.0-dev libcurl4-openssl-dev libssl-dev ca-certificates
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth libgl1-mesa-dri libxtst-dev xdotool
  # a compositing manager for the tests of translucent windows
  xcompmgr
  # a window manager for the tests of moving, sizing and minimising the main window
  openbox
  # the German locale of the number-format tests is built with localedef from its sources
  locales
  # moves, sizes and scrolls windows from outside in the log console's tests
  xdotool
  clang-14 libclang-rt-14-dev
)

# The sound-output watcher's tests start a private PulseAudio server. A desktop whose sound
# server is PipeWire must keep it (the two packages exclude each other): those tests then skip.
if [ "$(dpkg-query -W -f='${db:Status-Status}' pipewire-pulse 2>/dev/null || true)" != "installed" ]; then
  packages+=(pulseaudio pulseaudio-utils)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
