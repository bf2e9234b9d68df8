#!/usr/bin/env bash
# Fails when the program BINARY still reads any of the test settings (the
# shell's and the updater's): a release build must hold none of their names,
# so no environment can script its page or point its updater elsewhere.
set -euo pipefail
binary=$1
hooks='OV_SHELL_DEVTOOLS|OV_SHELL_TEST_SCRIPT|OV_SHELL_SNAPSHOT|OV_SHELL_EXIT_AFTER_SNAPSHOT|OV_SHELL_TIMING|OV_SHELL_ZOOM|OV_SHELL_TEST_FILES|OV_UPDATE_ORIGIN|OV_UPDATE_PUBKEY|OV_UPDATE_INSTALLER|OV_UPDATE_AS_INSTALLED|OV_UPDATE_LOOP_DELAY_MS|OV_UPDATE_PACKAGE_LIMIT'
found=$(grep -aoE "$hooks" "$binary" | sort -u || true)
if [ -n "$found" ]; then
  echo "release check: $binary still reads test settings:" $found >&2
  exit 1
fi
echo "release check passed: $(basename "$binary") reads none of the test settings"
