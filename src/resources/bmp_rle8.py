#!/usr/bin/env python3
"""Rewrites an uncompressed 4- or 8-bit palette BMP as a run-length coded
(8-bit) one, which the resource compiler stores as it is and LoadBitmap
decodes. Usage: bmp_rle8.py IN.bmp OUT.bmp"""
import struct
import sys


def read_rows(data):
    offset, = struct.unpack_from('<I', data, 10)
    size, width, height, _, bits, compression, _, _, _, used, _ = \
        struct.unpack_from('<IiiHHIIiiII', data, 14)
    if compression != 0 or bits not in (4, 8) or height <= 0:
        sys.exit('expected a bottom-up, uncompressed 4- or 8-bit BMP')
    colours = used or (1 << bits)
    palette = data[14 + size:14 + size + 4 * colours]
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height):
        raw = data[offset + y * stride:offset + (y + 1) * stride]
        if bits == 8:
            rows.append(list(raw[:width]))
        else:
            row = []
            for byte in raw:
                row += [byte >> 4, byte & 15]
            rows.append(row[:width])
    return width, height, palette, colours, rows


def encode_row(row):
    out = bytearray()
    literal = []

    def flush():
        # Literal spans shorter than three pixels must be sent as runs.
        while literal:
            chunk = literal[:255]
            del literal[:255]
            if len(chunk) < 3:
                for value in chunk:
                    out.extend((1, value))
            else:
                out.extend((0, len(chunk)))
                out.extend(chunk)
                if len(chunk) % 2:
                    out.append(0)

    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and row[i + run] == row[i] and run < 255:
            run += 1
        if run >= 3 or (run == 2 and not literal):
            flush()
            out.extend((run, row[i]))
        else:
            literal.extend(row[i:i + run])
        i += run
    flush()
    return out


def main():
    width, height, palette, colours, rows = read_rows(open(sys.argv[1], 'rb').read())
    bits = bytearray()
    for row in rows:
        bits += encode_row(row)
        bits += b'\0\0'
    bits[-2:] = b'\0\1'
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 1, len(bits), 2835, 2835,
                         colours, colours)
    offset = 14 + len(header) + len(palette)
    with open(sys.argv[2], 'wb') as out:
        out.write(b'BM' + struct.pack('<IHHI', offset + len(bits), 0, 0, offset))
        out.write(header + palette + bits)


main()
