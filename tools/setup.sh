#!/usr/bin/env bash
# Sets a Debian machine up for a build of this tree and runs it: the
# packages each build needs are installed when missing, and the test suite
# gets the locale with a decimal comma it formats numbers under.
#
#   tools/setup.sh example        the library and the example programs
#                                 (cmake --workflow --preset example)
#   tools/setup.sh test           the whole test suite, benchmarks included
#                                 (cmake --workflow --preset test)
#   tools/setup.sh --only PART... set up the PARTs and run nothing
#
# PARTs: the packages of example, test, clang (the test suite built with
# clang), fuzz (the libFuzzer targets and the sanitizer runtimes), coverage
# (the coverage summary), install-check (the check of the installed
# library), generators (the Python generators of the default tree, run with
# /usr/bin/python3), ci (test, clang, fuzz, coverage and install-check); and
# locale (the locale de_DE.UTF-8; test makes it too).
#
# These lists are the one place that names the packages: .ci/run and
# bench/run.sh set up through this script.  Packages are installed with
# apt-get as root, or through sudo when not root; what is installed already
# is skipped, and the package index is updated once, only when something is
# missing.  Without apt-get (another system) the missing packages are named
# and the build is tried all the same.  Exits non-zero when a package
# cannot be installed or the build fails; a locale that cannot be made is
# reported and the tests that need it skip.
set -euo pipefail
cd "$(dirname "$0")/.."

# The packages of each part.  flex and bison generate the configuration
# scanner and parser at build time; the Unicode and security stand-ins run
# over ICU and OpenSSL.  The test suite adds GoogleTest, Python for its
# models, binutils for the export check, the openssl command that
# cross-checks public-key encryption, and the benchmarks' peers (Google
# Benchmark, GMP, inih, GLib, gettext's msgfmt) found through pkgconf.
# clang builds the suite against the same GoogleTest and Google Benchmark
# libraries, which GCC built for libstdc++, the runtime clang uses here.
declare -A packages=(
  [example]="cmake ninja-build g++ flex bison libicu-dev libssl-dev"
  [test]="libgtest-dev libgmock-dev python3 binutils openssl libbenchmark-dev libgmp-dev pkgconf libinih-dev
          libglib2.0-dev gettext"
  [clang]="clang"
  [fuzz]="clang libclang-rt-dev"
  [coverage]="gcovr python3"
  [install-check]="pkgconf"
  [generators]="python3 python3-icu"
  [locale]="locales"
)
# The parts each part brings along.
declare -A brings=(
  [example]=""
  [test]="example locale"
  [clang]="test"
  [fuzz]="example"
  [coverage]="test"
  [install-check]="example"
  [generators]=""
  [ci]="test clang fuzz coverage install-check"
  [locale]=""
)

usage() {
  { echo usage:; sed -n '6,10p' "$0" | sed 's/^#//'; } >&2
  exit 2
}

# Runs a command as root: directly, or through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: not root and no sudo to run: $*" >&2
    return 1
  fi
}

# Adds PART and the parts it brings to the set `wanted`.
declare -A wanted=()
want() {
  local part=$1 other
  [ -n "${brings[$part]+x}" ] || { echo "setup: unknown part \"$part\"" >&2; usage; }
  [ -z "${wanted[$part]+x}" ] || return 0
  wanted[$part]=1
  for other in ${brings[$part]}; do want "$other"; done
}

install_packages() {
  local part p missing=() seen=" "
  for part in "${!wanted[@]}"; do
    for p in ${packages[$part]:-}; do
      case $seen in *" $p "*) continue ;; esac
      seen+="$p "
      [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" = "ii " ] || missing+=("$p")
    done
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: no apt-get here; install these yourself if the build needs them: ${missing[*]}" >&2
    return 0
  fi
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The locale de_DE.UTF-8, for the tests that show that the library's number
# text does not follow a locale with a decimal comma.
make_locale() {
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then return 0; fi
  echo "setup: making the locale de_DE.UTF-8"
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "setup: note: de_DE.UTF-8 could not be made; the tests that need it skip" >&2
}

only=0
if [ "${1:-}" = "--only" ]; then
  only=1
  shift
fi
[ $# -gt 0 ] || usage
if [ "$only" -eq 0 ]; then
  [ $# -eq 1 ] && { [ "$1" = example ] || [ "$1" = test ]; } || usage
fi
for part in "$@"; do want "$part"; done

install_packages
if [ -n "${wanted[locale]+x}" ]; then make_locale; fi
if [ "$only" -eq 0 ]; then
  exec cmake --workflow --preset "$1"
fi
