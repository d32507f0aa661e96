#!/usr/bin/env bash
# Builds the web page settings-converter.html: the converter core of conversion/ compiled
# to WebAssembly with emscripten, and the page of web/, in one file.
#   web/build.sh [OUT_DIR]      (default: build/web)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/web}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# Debian's emscripten runs its JavaScript tools with the machine's node, which only finds
# Debian's node modules (acorn) when told where they are; a user's own NODE_PATH is kept
# behind them.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

exports=_HeaderSize,_SplitOffset,_InsertedBlockSize,_HeaderBuffer,_DescribeSource,_ConvertHeader,_NextOutputName,_OutputNameAt,_LastOutputStamp,_NextFreeStamp
# Only the portable pieces the page needs: the layout rules and the UTC calendar. The
# paths are mapped so that the output does not depend on where the tree is checked out.
emcc -std=c++17 -Os -Wall -Wextra \
  -ffile-prefix-map="$root"=. \
  -I "$root/conversion" \
  "$root/web/settings_binding.cpp" \
  "$root/conversion/settings_layout.cpp" \
  "$root/conversion/utc_clock.cpp" \
  -o "$out/core.js" \
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=LoadSettingsCore \
  -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString

version=$("$root/scripts/project_version.sh")
python3 "$root/web/make_page.py" "$root/web" "$out/core.js" "$out/core.wasm" "$version" \
  "$out/settings-converter.html"
echo "Built $out/settings-converter.html ($(wc -c <"$out/settings-converter.html") bytes)"
