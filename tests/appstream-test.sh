#!/usr/bin/env bash
# AppStream's own validator on what software centres read: the metainfo file as written,
# and the installed tree of the package (launcher, icon and metainfo together). Pedantic,
# so any remark fails; no network, as CI has none (so the screenshots' addresses go unfetched).
# Usage: appstream-test.sh <metainfo file> <unpacked package root>
set -euo pipefail
metainfo=$1 root=$2
failures=0
timeout 120 appstreamcli validate --pedantic --no-net "$metainfo" || failures=$((failures + 1))
timeout 120 appstreamcli validate-tree --pedantic --no-net "$root" || failures=$((failures + 1))
installed="$root/usr/share/metainfo/${metainfo##*/}"
cmp -s "$metainfo" "$installed" || { echo "FAIL: the package lacks $installed"; failures=$((failures + 1)); }
((failures == 0)) || { echo "FAIL: $failures check(s)"; exit 1; }
echo "AppStream metadata valid, alone and installed"
