#!/usr/bin/env bash
# Runs the Windows programs (scripts/build-windows.sh) under Wine against the Linux ones of a Linux
# build on the same inputs, and tries what only Windows has.
#   scripts/test-windows.sh [LINUX_BUILD_DIR]     (default build/test)
# The same files and SOURCE_DATE_EPOCH make byte-equal archives; listings, extractions, messages and
# exit statuses are compared whole, and so are the picture commands' PNG files, imported entries and
# glTF files, and the sound bank commands' WAV files and banks. Then: a read-only file, a file another
# program holds open, names Windows forbids, a non-ASCII path and a packwell killed while it writes.
# Last, the engine's and the console programs' GoogleTest suites built for Windows.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

linux=$(readlink -f "${1:-build/test}")/bin
win=$PWD/build/windows/bin
export WINEPREFIX=$PWD/build/windows/wine WINEDEBUG=-all
work=$(mktemp -d /tmp/kestrel-windows-test.XXXXXX)
failures=0

cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Wine's first start makes its prefix (about 15 seconds); later starts find it ready.
if [ ! -f "$WINEPREFIX/system.reg" ]; then wine wineboot -i >/dev/null 2>&1; fi
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$work/hold_open.exe" tools/tests/windows/hold_open.c

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# run NAME PROGRAM ARGS...: stdout, stderr and status of the Linux program into $work/NAME.linux.*,
# of the Windows one into $work/NAME.windows.*, then compares them.
run() {
  local name=$1 program=$2
  shift 2
  local status=0
  "$linux/$program" "$@" >"$work/$name.linux.out" 2>"$work/$name.linux.err" || status=$?
  echo "$status" >"$work/$name.linux.status"
  status=0
  wine "$win/$program.exe" "$@" >"$work/$name.windows.out" 2>"$work/$name.windows.err" || status=$?
  echo "$status" >"$work/$name.windows.status"
}

# same NAME: both programs said and returned the same.
same() {
  local name=$1 part
  for part in out err status; do
    if ! cmp -s "$work/$name.linux.$part" "$work/$name.windows.$part"; then
      fail "$name: the $part differs"
      diff "$work/$name.linux.$part" "$work/$name.windows.$part" | head -10 || true
      return
    fi
  done
  pass "$name: same output and status"
}

cd "$work"
"$linux/kestrel-demo" DEMO >/dev/null
mkdir "Pistes-Été-Ωmega"
cp DEMO/* "Pistes-Été-Ωmega/"
cp "$(ls DEMO/*.TGA | head -1)" "Pistes-Été-Ωmega/CAFÉ.tga"
entry=$(basename "$(ls DEMO/*.BMP | head -1)" | tr a-z A-Z)

# Packing: the same archive byte for byte.
export SOURCE_DATE_EPOCH=1700000000
"$linux/packwell" DEMO LINUX.MAS >packwell.linux.out
wine "$win/packwell.exe" DEMO WINDOWS.MAS >packwell.windows.out
cmp -s packwell.linux.out packwell.windows.out && pass "packwell: same output" || fail "packwell: the output differs"
cmp -s LINUX.MAS WINDOWS.MAS && pass "packwell: byte-equal archives" || fail "packwell: the archives differ"
unset SOURCE_DATE_EPOCH

run list spillway LINUX.MAS /L && same list
run extract spillway LINUX.MAS OUT /F
same extract
mv OUT OUT.linux 2>/dev/null || true
wine "$win/spillway.exe" LINUX.MAS OUT /F >/dev/null
diff -r OUT.linux OUT >/dev/null && pass "spillway: the same files extracted" || fail "spillway: extracted files differ"

run test kestrel-cli test LINUX.MAS && same test
run dump kestrel-cli vrml-all LINUX.MAS dump.wrl
same dump

# Mod packages: made on one system, applied on the other, taken back byte for byte.
cp LINUX.MAS MODDED.MAS
"$linux/kestrel-cli" remove MODDED.MAS "$entry"
run diff kestrel-cli diff LINUX.MAS MODDED.MAS
same diff
"$linux/kestrel-cli" mod-make LINUX.MAS MODDED.MAS MOD.kmod >/dev/null 2>&1
cp LINUX.MAS APPLY.MAS
wine "$win/kestrel-cli.exe" mod-apply APPLY.MAS MOD.kmod >/dev/null 2>&1 && cmp -s APPLY.MAS MODDED.MAS &&
  pass "mod-apply: the modified archive" || fail "mod-apply"
wine "$win/kestrel-cli.exe" mod-revert APPLY.MAS MOD.kmod >/dev/null 2>&1 && cmp -s APPLY.MAS LINUX.MAS &&
  pass "mod-revert: the original archive back" || fail "mod-revert"

# Pictures: PNG export, import into every kind of image entry and glTF export, byte for byte. The
# demo's pictures are true colour; colour-mapped entries (where libimagequant picks the palette) are
# written here, and a JPEG entry where a Python with Pillow can make one.
python3 - <<'PYTHON'
import struct
w, h = 64, 32
palette = [((i * 7) % 256, (i * 13) % 256, 255 - i) for i in range(256)]
pixels = bytes((x * 3 + y * 5) % 256 for y in range(h) for x in range(w))
with open("MAPPED.BMP", "wb") as f:
    body = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette) + pixels
    f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(body), 0, 0, 14 + 40 + 1024))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 2835, 2835, 256, 256) + body)
with open("INDEXED.TGA", "wb") as f:
    f.write(struct.pack("<BBBHHBHHHHBB", 0, 1, 1, 0, 256, 24, 0, 0, w, h, 8, 0))
    f.write(b"".join(struct.pack("BBB", b, g, r) for r, g, b in palette) + pixels)
# A picture of many colours and some transparency to import: a PNG written without a library.
import zlib
rows = b"".join(b"\0" + bytes(v for x in range(48) for v in ((x * 5) % 256, (y * 9) % 256, (x * y) % 256, 128 + x))
                for y in range(40))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("PICTURE.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 40, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PYTHON
pillow=
for python in python3 /usr/bin/python3; do
  if "$python" -c "import PIL" 2>/dev/null; then pillow=$python; break; fi
done
pictures=(MAPPED.BMP INDEXED.TGA)
if [ -n "$pillow" ]; then
  "$pillow" -c "
from PIL import Image
picture = Image.open('PICTURE.png').convert('RGB')
picture.save('PHOTO.JPG', quality=85)
picture.save('PHOTO2.JPG', quality=60, subsampling=0)"
  pictures+=(PHOTO.JPG)
else
  echo "note: no Python with Pillow (python3-pil): the JPEG entry is left out of the picture tests"
fi
cp LINUX.MAS PICTURES.MAS
"$linux/kestrel-cli" add PICTURES.MAS "${pictures[@]}" >/dev/null
run png-all kestrel-cli png-all PICTURES.MAS PNG
same png-all
mv PNG PNG.linux
wine "$win/kestrel-cli.exe" png-all PICTURES.MAS PNG >/dev/null 2>&1 || true
diff -r PNG.linux PNG >/dev/null && pass "png-all: the same PNG files" || fail "png-all: PNG files differ"
for picture in "${pictures[@]}"; do
  "$linux/kestrel-cli" png "$picture" file.linux.png || true
  wine "$win/kestrel-cli.exe" png "$picture" file.windows.png || true
  [ -s file.linux.png ] && cmp -s file.linux.png file.windows.png && pass "png of the file $picture" ||
    fail "png of the file $picture"
  rm -f file.linux.png file.windows.png
done
# Each picture into each image entry: converted, resized and (colour-mapped) quantized alike.
sources=(PICTURE.png "DEMO/$(basename "$(ls DEMO/*.BMP | head -1)")" "DEMO/$(basename "$(ls DEMO/*.TGA | head -1)")")
if [ -n "$pillow" ]; then sources+=(PHOTO2.JPG); fi
entries=("$entry" "$(basename "$(ls DEMO/*.TGA | head -1)" | tr a-z A-Z)" "${pictures[@]}")
imported=0
changed=0
for target in "${entries[@]}"; do
  for source in "${sources[@]}"; do
    for side in linux windows; do cp PICTURES.MAS "IMPORT.$side.MAS"; done
    status=0
    "$linux/kestrel-cli" import-image IMPORT.linux.MAS "$target" "$source" >import.linux 2>&1 || status=$?
    echo "status $status" >>import.linux
    status=0
    wine "$win/kestrel-cli.exe" import-image IMPORT.windows.MAS "$target" "$source" >import.windows 2>&1 || status=$?
    echo "status $status" >>import.windows
    # The messages name the archive: the same name on both sides.
    sed -i 's/IMPORT\.linux\.MAS/IMPORT.windows.MAS/g' import.linux
    if cmp -s IMPORT.linux.MAS IMPORT.windows.MAS && cmp -s import.linux import.windows; then
      imported=$((imported + 1))
      cmp -s IMPORT.linux.MAS PICTURES.MAS || changed=$((changed + 1))
    else
      fail "import-image $source into $target: the archives or messages differ"
      diff import.linux import.windows | head -6 || true
    fi
  done
done
# A picture that matches its entry leaves the archive as it was (an entry's own file, a JPEG's own
# source); most imports change it, or the comparison above would prove little.
if [ "$imported" = $((${#entries[@]} * ${#sources[@]})) ] && [ "$changed" -gt $((imported / 2)) ]; then
  pass "import-image: $imported pictures into entries ($changed changed), byte-equal archives and the same messages"
elif [ "$imported" = $((${#entries[@]} * ${#sources[@]})) ]; then
  fail "import-image: only $changed of $imported imports changed the archive"
fi
mkdir IMPORTS
cp PICTURE.png "IMPORTS/${entry%.*}.png"
cp PICTURE.png "IMPORTS/MAPPED.png"
cp PICTURES.MAS ALL.linux.MAS
cp PICTURES.MAS ALL.windows.MAS
"$linux/kestrel-cli" import-all ALL.linux.MAS IMPORTS >import-all.linux.out 2>&1 || true
wine "$win/kestrel-cli.exe" import-all ALL.windows.MAS IMPORTS >import-all.windows.out 2>&1 || true
sed -i 's/ALL\.linux\.MAS/ALL.windows.MAS/g' import-all.linux.out
cmp -s ALL.linux.MAS ALL.windows.MAS && ! cmp -s ALL.linux.MAS PICTURES.MAS && cmp -s import-all.linux.out import-all.windows.out &&
  pass "import-all: the same archive and messages" || fail "import-all"
# glTF: every mesh with its textures embedded, and one mesh as .gltf with its textures beside it.
run gltf-all kestrel-cli gltf-all PICTURES.MAS GLTF
same gltf-all
mv GLTF GLTF.linux
wine "$win/kestrel-cli.exe" gltf-all PICTURES.MAS GLTF >/dev/null 2>&1 || true
diff -r GLTF.linux GLTF >/dev/null && pass "gltf-all: the same .glb files" || fail "gltf-all: .glb files differ"
mesh=$(basename "$(ls DEMO/*.MTS | head -1)" | tr a-z A-Z)
mkdir ONE.linux ONE.windows
"$linux/kestrel-cli" gltf PICTURES.MAS "$mesh" ONE.linux/car.gltf >/dev/null 2>&1 || true
wine "$win/kestrel-cli.exe" gltf PICTURES.MAS "$mesh" ONE.windows/car.gltf >/dev/null 2>&1 || true
[ -s ONE.linux/car.gltf ] && diff -r ONE.linux ONE.windows >/dev/null && pass "gltf: the same .gltf and textures" ||
  fail "gltf: .gltf output differs"

# Sound banks: the listing, a sample copied out and a file's bytes put in, byte for byte. The bank
# is written here: a count, each sample's offset, then per sample its data offset and size, a
# 16-byte name (Windows-1252), four words, and its data.
python3 - <<'PYTHON'
import os, struct
samples = [(b"ENGINE_IDLE_0001", os.urandom(3000)), (b"CAF\xc9 HORN", os.urandom(700)), (b"crash.mp2", os.urandom(9))]
body, offsets = b"", []
start = 4 + 4 * len(samples)
for name, data in samples:
    offsets.append(start + len(body))
    body += struct.pack("<ii", 40, len(data)) + name.ljust(16, b"\0") + bytes(16) + data
with open("BANK.SDT", "wb") as f:
    f.write(struct.pack("<I", len(samples)) + b"".join(struct.pack("<I", o) for o in offsets) + body)
PYTHON
head -c 1234 /dev/urandom >NEW.mp2
run sdt-list kestrel-cli sdt-list BANK.SDT && same sdt-list
"$linux/kestrel-cli" sdt-export BANK.SDT 1 sample.linux
wine "$win/kestrel-cli.exe" sdt-export BANK.SDT 1 sample.windows
cmp -s sample.linux sample.windows && pass "sdt-export: the same sample" || fail "sdt-export"
cp BANK.SDT BANK.linux.SDT
cp BANK.SDT BANK.windows.SDT
"$linux/kestrel-cli" sdt-import BANK.linux.SDT 1 NEW.mp2
wine "$win/kestrel-cli.exe" sdt-import BANK.windows.SDT 1 NEW.mp2
cmp -s BANK.linux.SDT BANK.windows.SDT && ! cmp -s BANK.SDT BANK.windows.SDT && pass "sdt-import: the same bank" ||
  fail "sdt-import"
run sdt-refused kestrel-cli sdt-export BANK.SDT 3 none.mp2 && same sdt-refused

# Sound as WAV: the same WAV files out and the same banks after a WAV goes in. The bank starts with
# silent layer II frames (every bit allocation zero) in two formats, 22050 Hz mono at 64 kbit/s and
# 44100 Hz joint stereo at 192 kbit/s, and a sample that is not MPEG audio; the WAV files hold tones,
# a sweep and noise, so that the encoder's psychoacoustic model and every decoder path have work.
python3 - <<'PYTHON'
import math, random, struct
def silent(header, length, frames):
    return (bytes(header) + bytes(length - 4)) * frames
samples = [(b"ENGINE", silent((0xFF, 0xF5, 0x80, 0xC0), 417, 12)),
           (b"CROWD.MP2", silent((0xFF, 0xFD, 0xA0, 0x40), 626, 12)),
           (b"NOT SOUND", bytes(range(200)))]
body, offsets = b"", []
for name, data in samples:
    offsets.append(4 + 4 * len(samples) + len(body))
    body += struct.pack("<ii", 40, len(data)) + name.ljust(16, b"\0") + bytes(16) + data
with open("SOUND.SDT", "wb") as f:
    f.write(struct.pack("<I", len(samples)) + b"".join(struct.pack("<I", o) for o in offsets) + body)
def wav(path, rate, channels, seconds, seed):
    noise = random.Random(seed)
    frames = []
    for i in range(int(rate * seconds)):
        t = i / rate
        sweep = math.sin(2 * math.pi * (200 + 3000 * t) * t)
        for c in range(channels):
            value = 9000 * sweep + 6000 * math.sin(2 * math.pi * (440 + 220 * c) * t) + noise.uniform(-3000, 3000)
            frames.append(max(-32768, min(32767, int(value * min(1.0, 4 * t)))))
    data = struct.pack("<%dh" % len(frames), *frames)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16) +
                b"data" + struct.pack("<I", len(data)) + data)
wav("MONO.wav", 22050, 1, 1.5, 1)
wav("STEREO.wav", 44100, 2, 1.0, 2)
PYTHON
for side in linux windows; do cp SOUND.SDT "SOUND.$side.SDT"; done
# INDEX WAV STATUS: two WAV files go in; a stereo WAV for a mono sample and a sample that is not MPEG
# audio are refused.
imports=0
for step in "0 MONO.wav 0" "1 STEREO.wav 0" "0 STEREO.wav 1" "2 MONO.wav 1"; do
  read -r index file expected <<<"$step"
  status=0
  "$linux/kestrel-cli" sdt-import-wav SOUND.linux.SDT "$index" "$file" >wav-import.linux 2>&1 || status=$?
  echo "status $status" >>wav-import.linux
  linux_status=$status
  status=0
  wine "$win/kestrel-cli.exe" sdt-import-wav SOUND.windows.SDT "$index" "$file" >wav-import.windows 2>&1 || status=$?
  echo "status $status" >>wav-import.windows
  sed -i 's/SOUND\.linux\.SDT/SOUND.windows.SDT/g' wav-import.linux
  if [ "$linux_status" != "$expected" ]; then
    fail "sdt-import-wav $file into sample $index: status $linux_status on Linux"
    cat wav-import.linux
  elif cmp -s SOUND.linux.SDT SOUND.windows.SDT && cmp -s wav-import.linux wav-import.windows; then
    imports=$((imports + 1))
  else
    fail "sdt-import-wav $file into sample $index: the banks or messages differ"
    diff wav-import.linux wav-import.windows | head -6 || true
  fi
done
if [ "$imports" = 4 ] && ! cmp -s SOUND.SDT SOUND.windows.SDT; then
  pass "sdt-import-wav: two WAV files encoded into byte-equal banks, two refused alike"
fi
# Each side writes into a folder of its own, so that the messages name the same files.
mkdir WAV.linux WAV.windows
for index in 0 1 2; do
  status=0
  (cd WAV.linux && "$linux/kestrel-cli" sdt-wav ../SOUND.linux.SDT "$index" sound.wav) \
    >"sdt-wav-$index.linux.out" 2>"sdt-wav-$index.linux.err" || status=$?
  echo "$status" >"sdt-wav-$index.linux.status"
  status=0
  (cd WAV.windows && wine "$win/kestrel-cli.exe" sdt-wav ../SOUND.linux.SDT "$index" sound.wav) \
    >"sdt-wav-$index.windows.out" 2>"sdt-wav-$index.windows.err" || status=$?
  echo "$status" >"sdt-wav-$index.windows.status"
  same "sdt-wav-$index"
  if [ "$index" != 2 ]; then
    [ -s WAV.linux/sound.wav ] && cmp -s WAV.linux/sound.wav WAV.windows/sound.wav &&
      pass "sdt-wav of sample $index: the same WAV file" || fail "sdt-wav of sample $index: the WAV files differ"
  fi
  rm -f WAV.linux/sound.wav WAV.windows/sound.wav
done

# A path with letters beyond ASCII, in arguments and in the listing.
run unicode-pack packwell "Pistes-Été-Ωmega" /E
wine "$win/spillway.exe" "Pistes-Été-Ωmega.MAS" /L >unicode.windows.out
"$linux/spillway" "Pistes-Été-Ωmega.MAS" /L >unicode.linux.out
cmp -s unicode.linux.out unicode.windows.out && grep -q "CAFÉ.TGA" unicode.windows.out &&
  pass "non-ASCII path and entry name" || fail "non-ASCII path and entry name"

# A read-only file is refused and stays as it was.
cp LINUX.MAS READONLY.MAS
wine cmd /c attrib +r READONLY.MAS >/dev/null 2>&1
status=0
wine "$win/kestrel-cli.exe" remove READONLY.MAS "$entry" >ro.out 2>&1 || status=$?
if [ "$status" = 1 ] && grep -q "File access denied" ro.out && cmp -s READONLY.MAS LINUX.MAS; then
  pass "read-only attribute: File access denied"
else
  fail "read-only attribute (status $status)"
  cat ro.out
fi

# A file another program holds without sharing: refused with a message that says so, unchanged.
cp LINUX.MAS HELD.MAS
wine "$work/hold_open.exe" HELD.MAS 20 >held.out &
holder=$!
for _ in $(seq 100); do grep -q held held.out 2>/dev/null && break; sleep 0.1; done
status=0
wine "$win/packwell.exe" DEMO HELD.MAS >held.packwell 2>&1 || status=$?
if [ "$status" = 1 ] && grep -q "File in use by another program" held.packwell && cmp -s HELD.MAS LINUX.MAS; then
  pass "file held open: refused, unchanged"
else
  fail "file held open (status $status)"
  cat held.packwell
fi
# mod-apply matters most on Windows: the game running refuses it before any revert data is kept.
status=0
wine "$win/kestrel-cli.exe" mod-apply HELD.MAS MOD.kmod >held.mod 2>&1 || status=$?
if [ "$status" = 1 ] && grep -q "File in use by another program" held.mod && cmp -s HELD.MAS LINUX.MAS &&
  [ ! -e HELD.MAS.mods ]; then
  pass "mod-apply on an archive held open: refused before anything is written"
else
  fail "mod-apply on an archive held open (status $status)"
  cat held.mod
fi
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

# Names Windows forbids are refused on extraction; the others are extracted.
mkdir FORBIDDEN
for name in CON.bmp aux.tga COM1.mts 'A?B.tga' 'C<D.mts' 'E|F.anm' GOOD.bmp; do cp "$(ls DEMO/*.BMP | head -1)" "FORBIDDEN/$name"; done
"$linux/packwell" FORBIDDEN /E >/dev/null
status=0
wine "$win/spillway.exe" FORBIDDEN.MAS FOUT /F >forbidden.out 2>&1 || status=$?
refused=$(grep -c "was not extracted" forbidden.out || true)
if [ "$status" = 0 ] && [ "$refused" = 6 ] && [ -f FOUT/GOOD.BMP ] && grep -q "Windows does not allow" forbidden.out; then
  pass "forbidden names: 6 refused, the rest extracted"
else
  fail "forbidden names (status $status, $refused refused)"
  cat forbidden.out
fi

# A packwell killed while it writes leaves the old archive whole; the next write removes its
# temporary file.
mkdir BIG
head -c 100000000 /dev/urandom >BIG/NOISE.bmp
cp LINUX.MAS KILLED.MAS
KESTREL_JOBS=1 wine "$win/packwell.exe" BIG KILLED.MAS >killed.out 2>&1 &
writer=$!
for _ in $(seq 200); do ls -a | grep -q '^\.KILLED\.MAS\.kestrel-' && break; sleep 0.05; done
wine taskkill /f /im packwell.exe >/dev/null 2>&1 || true
wait "$writer" 2>/dev/null || true
# Wine's taskkill ends the process with status 0, so its last words tell whether it was killed.
if grep -q "Done." killed.out; then
  fail "killed packwell: it finished before the kill"
elif cmp -s KILLED.MAS LINUX.MAS; then
  pass "killed packwell: old archive whole"
else
  fail "killed packwell: archive changed"
fi
wine "$win/packwell.exe" DEMO KILLED.MAS >/dev/null 2>&1
if ls -a | grep -q '^\.KILLED\.MAS\.kestrel-'; then fail "killed packwell: temporary left after the next write"; else
  pass "killed packwell: temporary removed by the next write"
fi

# The engine's and the console programs' GoogleTest suites (scripts/build-windows.sh --tests), each
# program whole: a Windows build does not list its cases to CTest. Tests that need what Windows
# lacks (permission bits, symbolic links, a file size limit, /proc) skip with the reason.
tests=("$win"/*_tests.exe)
if [ ! -e "${tests[0]}" ]; then
  fail "no Windows test programs in $win: build them with scripts/build-windows.sh --tests"
fi
for program in "${tests[@]}"; do
  [ -e "$program" ] || continue
  name=$(basename "$program" .exe)
  if wine "$program" --gtest_brief=1 >"$name.log" 2>&1; then
    pass "$name: $(grep -o '^\[  PASSED  \] [0-9]*' "$name.log" | grep -o '[0-9]*$') passed, $(grep -o '^\[  SKIPPED \] [0-9]*' "$name.log" | grep -o '[0-9]*$' || echo 0) skipped"
  else
    fail "$name"
    grep -A15 -E 'Failure|FAILED' "$name.log" | head -40 || true
  fi
done

echo
if [ "$failures" -ne 0 ]; then
  echo "$failures Windows test(s) failed."
  exit 1
fi
echo "Every Windows test passed."
