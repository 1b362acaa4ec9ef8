#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs texmill-batch, then the window, from there,
# as a user with an empty home: the engine and Glow must be found through the machine-wide
# registry the installation wrote, the sample textures processed, the state (Glow's trace, the
# window's log) kept in the user's folders, and nothing written into the prefix.
# Usage: installed_run_test.sh <build folder>
set -euo pipefail

build=${1:?usage: installed_run_test.sh BUILD_FOLDER}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/texmill-installed-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
# --version answers without a display, both programs alike, starting with the project's version.
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
window_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/texmill" --version)
batch_version=$("$prefix/bin/texmill-batch" --version)
if [[ "$window_version" != "texmill $project_version"* || "${window_version#texmill }" != "${batch_version#texmill-batch }" ]]; then
  echo "unexpected versions: '$window_version', '$batch_version' (project $project_version)" >&2
  exit 1
fi

listing() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(listing)

home=$scratch/home
mkdir -p "$home"
installed_batch() {
  env -u TEXMILL_REGISTRY -u TEXMILL_SYSTEM_REGISTRY -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
      HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen "$prefix/bin/texmill-batch" "$@"
}
# The example chain file, and a chain built with --link, whose controls need the widget library
# that texmill-batch loads from the installed parts only then.
for run in "chain file|out|-c $prefix/share/texmill/examples/glow.json" "--link|linked|--link Glow --set Opacity=60"; do
  IFS='|' read -r what out options <<<"$run"
  status=0
  # shellcheck disable=SC2086 # the options are words
  installed_batch $options "$build/sample-textures" "$scratch/$out" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "texmill-batch with a $what from the installed tree ended with $status" >&2
    exit 1
  fi
  for texture in "$build"/sample-textures/*.png; do
    [ -s "$scratch/$out/$(basename "$texture")" ] || { echo "no output for $texture with a $what" >&2; exit 1; }
  done
done
if grep -q 'Photoshop.Application' "$home/.config/texmill/registry.reg" 2>/dev/null; then
  echo "the engine was registered in the user's registry instead of being found in the machine's" >&2
  exit 1
fi
trace=$home/.local/state/texmill/plug-ins/Glow/text1.txt
[ -s "$trace" ] || { echo "Glow's trace is not in the user's state folder: $trace" >&2; exit 1; }

# The window, offscreen, with the same empty home: its log goes under the user's state folder
# and shows every start-up line up to the passed engine check. It is ended once that is seen.
env -u TEXMILL_REGISTRY -u TEXMILL_SYSTEM_REGISTRY -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/texmill" >"$scratch/texmill.out" 2>&1 &
window=$!
log=$home/.local/state/texmill/log.log
for _ in $(seq 600); do
  grep -q 'PHOTOSHOP检测顺利通过！' "$log" 2>/dev/null && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
tr -d '\r' <"$log" >"$scratch/log.txt" 2>/dev/null || true  # the log's lines end in CR LF
for line in '^Texmill @ ' '^-\{58\}$' "^日志和注册脚本保存在 $home/.local/state/texmill，预览保存在 $home/.cache/texmill/preview\$" \
            '^创建PHOTOSHOP实例成功' '^PHOTOSHOP检测顺利通过！$' \
            $(for plugin in "$prefix"/lib/texmill/plug-ins/*/; do echo "^插件($(basename "$plugin"))加载成功！\$"; done); do
  if ! grep -q -- "$line" "$scratch/log.txt"; then
    echo "the installed window's log ($log) lacks a line matching: $line" >&2
    cat "$log" "$scratch/texmill.out" >&2 2>/dev/null || true
    exit 1
  fi
done

after=$(listing)
if [ "$before" != "$after" ]; then
  echo "the run changed the installed tree:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
echo "texmill-batch and texmill ran from $prefix through the machine-wide registry"
