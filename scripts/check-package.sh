#!/usr/bin/env bash
# Checks a built Debian package: the desktop entry and AppStream metadata it holds
# (desktop-file-validate, appstreamcli validate --no-net) and the package itself (lintian,
# which must find no error; warnings are shown, and the README lists them with their reasons).
# Usage: scripts/check-package.sh texmill_<version>_<arch>.deb
set -euo pipefail

package=${1:?usage: scripts/check-package.sh texmill_VERSION_ARCH.deb}
contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$package" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
if ! lintian --fail-on error "$package"; then
  echo "lintian found errors in $package" >&2
  exit 1
fi
