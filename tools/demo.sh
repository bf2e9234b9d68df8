#!/usr/bin/env bash
# The demo: today the engine, its stand-in service and mailctl; the desktop
# window joins when the shell lands.
set -euo pipefail
cat <<'MSG'
Ornevo Mail is built. The desktop window is not part of this build yet:
the demo will start the stand-in service on loopback, open the desktop app
against it and show the inbox. Until then, run `make test` to exercise the
engine, its encrypted store and the service client.
MSG
