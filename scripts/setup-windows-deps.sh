#!/usr/bin/env bash
# Cross-builds the libraries the Windows program needs that Debian ships no mingw-w64 build of,
# from Debian's own source packages (apt-get source, pinned versions), and prints the folder they
# are installed in (include/, lib/). Static libraries only, so vantora-desktop.exe runs alone.
#
#   RE2            regular expressions on untrusted text (linear time)
#   utf8proc       Unicode normalisation and case folding
#   libjpeg-turbo  TurboJPEG, thumbnails decoded straight to grayscale (no SIMD: no nasm needed,
#                  and the thumbnails are small)
#   cpp-httplib    the source package's single header (Debian's -dev package splits it into a
#                  header and a Linux shared library)
#   googletest     from /usr/src/googletest (package googletest), for the Windows unit tests
#
# The result is cached by input hash (this script, the toolchain file, the pinned versions, the
# cross compiler's version) under ${XDG_CACHE_HOME:-$HOME/.cache}/vantora/, so later runs and
# fresh clones on the same machine only print the folder. Source packages come through a private
# apt list (a deb-src entry in the cache), so the system's apt configuration is not changed.
#   ./scripts/setup-windows-deps.sh   → prints e.g. /root/.cache/vantora/mingw-deps-0123abcd/
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$root/cmake/toolchain-mingw-w64.cmake"

packages=(re2=20220601+dfsg-1 utf8proc=2.8.0-1 libjpeg-turbo=1:2.1.5-2 cpp-httplib=0.11.4+ds-1+deb12u1)
mirror="http://deb.debian.org/debian"
suite="bookworm"

for tool in x86_64-w64-mingw32-g++-posix cmake ninja dpkg-source perl python3; do
  command -v "$tool" > /dev/null || { echo "[windows-deps] missing $tool: install scripts/packages/windows.txt" >&2; exit 1; }
done
[ -f /usr/share/unicode/UnicodeData.txt ] || { echo "[windows-deps] missing /usr/share/unicode (package unicode-data)" >&2; exit 1; }
python3 -c 'import six' 2> /dev/null || { echo "[windows-deps] missing python3-six" >&2; exit 1; }
[ -f /usr/src/googletest/CMakeLists.txt ] || { echo "[windows-deps] missing /usr/src/googletest (package googletest)" >&2; exit 1; }

compiler_version="$(x86_64-w64-mingw32-g++-posix --version | head -n 1)"
unicode_version="$(dpkg-query -W -f='${Version}' unicode-data 2>/dev/null || echo unknown)"
gtest_version="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)"
input_hash="$( { echo "${packages[*]}"; echo "$compiler_version"; echo "googletest $gtest_version unicode-data $unicode_version"; cat "$0" "$toolchain"; } \
  | sha256sum | cut -c1-16)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/vantora"
prefix="$cache_root/mingw-deps-$input_hash"

mkdir -p "$cache_root"
exec 9> "$cache_root/mingw-deps.lock"
flock 9

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
work="$(mktemp -d "$cache_root/mingw-deps-build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
log="$work/log.txt"
fail() { echo "[windows-deps] $1 (log: last lines below)" >&2; tail -n 40 "$log" >&2; exit 1; }

echo "[windows-deps] fetching Debian source packages: ${packages[*]}" >&2
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/none"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/apt-cache" -o "APT::Sandbox::User=root")
echo "deb-src $mirror $suite main" > "$work/sources.list"
mkdir -p "$work/lists/partial" "$work/none" "$work/apt-cache/archives/partial" "$work/src"
apt-get -q "${apt_opts[@]}" update >> "$log" 2>&1 || fail "apt-get update failed"
(cd "$work/src" && apt-get -q "${apt_opts[@]}" source "${packages[@]}") >> "$log" 2>&1 || fail "apt-get source failed"

out="$prefix.tmp"
rm -rf "$out"
mkdir -p "$out/include" "$out/lib"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out"
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
jobs="${VANTORA_BUILD_JOBS:-2}"

build() {  # build NAME SOURCE_DIR [cmake options...]
  local name="$1" src="$2"; shift 2
  echo "[windows-deps] building $name" >&2
  cmake -S "$src" -B "$work/build-$name" "${common[@]}" "$@" >> "$log" 2>&1 || fail "$name: configure failed"
  cmake --build "$work/build-$name" -j "$jobs" >> "$log" 2>&1 || fail "$name: build failed"
  cmake --install "$work/build-$name" >> "$log" 2>&1 || fail "$name: install failed"
}

# Debian's source drops RE2's generated tables; they are made again from Debian's Unicode data
# (package unicode-data, applied by the source package's own patch), as Debian's build does.
re2_src="$(echo "$work"/src/re2-*/)"
(cd "$re2_src" && perl re2/make_perl_groups.pl > re2/perl_groups.cc \
  && python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc \
  && python3 re2/make_unicode_groups.py > re2/unicode_groups.cc) >> "$log" 2>&1 || fail "re2: table generation failed"
build re2 "$re2_src" -DRE2_BUILD_TESTING=OFF
build utf8proc "$(echo "$work"/src/utf8proc-*/)" -DUTF8PROC_ENABLE_TESTING=OFF
build libjpeg-turbo "$(echo "$work"/src/libjpeg-turbo-*/)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_JAVA=OFF -DWITH_TURBOJPEG=ON
build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
cp "$(echo "$work"/src/cpp-httplib-*/)httplib.h" "$out/include/httplib.h"

for lib in libre2.a libutf8proc.a libturbojpeg.a libgtest.a libgtest_main.a; do
  [ -f "$out/lib/$lib" ] || fail "$lib was not produced"
done
touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "[windows-deps] built in $(( $(date +%s) - started )) s" >&2
echo "$prefix"
