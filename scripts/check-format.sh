#!/usr/bin/env bash
# Fails when a C++ file differs from the committed .clang-format style (prints which, and how).
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench tools -name '*.cpp' -o -name '*.h')
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/zyn-format.$$; then
  head -n 60 /tmp/zyn-format.$$ >&2
  rm -f /tmp/zyn-format.$$
  echo "format: these files differ from .clang-format; run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  exit 1
fi
rm -f /tmp/zyn-format.$$
echo "format: ${#files[@]} files match .clang-format"
