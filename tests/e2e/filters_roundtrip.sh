#!/usr/bin/env bash
# Filters end to end: an installer made of real executables, a 24-bit BMP, a
# 16-bit WAV and a file of fixed-size records, built with `--filters auto`,
# is smaller than the same built with `--filters none`, and both extract byte
# for byte with `ulk x` on Linux and with `ulk.exe x` under Wine.
# e2e: each-arch
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
module=${ULK_SFX:-$sfx_module}
need_build "$ulk"
need_build "$module"
wine_ok=0
wine_part "ulk.exe runs" "$ulkexe" && wine_ok=1
sfx=(--sfx "$module")

# The input: a few executables from the system, and generated media.
src="$work/src"
mkdir -p "$src/bin" "$src/media"
n=0
for f in /usr/bin/*; do
    [ -f "$f" ] && [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = "7f454c46" ] || continue
    size=$(stat -c %s "$f")
    [ "$size" -gt 200000 ] && [ "$size" -lt 3000000 ] || continue
    cp "$f" "$src/bin/"
    n=$((n + 1))
    [ $n -ge 4 ] && break
done
python3 - "$src/media" <<'PY'
import math, struct, sys, wave
out = sys.argv[1]
w, h = 320, 240                       # rows of 960 bytes, no padding
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes(((x + y) % 256, (x * 2 + int(20 * math.sin(y / 9))) % 256, (255 - y) % 256))
header = b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54)
header += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
open(out + '/picture.bmp', 'wb').write(header + rows)
with wave.open(out + '/tone.wav', 'wb') as f:
    f.setnchannels(2); f.setsampwidth(2); f.setframerate(44100)
    f.writeframes(b''.join(struct.pack('<hh', int(8000 * math.sin(i / 20) + 2000 * math.sin(i / 3.1)),
                                             int(6000 * math.sin(i / 31))) for i in range(150000)))
open(out + '/table.dat', 'wb').write(b''.join(struct.pack('<IIf', 1000 + 3 * i, i // 5, math.sin(i / 50))
                                              for i in range(40000)))
PY

for mode in auto none; do
    (cd "$work" && "$ulk" a "$work/setup-$mode.exe" src "${sfx[@]}" --filters $mode >/dev/null 2>"$work/err-$mode.txt") ||
        fail "ulk a --filters $mode: $(cat "$work/err-$mode.txt")"
done
auto=$(stat -c %s "$work/setup-auto.exe" 2>/dev/null || echo 0)
none=$(stat -c %s "$work/setup-none.exe" 2>/dev/null || echo 0)
echo "installer sizes: --filters auto $auto, --filters none $none"
[ "$auto" -gt 0 ] && [ "$auto" -lt "$none" ] || fail "filtered installer ($auto) not smaller than unfiltered ($none)"

for mode in auto none; do
    "$ulk" x "$work/setup-$mode.exe" -C "$work/out-$mode" >/dev/null 2>&1 || fail "ulk x ($mode) exit $?"
    diff -r "$src" "$work/out-$mode/src" >/dev/null || fail "ulk x ($mode): extracted tree differs"
    if [ $wine_ok = 1 ]; then
        (cd "$work" && "$winerun" "$ulkexe" x "setup-$mode.exe" -C "wout-$mode" >/dev/null 2>&1) || fail "ulk.exe x ($mode) exit $?"
        diff -r "$src" "$work/wout-$mode/src" >/dev/null || fail "ulk.exe x ($mode): extracted tree differs"
    fi
done

finish
