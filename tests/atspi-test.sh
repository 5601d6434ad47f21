#!/usr/bin/env bash
# Runs tests/atspi-test.py against the program on an X server without a screen (Xvfb),
# with a private D-Bus session that starts the AT-SPI bus and registry of its own.
# Usage: atspi-test.sh <program> <scratch folder>
set -euo pipefail
program=$(realpath "$1") scratch=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
cd "$scratch"
export XDG_RUNTIME_DIR=$scratch/runtime QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=
# The pyatspi of Debian's python3, whatever python3 comes first on the path.
timeout 300 xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$here/atspi-test.py" "$program" </dev/null
