#!/usr/bin/env bash
# Debian's package checker, lintian, on the package the package test built: any error or
# warning fails, and so does any lesser tag not known to stay. It stays at info level:
#   hardening-no-fortify-functions  The commands are built with -D_FORTIFY_SOURCE=2, but the
#       only C library functions they call that have checked variants (memcpy, strlen) are
#       called on memory whose size the compiler cannot know, so none is replaced by its
#       checked variant and lintian finds none in the binary.
# Usage: lintian-test.sh <package test's out dir>
set -euo pipefail
debs=("$1"/deb/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one .deb, found: ${debs[*]}"; exit 1; }
known='^I: notebook: hardening-no-fortify-functions \[usr/bin/[^]/]+\]$'

# lintian's only word on stderr, when run by root as CI does, is that it runs as root.
report=$(timeout 300 lintian --pedantic --display-info --display-experimental --fail-on none "${debs[0]}" \
           2> >(grep -v 'running with root privileges is not recommended' >&2))
echo "lintian --pedantic --display-info --display-experimental ${debs[0]##*/}:"
echo "${report:-(nothing)}"
unexpected=$(grep -vE "$known" <<<"$report" | grep -v '^N:' || true)
if [[ -n $unexpected ]]; then
  echo "FAIL: lintian reports:"
  echo "$unexpected"
  exit 1
fi
echo "lintian finds nothing beyond the known info tag"
