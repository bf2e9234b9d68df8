#!/usr/bin/env bash
# Builds the package from BINARY into a scratch folder and has Debian's own
# tools look at it: dpkg-deb must read it, lintian must find no error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$("$here/build-deb.sh" "$1" "$out")
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "package check passed: $(basename "$deb")"
