#!/usr/bin/env bash
# Cross-builds the picture and sound codecs' libraries (libpng, libjpeg-turbo, libimagequant,
# libmpg123, libtwolame) for 64-bit Windows from Debian's source packages, as static libraries, into
# build/windows/deps/. Debian ships zlib for MinGW but none of these. scripts/build-windows.sh calls
# this first.
#   scripts/build-windows-libraries.sh
# Each library leaves a stamp with its Debian version and this script's recipe in
# build/windows/deps/stamps/; a library whose stamp names the version apt offers is not fetched or
# built again, so a second run costs nothing.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

prefix=$PWD/build/windows/deps
sources=$PWD/build/windows/deps-src
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
libraries=(libpng1.6 libjpeg-turbo libimagequant mpg123 twolame)
jobs=$(nproc 2>/dev/null || echo 2)
# Raise it when a change here changes what is built, so that stamped prefixes are rebuilt.
recipe=3

# The version of a source package that apt would fetch; empty when apt knows no source for it.
source_version() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1
}

stamp_of() { cat "$prefix/stamps/$1" 2>/dev/null || true; }

# Without network or deb-src lines, a complete prefix is still good: trust every stamp.
all_stamped() {
  local library
  for library in "${libraries[@]}"; do [ -n "$(stamp_of "$library")" ] || return 1; done
}

# apt-get source needs deb-src lines. A machine without them gets a file of our own beside its
# sources, in the form its own file uses (deb822 .sources or one-line .list), naming the same mirror.
# Not the security archive: where a mirror serves only the main archive's files, apt would offer a
# version from it that cannot be fetched (libpng's updates come through bookworm-updates too).
enable_deb_src() {
  if grep -Rqs -e '^[[:space:]]*deb-src[[:space:]]' -e '^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local mirror
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -n -e 's,^URIs:[[:space:]]*\([^[:space:]]*/debian\)/\?$,\1,p' \
      -e 's,^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*/debian\)/\?[[:space:]].*,\2,p' | head -1 || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    cat >/etc/apt/sources.list.d/kestrel-deb-src.sources <<EOF
# The kit's Windows build fetches library sources from here (scripts/build-windows-libraries.sh).
Types: deb-src
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  else
    printf '%s\n' "# The kit's Windows build fetches library sources from here (scripts/build-windows-libraries.sh)." \
      "deb-src $mirror bookworm main" "deb-src $mirror bookworm-updates main" \
      >/etc/apt/sources.list.d/kestrel-deb-src.list
  fi
  apt-get update -qq
}

# fetch LIBRARY VERSION: its unpacked source tree, patched as Debian ships it, in $sources/LIBRARY.
# Every file is checked against the SHA-256 that apt's signed index gives for it before anything is
# unpacked. An upstream signature beside a tarball (.asc) may be missing from the mirror (mpg123's
# is): it is only a second check of a tarball whose checksum is verified here anyway, so it alone
# may fail to download.
fetch() {
  local library=$1 version=$2 sandbox=() dir=$sources/$1 uri name size hash dsc='' listed=0
  rm -rf "${sources:?}/$library"
  mkdir -p "$dir"
  # apt drops to the _apt user to download; as root into a folder that user may not write, stay root.
  if [ "$(id -u)" -eq 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
  # The list first: apt leaves out the files it finds already downloaded.
  (cd "$dir" && apt-get source --print-uris -qq "${sandbox[@]}" "$library=$version") >"$sources/$library.files"
  (cd "$dir" && apt-get source --download-only -qq "${sandbox[@]}" "$library=$version" >/dev/null 2>&1) || true
  while read -r uri name size hash; do
    listed=$((listed + 1))
    if [ ! -f "$dir/$name" ]; then
      case $name in
        *.asc) echo "note: $name is not on the mirror; $library's files are checked against apt's index alone"; continue ;;
      esac
      echo "$library $version: $name could not be downloaded from $uri" >&2
      return 1
    fi
    if [ "${hash%%:*}" != SHA256 ] || [ "$(sha256sum "$dir/$name" | cut -d' ' -f1)" != "${hash#SHA256:}" ] ||
      [ "$(stat -c %s "$dir/$name")" != "$size" ]; then
      echo "$library $version: $name does not match the SHA-256 checksum of apt's index; not building it" >&2
      return 1
    fi
    case $name in *.dsc) dsc=$name ;; esac
  done <"$sources/$library.files"
  if [ "$listed" = 0 ] || [ -z "$dsc" ]; then
    echo "$library $version: apt lists no source files to fetch" >&2
    return 1
  fi
  # The signature and checksums dpkg-source would check are the ones verified above.
  dpkg-source -q --no-check -x "$dir/$dsc" "$dir/tree" >/dev/null
  rm -f "$sources/$library.files"
}

# The unpacked tree of a fetched source package (the one folder apt-get source made).
tree_of() { find "$sources/$1" -mindepth 1 -maxdepth 1 -type d | head -1; }

cmake_build() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >/dev/null
  ninja -C "$build" -j "$jobs" install >/dev/null
}

build_libpng1.6() {
  local tree
  tree=$(tree_of libpng1.6)
  cmake_build "$tree" "$tree/build-windows" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
}

# Without the SIMD code (it needs nasm): its integer DCT and sampling give the same bytes as the C code.
# Its folders must be absolute: it reads relative ones against its source tree.
build_libjpeg-turbo() {
  local tree
  tree=$(tree_of libjpeg-turbo)
  cmake_build "$tree" "$tree/build-windows" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
}

# Its configure script and makefile only compile seven C files into one archive: done here with the
# flags Debian's amd64 build gives them (SSE on), less OpenMP, which a static .exe would have to carry.
# Its qsort calls go to a sort that orders as glibc's does (see scripts/windows/glibc_qsort.c).
build_libimagequant() {
  local tree objects=() file
  tree=$(tree_of libimagequant)
  mkdir -p "$tree/build-windows" "$prefix/lib" "$prefix/include"
  cp scripts/windows/glibc_qsort.c "$tree/"
  for file in pam mediancut blur mempool kmeans nearest libimagequant glibc_qsort; do
    "$triplet-gcc-posix" -O3 -std=c99 -DNDEBUG -DUSE_SSE=1 -msse -Dqsort=kestrel_glibc_qsort -Wno-attributes \
      -Wno-unknown-pragmas -c "$tree/$file.c" -o "$tree/build-windows/$file.o"
    objects+=("$tree/build-windows/$file.o")
  done
  rm -f "$prefix/lib/libimagequant.a"
  "$triplet-ar" rcs "$prefix/lib/libimagequant.a" "${objects[@]}"
  cp "$tree/libimagequant.h" "$prefix/include/"
}

# configure_in TREE ARGUMENTS...: an autotools configure for MinGW, its chatter kept in a log that is
# shown only when it fails.
configure_in() {
  local tree=$1
  shift
  (cd "$tree" && ./configure --host="$triplet" CC="$triplet-gcc-posix" --prefix="$prefix" --enable-static \
    --disable-shared "$@" >configure.log 2>&1) || {
    tail -20 "$tree/configure.log" >&2
    return 1
  }
}

# Only libmpg123 of the mpg123 package, with the decoders Debian's amd64 build chooses from at run
# time (AVX, x86-64 SSE, generic): they round differently, and the one the processor allows is the
# one Linux's library takes on the same machine, so both decode to the same samples.
build_mpg123() {
  local tree
  tree=$(tree_of mpg123)
  configure_in "$tree" --with-cpu=x86-64 --disable-modules --with-audio=dummy --with-default-audio=dummy \
    --disable-network
  make -C "$tree" -j "$jobs" src/libmpg123/libmpg123.la >/dev/null
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp "$tree/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
  cp "$tree/src/libmpg123/mpg123.h" "$tree/src/libmpg123/fmt123.h" "$prefix/include/"
  cp "$tree/libmpg123.pc" "$prefix/lib/pkgconfig/"
}

# The library alone: no command-line encoder, and so no libsndfile.
build_twolame() {
  local tree
  tree=$(tree_of twolame)
  configure_in "$tree" --disable-sndfile AR_FLAGS=cr
  make -C "$tree/libtwolame" -j "$jobs" install >/dev/null
  make -C "$tree" install-pkgconfigDATA >/dev/null
}

mkdir -p "$prefix/stamps"
if [ "$(id -u)" -eq 0 ]; then enable_deb_src; fi
for library in "${libraries[@]}"; do
  version=$(source_version "$library")
  if [ -z "$version" ]; then
    if all_stamped; then continue; fi
    echo "apt knows no source package $library: enable deb-src lines for bookworm (as root) and try again" >&2
    exit 1
  fi
  if [ "$(stamp_of "$library")" = "$version recipe $recipe" ]; then continue; fi
  echo "Building $library $version for Windows"
  fetch "$library" "$version"
  "build_$library"
  echo "$version recipe $recipe" >"$prefix/stamps/$library"
  rm -rf "${sources:?}/$library"
done
