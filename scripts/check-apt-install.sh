#!/usr/bin/env bash
# Installs a Texmill package with apt on this machine, uses it as an ordinary user with an
# empty home, removes it and checks that nothing it brought is left under /usr.
# It changes the machine (installs and removes a package, adds and deletes a user), so it is
# not part of the tests: run it as root on a machine or container made for it, e.g. a fresh
# Debian 12:
#   scripts/check-apt-install.sh build-package/texmill_*.deb
set -euo pipefail

package=$(realpath "${1:?usage: check-apt-install.sh PACKAGE.deb}")
[ "$(id -u)" = 0 ] || { echo "run as root: apt and useradd need it" >&2; exit 2; }
if dpkg-query -W -f='${Status}' texmill 2>/dev/null | grep -q "ok installed"; then
  echo "texmill is installed already; remove it first so the check starts from nothing" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d /tmp/texmill-apt-XXXXXX)
chmod 755 "$scratch"
user=texmill-check-$$
cleanup() {
  pkill -KILL -u "$user" 2>/dev/null || true
  userdel "$user" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

apt-get install -y "$package" >"$scratch/apt-install.log" 2>&1 || { cat "$scratch/apt-install.log" >&2; fail "apt install"; }
dpkg -L texmill | sort >"$scratch/files"
echo "installed $(wc -l <"$scratch/files") paths"

# An ordinary user whose home is empty: no registry, no state, no settings of its own.
home=$scratch/home
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user"
mkdir -p "$home" "$scratch/in"
cp "$repo"/imaging/core/tests/data/pngsuite/{basn6a08,basn2c08,basn6a16}.png "$scratch/in/"
chown -R "$user" "$home" "$scratch/in"
as_user() {
  runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}

as_user texmill-batch -c /usr/share/texmill/examples/glow.json "$scratch/in" "$home/out" || fail "texmill-batch"
for texture in "$scratch"/in/*.png; do
  [ -s "$home/out/$(basename "$texture")" ] || fail "no output for $texture"
done
echo "texmill-batch ran the example chain as $user"

as_user texmill >"$scratch/texmill.out" 2>&1 &
window=$!
log=$home/.local/state/texmill/log.log
for _ in $(seq 600); do
  grep -q 'PHOTOSHOP检测顺利通过！' "$log" 2>/dev/null && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
# $window is runuser; the window is its child, in the user's name.
pkill -u "$user" 2>/dev/null || true
wait "$window" 2>/dev/null || true
grep -q 'PHOTOSHOP检测顺利通过！' "$log" 2>/dev/null || { cat "$scratch/texmill.out" >&2; fail "the window's log ($log) lacks the passed engine check"; }
if grep -q 'Photoshop.Application' "$home/.config/texmill/registry.reg" 2>/dev/null; then
  fail "the engine was registered in the user's registry instead of being found in the machine's"
fi
echo "texmill started offscreen; its log is under the user's state folder"

apt-get remove -y texmill >"$scratch/apt-remove.log" 2>&1 || { cat "$scratch/apt-remove.log" >&2; fail "apt remove"; }
left=$(while read -r path; do
  if [[ "$path" == /usr/* && -e "$path" && ! -d "$path" ]]; then echo "$path"; fi
done <"$scratch/files")
[ -z "$left" ] || fail "files left after apt remove: $left"
for folder in /usr/lib/texmill /usr/share/texmill /usr/share/doc/texmill; do
  [ ! -e "$folder" ] || fail "$folder is left after apt remove"
done
echo "apt remove left nothing of the package under /usr"
# dpkg keeps a removed package's record until it is purged; leave the machine as it was.
apt-get purge -y texmill >/dev/null 2>&1 || true
