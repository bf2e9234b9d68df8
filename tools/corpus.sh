# Where the shared test corpus is, for shell scripts (source this file):
# $OV_CORPUS, else shared/corpus beside the source tree — the same rule as the
# engine's tests and web/tests/corpus.mjs.
#   corpus_file RELATIVE   prints the file's path, or nothing when it is not there
corpus_file() {
  local root
  root=${OV_CORPUS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/../shared/corpus}
  [ -f "$root/$1" ] && printf '%s\n' "$root/$1"
  return 0
}
