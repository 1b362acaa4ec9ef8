#!/usr/bin/env bash
# Makes the Debian package of the build (cpack, into a temporary folder) and checks it with
# scripts/check-package.sh. Skipped (exit 77) where the checking tools are not installed.
# Usage: package_test.sh <build folder> <source folder>
set -euo pipefail

build=${1:?usage: package_test.sh BUILD_FOLDER SOURCE_FOLDER}
source=${2:?usage: package_test.sh BUILD_FOLDER SOURCE_FOLDER}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/texmill-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# lintian keeps a cache in the home folder: give it one of its own.
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
bash "$source/scripts/check-package.sh" "$scratch"/texmill_*.deb
