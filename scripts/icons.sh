#!/usr/bin/env bash
# Regenerates a variant's application icons from the icon.svg of its icon folder.
#
#   scripts/icons.sh FOLDER        (each icons-VARIANT/generate.sh calls it for its own folder)
#
# Outputs (written into FOLDER):
#   32x32.png, 128x128.png, 128x128@2x.png   8-bit RGBA PNGs
#   icon.icns                                macOS icon container
#   icon.ico                                 Windows icon, PNG-compressed entries
#
# Needs rsvg-convert (librsvg2-bin), png2icns (icnsutils) and python3.
# Every PNG is re-encoded with only IHDR/IDAT/IEND so that repeated runs
# produce byte-identical files.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 ICON_FOLDER" >&2; exit 2; }
folder="$(cd "$1" && pwd)"
src="$folder/icon.svg"

# --- tools -----------------------------------------------------------------
need_pkgs=()
command -v rsvg-convert >/dev/null 2>&1 || need_pkgs+=(librsvg2-bin)
command -v png2icns     >/dev/null 2>&1 || need_pkgs+=(icnsutils)
command -v python3      >/dev/null 2>&1 || need_pkgs+=(python3)
if ((${#need_pkgs[@]})); then
    if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; then
        echo "installing: ${need_pkgs[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y "${need_pkgs[@]}"
    else
        echo "missing tools; install with: sudo apt-get install ${need_pkgs[*]}" >&2
        exit 1
    fi
fi

[[ -f $src ]] || { echo "icon source not found: $src" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf -- "$tmp"' EXIT

# --- render ----------------------------------------------------------------
sizes=(16 24 32 48 64 128 256 512)
for s in "${sizes[@]}"; do
    rsvg-convert --width "$s" --height "$s" --format png "$src" -o "$tmp/raw-$s.png"
done

# Strip ancillary chunks and recompress; also verifies 8-bit RGBA.
python3 - "$tmp" "${sizes[@]}" <<'PY'
import struct, sys, zlib

tmp, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
SIG = b"\x89PNG\r\n\x1a\n"

def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

for s in sizes:
    with open(f"{tmp}/raw-{s}.png", "rb") as f:
        blob = f.read()
    if blob[:8] != SIG:
        sys.exit(f"raw-{s}.png: not a PNG")
    pos, ihdr, idat = 8, None, b""
    while pos < len(blob):
        (length,) = struct.unpack(">I", blob[pos:pos + 4])
        kind = blob[pos + 4:pos + 8]
        data = blob[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            ihdr = data
        elif kind == b"IDAT":
            idat += data
        elif kind == b"IEND":
            break
    w, h, depth, ctype = struct.unpack(">IIBB", ihdr[:10])
    if (w, h, depth, ctype) != (s, s, 8, 6):
        sys.exit(f"raw-{s}.png: got {w}x{h} depth {depth} type {ctype}, want {s}x{s} RGBA8")
    pixels = zlib.decompress(idat)
    out = SIG + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")
    with open(f"{tmp}/{s}.png", "wb") as f:
        f.write(out)
PY

# --- PNGs ------------------------------------------------------------------
cp "$tmp/32.png"  "$folder/32x32.png"
cp "$tmp/128.png" "$folder/128x128.png"
cp "$tmp/256.png" "$folder/128x128@2x.png"

# --- ICNS ------------------------------------------------------------------
png2icns "$tmp/icon.icns" \
    "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" \
    "$tmp/128.png" "$tmp/256.png" "$tmp/512.png" >/dev/null
cp "$tmp/icon.icns" "$folder/icon.icns"

# --- ICO -------------------------------------------------------------------
# ICONDIR header, one ICONDIRENTRY per size, then the PNG payloads.
python3 - "$tmp" "$folder/icon.ico" 16 24 32 48 64 256 <<'PY'
import struct, sys

tmp, dest, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = []
for s in sizes:
    with open(f"{tmp}/{s}.png", "rb") as f:
        images.append((s, f.read()))

header = struct.pack("<HHH", 0, 1, len(images))
entries, payload = b"", b""
offset = 6 + 16 * len(images)
for s, data in images:
    dim = 0 if s >= 256 else s          # 0 means 256 in the directory entry
    entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    payload += data
    offset += len(data)

with open(dest, "wb") as f:
    f.write(header + entries + payload)
PY

echo "icons written to $folder"
