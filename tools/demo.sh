#!/usr/bin/env bash
# The demo: today the engine, its stand-in service and mailctl; the desktop
# window joins when the shell lands.
set -euo pipefail
cat <<'MSG'
Ornevo Mail's engine is built. The desktop window and its web interface are
not part of this build yet; when they are, this starts the stand-in service on
loopback and opens the app against it. Until then:
  make test                                  runs every suite
  build/tools/fake-service/fake-service --seed tools/fake-service/demo-world.json
  build/tools/mailctl/mailctl --data-dir /tmp/ov --key-file KEY call accounts
MSG
