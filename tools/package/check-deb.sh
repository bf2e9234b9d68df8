#!/usr/bin/env bash
# Builds the package from BINARY into a scratch folder and has Debian's own
# tools look at it: dpkg-deb must read it, it must hold the HTML worker,
# lintian must find no error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$("$here/build-deb.sh" "$1" "$out")
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
# The program shows no message HTML without its sanitiser worker.
grep -q ' \./usr/lib/ornevo-mail/ornevo-html-worker$' <<<"$contents" ||
  { echo "package check: no usr/lib/ornevo-mail/ornevo-html-worker in the package" >&2; exit 1; }
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "package check passed: $(basename "$deb")"
