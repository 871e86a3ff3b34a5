#!/usr/bin/env bash
# The install check: installs the library built in BUILD_DIR three ways and
# each time builds hello.c outside the tree, once with CMake's find_package
# and once with pkg-config, and runs it with TABRIX unset.  Each run must
# print the money text, the tree installed with that copy as its home, and
# the locale it loaded from there.  The three ways:
#   - a prefix given at install time (cmake --install --prefix), not the
#     one the build was configured with;
#   - that install moved to another directory afterwards;
#   - a DESTDIR staging copy of an install at the configured prefix.
# Usage: check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")

# check WHERE CASE: builds and runs hello.c against the install under WHERE.
check() {
  local prefix=$1 case=$2 pc home expected got
  pc=$(find "$prefix" -name tbxkeln64.pc -path '*/pkgconfig/*' | head -n 1)
  [ -n "$pc" ] || { echo "install check ($case): no tbxkeln64.pc under $prefix" >&2; exit 1; }
  export PKG_CONFIG_PATH
  PKG_CONFIG_PATH=$(dirname "$pc")
  home=$(cd "$(pkg-config --variable=home tbxkeln64)" && pwd -P)
  case $home in
    "$(cd "$prefix" && pwd -P)"/*) ;;
    *) echo "install check ($case): the home $home is not under $prefix" >&2; exit 1 ;;
  esac
  expected=$(printf '1,234,567.89\nhome %s\nlocale german: german.iso_1, sort order nocase\nmonth 12: Dezember' "$home")

  rm -rf "$work/cmake" "$work/hello"
  cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/cmake" >/dev/null
  cc -std=c99 -Wall -Wextra -Werror "$here/hello.c" -o "$work/hello" \
     $(pkg-config --cflags --libs tbxkeln64) -Wl,-rpath,"$(pkg-config --variable=libdir tbxkeln64)"

  local program how
  for how in find_package pkg-config; do
    if [ "$how" = find_package ]; then program=$work/cmake/hello; else program=$work/hello; fi
    got=$(env -u TABRIX -u LD_LIBRARY_PATH "$program") || {
      printf 'install check (%s, %s): the program failed, output\n%s\n' "$case" "$how" "$got" >&2
      exit 1
    }
    if [ "$got" != "$expected" ]; then
      printf 'install check (%s, %s): expected\n%s\ngot\n%s\n' "$case" "$how" "$expected" "$got" >&2
      exit 1
    fi
    echo "install check ($case, $how): ok"
  done
}

cmake --install "$build" --prefix "$work/given" >/dev/null
check "$work/given" "prefix given at install time"

mv "$work/given" "$work/moved"
check "$work/moved" "install moved after the install"

DESTDIR="$work/stage" cmake --install "$build" >/dev/null
check "$work/stage$configured" "DESTDIR staging of $configured"
