#!/bin/bash
# Fails, naming the files, when a tracked C or C++ file differs from what
# clang-format makes of it with the repository's .clang-format.
# Mend with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r -d '' f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z '*.c' '*.cc' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted with clang-format (clang-format -i FILE...):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "every C and C++ file is formatted"
