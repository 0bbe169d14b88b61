#!/usr/bin/env python3
"""Square app icons from a picture the game drew: make-icons.py SHOT.png OUT_DIR SIZE...

The shot is the portrait play area; the icon is the square around the player's raft and cannon
(the lower part of the picture), scaled down by averaging, so the icon is the game's own drawing.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, 'expects 8-bit RGBA'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def write_png(path, size, rows):
    raw = b''.join(b'\x00' + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    shot, out_dir, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    width, height, rows = read_png(shot)
    side = width
    top = max(0, height - side - height // 40)  # the raft, just above the bottom edge
    for size in sizes:
        scale = side / size
        out = []
        for y in range(size):
            line = bytearray(size * 4)
            y0, y1 = int(top + y * scale), max(int(top + y * scale) + 1, int(top + (y + 1) * scale))
            for x in range(size):
                x0, x1 = int(x * scale), max(int(x * scale) + 1, int((x + 1) * scale))
                for ch in range(3):
                    total = sum(rows[yy][xx * 4 + ch] for yy in range(y0, y1) for xx in range(x0, x1))
                    line[x * 4 + ch] = total // ((y1 - y0) * (x1 - x0))
                line[x * 4 + 3] = 255
            out.append(line)
        write_png(f'{out_dir}/icon-{size}.png', size, out)


if __name__ == '__main__':
    main()
