#!/usr/bin/env python3
"""Writes the seed corpus of the PNG fuzz target (fuzz/corpus/png/): one small
file per layout the engine's reader handles or refuses, made here byte by byte
so their content is known. Run from the repository root."""
import os
import struct
import zlib

OUT = os.path.join('fuzz', 'corpus', 'png')
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    bits = ''.join(format(s, '0%db' % depth) for s in samples)
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def png(width, height, depth, ctype, pixel, interlace=0, extra=b''):
    """pixel(x, y) gives the samples of one pixel as a list."""
    def scanlines(xs, ys):
        return b''.join(b'\x00' + pack_row([s for x in xs for s in pixel(x, y)], depth) for y in ys)
    if interlace:
        raw = b''
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += scanlines(xs, ys)
    else:
        raw = scanlines(range(width), range(height))
    head = struct.pack('>IIBBBBB', width, height, depth, ctype, 0, 0, interlace)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', head) + extra +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    for depth in (1, 2, 4, 8):
        top = (1 << depth) - 1
        seeds['grey%d.png' % depth] = png(7, 5, depth, 0, lambda x, y, t=top: [(x + y) % (t + 1)])
        count = min(1 << depth, 5)
        plte = chunk(b'PLTE', bytes(c for i in range(count) for c in (i * 50, 255 - i * 40, i * 20)))
        trns = chunk(b'tRNS', bytes([0, 128]))
        seeds['palette%d.png' % depth] = png(9, 4, depth, 3, lambda x, y, t=top: [(x * y) % (t + 1)],
                                             extra=plte + trns)
    seeds['grey_alpha.png'] = png(5, 5, 8, 4, lambda x, y: [x * 50, y * 60])
    seeds['rgb.png'] = png(6, 4, 8, 2, lambda x, y: [x * 40, y * 60, 200])
    seeds['rgba.png'] = png(6, 4, 8, 6, lambda x, y: [x * 40, y * 60, 200, 255 - x * 30])
    seeds['rgb_interlaced.png'] = png(11, 9, 8, 2, lambda x, y: [x * 20, y * 25, (x ^ y) * 15],
                                      interlace=1)
    seeds['rgb16.png'] = png(3, 2, 16, 2, lambda x, y: [x * 20000, y * 30000, 1000])
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
