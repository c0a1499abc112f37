#!/usr/bin/env bash
# Runs a corpus of Direct3D 9 shaders with D3DAssemble's answers against the
# project's native assembler: builds d3d9asm_cli in the native build (build/)
# and runs the corpus's own checker on it, which prints the shaders that
# differ and "N passed, M failed".
#
#   scripts/check-shader-corpus.sh CORPUS_DIR [--no-messages] [-v] [PATTERN...]
#
# CORPUS_DIR holds check_real.sh, which is given the options, the CLI and the
# patterns (shell globs on the shader names). Exit status: the checker's
# (0 all passed, 1 a difference, 2 the CLI could not be run), 2 for a usage
# error or a corpus without its checker.
set -euo pipefail

usage() {
  echo "usage: $0 CORPUS_DIR [--no-messages] [-v] [PATTERN...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
case "$1" in -*) usage ;; esac
corpus=$(cd "$1" 2>/dev/null && pwd) || { echo "$0: no corpus directory $1" >&2; exit 2; }
shift
checker="$corpus/check_real.sh"
[ -f "$checker" ] || { echo "$0: $corpus has no check_real.sh" >&2; exit 2; }
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-messages|-v) options+=("$1"); shift ;;
    -*) usage ;;
    *) break ;;
  esac
done

# The build talks on standard error, so that standard output holds the result.
cd "$(dirname "$0")/.."
if ! { scripts/install-deps.sh && cmake -S . -B build -G Ninja &&
       cmake --build build -j "${JOBS:-$(nproc)}" --target d3d9asm_cli; } >&2; then
  echo "$0: d3d9asm_cli cannot be built" >&2
  exit 2
fi
cli="$PWD/build/Tools/zrShaderAssembler/d3d9asm/d3d9asm_cli"

echo "== Shader corpus $corpus"
exec bash "$checker" "${options[@]}" "$cli" "$@"
