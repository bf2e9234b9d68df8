#!/bin/sh
# Builds web/dist unless it is newer than every file it is made from (`make
# build` has just built it, say), so the browser tests never run against stale
# pages and never pay for a second build of the same sources.
set -eu
cd "$(dirname "$0")/.."
if [ -f dist/index.html ] &&
  [ -z "$(find src public index.html vite.config.ts tsconfig.json package.json package-lock.json -newer dist/index.html -print 2>/dev/null | head -n 1)" ]; then
  echo "web/dist is up to date"
  exit 0
fi
exec npm run --silent build >/dev/null
