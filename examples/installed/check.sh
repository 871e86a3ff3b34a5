#!/usr/bin/env bash
# Builds hello.c against the libtbxkeln64 installed under PREFIX, once with
# CMake's find_package and once with pkg-config, and runs each with TABRIX
# unset: both must print the money text and a path under the installed home.
# Usage: check.sh PREFIX
set -euo pipefail
prefix=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=home tbxkeln64)
expected=$(printf '1,234,567.89\n%s/ini' "$home")

check() {
  local got
  got=$(env -u TABRIX "$1")
  if [ "$got" != "$expected" ]; then
    printf 'install check (%s): expected\n%s\ngot\n%s\n' "$2" "$expected" "$got" >&2
    exit 1
  fi
  echo "install check ($2): ok"
}

cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
check "$work/cmake/hello" find_package

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cc -std=c99 -Wall -Wextra -Werror "$here/hello.c" -o "$work/hello" \
   $(pkg-config --cflags --libs tbxkeln64) -Wl,-rpath,"$(pkg-config --variable=libdir tbxkeln64)"
check "$work/hello" pkg-config
