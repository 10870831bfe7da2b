#!/usr/bin/env bash
# A set-up on a machine that already has every package asks the package manager for nothing:
# every name it checks is a package that shows as installed (a virtual name never does, and would
# make each run update the package lists and install again).
set -euo pipefail
root="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get apt sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 1\n' "$tool" "$stubs" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
PATH="$stubs:$PATH" "$root/scripts/setup" packages
if [ -s "$stubs/calls" ]; then
  echo "the second set-up called the package manager:"
  cat "$stubs/calls"
  exit 1
fi
echo "second set-up: nothing to install"
