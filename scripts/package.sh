#!/usr/bin/env bash
# Builds the Debian package in build-package/ (without tests) and checks it with
# scripts/check-package.sh: lintian, desktop-file-validate, appstreamcli validate.
# Prints the package's path on the last line.
# TEXMILL_PACKAGE_BUILD=<folder> builds elsewhere; TEXMILL_SKIP_SETUP=1 skips scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${TEXMILL_SKIP_SETUP:-0}" = 1 ] || bash scripts/setup.sh

build=${TEXMILL_PACKAGE_BUILD:-build-package}
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls -t "$build"/texmill_*.deb | head -n 1)

bash scripts/check-package.sh "$package"
echo "$package"
