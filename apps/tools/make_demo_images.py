#!/usr/bin/env python3
"""Writes the demo application's pictures (apps/framework/image/*.png), drawn
here pixel by pixel so their origin is visible. Run from the repository root;
the PNG files are committed, so the build does not need Python."""
import math
import os
import struct
import zlib

OUT = os.path.join('apps', 'framework', 'image')


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def write_png(name, width, height, pixel):
    """pixel(x, y) gives (r, g, b, a); rows are stored RGBA without filtering."""
    rows = b''.join(b'\x00' + bytes(c for x in range(width) for c in pixel(x, y))
                    for y in range(height))
    data = (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9))
            + chunk(b'IEND', b''))
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def coverage(distance):
    """Anti-aliased edge: 1 inside, 0 outside, linear over one pixel."""
    return max(0.0, min(1.0, 0.5 - distance))


def gradient(top, bottom, height):
    return lambda x, y: mix(top, bottom, y / (height - 1)) + (255,)


def logo(x, y):
    """A planet with a ring around it and a moon on the ring."""
    cx = cy = 63.5
    d = math.hypot(x - cx, y - cy)
    planet = coverage(d - 30)
    ring = coverage(abs(d - 50) - 3)
    moon = coverage(math.hypot(x - (cx + 35.4), y - (cy - 35.4)) - 9)
    colour = (255, 255, 255)
    if planet > 0:
        colour = mix((255, 200, 80), (240, 120, 40), (y - 33) / 60)
    a = max(planet, ring, moon)
    return colour + (int(round(a * 255)),)


def rounded_box(width, height, radius, fill, edge):
    def pixel(x, y):
        # Distance from the rounded rectangle's outline, negative inside.
        qx = abs(x + 0.5 - width / 2) - (width / 2 - radius)
        qy = abs(y + 0.5 - height / 2) - (height / 2 - radius)
        outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
        a = coverage(outside + 0.5)
        colour = edge if outside > -3 else mix(fill, edge, (y / height) * 0.35)
        return colour + (int(round(a * 255)),)
    return pixel


def tile(fill, edge, mark):
    """A card of the carousels and grids: a rounded box with a round mark."""
    box = rounded_box(120, 90, 14, fill, edge)

    def pixel(x, y):
        r, g, b, a = box(x, y)
        dot = coverage(math.hypot(x + 0.5 - 60, y + 0.5 - 45) - 22)
        return mix((r, g, b), mark, dot) + (a,)
    return pixel


def photo(x, y):
    """A landscape for the image tools: sky, sun and two hills."""
    colour = mix((90, 150, 220), (200, 225, 245), y / 159)
    sun = coverage(math.hypot(x - 180, y - 45) - 22)
    colour = mix(colour, (255, 220, 90), sun)
    far = 110 - 25 * math.sin(x / 40.0)
    near = 130 - 20 * math.cos(x / 55.0 + 1)
    colour = mix(colour, (70, 140, 80), coverage(far - y))
    colour = mix(colour, (40, 100, 50), coverage(near - y))
    return colour + (255,)


def check(on):
    """A check box: a rounded square, ticked when on."""
    box = rounded_box(36, 36, 8, (250, 250, 245), (120, 150, 200))

    def pixel(x, y):
        r, g, b, a = box(x, y)
        if not on:
            return (r, g, b, a)
        # The tick: two strokes, (9,18)-(15,25) and (15,25)-(27,10).
        def stroke(ax, ay, bx, by):
            px, py = x + 0.5 - ax, y + 0.5 - ay
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
            return math.hypot(px - t * dx, py - t * dy)
        d = min(stroke(9, 18, 15, 25), stroke(15, 25, 27, 10))
        return mix((r, g, b), (40, 110, 60), coverage(d - 2.5)) + (a,)
    return pixel


def ring(size, filled, colour):
    """A round button or a cell of the pattern lock: a ring, filled when on."""
    c = size / 2

    def pixel(x, y):
        d = math.hypot(x + 0.5 - c, y + 0.5 - c)
        outer = coverage(d - (c - 1))
        dot = coverage(d - c * 0.45) if filled else 0.0
        edge = coverage(abs(d - (c - 3)) - 2)
        inside = (250, 250, 245)
        rgb = mix(mix(inside, colour, edge), colour, dot)
        return rgb + (int(round(outer * 255)),)
    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png('home_background.png', 480, 800, gradient((22, 42, 74), (32, 118, 132), 800))
    write_png('detail_background.png', 480, 800, gradient((74, 30, 60), (160, 70, 60), 800))
    write_png('logo.png', 128, 128, logo)
    write_png('button.png', 240, 72, rounded_box(240, 72, 20, (250, 180, 60), (200, 120, 30)))
    write_png('link.png', 200, 56, rounded_box(200, 56, 16, (235, 240, 250), (120, 150, 200)))
    write_png('link_down.png', 200, 56, rounded_box(200, 56, 16, (190, 205, 235), (90, 120, 180)))
    write_png('row.png', 200, 52, rounded_box(200, 52, 10, (245, 245, 240), (180, 180, 170)))
    write_png('tile_1.png', 120, 90, tile((250, 200, 120), (210, 140, 60), (200, 60, 40)))
    write_png('tile_2.png', 120, 90, tile((150, 210, 240), (70, 140, 200), (30, 70, 160)))
    write_png('tile_3.png', 120, 90, tile((170, 230, 160), (90, 170, 80), (30, 110, 40)))
    write_png('tile_4.png', 120, 90, tile((230, 180, 230), (170, 100, 170), (110, 40, 120)))
    write_png('photo.png', 240, 160, photo)
    write_png('check_off.png', 36, 36, check(False))
    write_png('check_on.png', 36, 36, check(True))
    write_png('radio_off.png', 36, 36, ring(36, False, (120, 150, 200)))
    write_png('radio_on.png', 36, 36, ring(36, True, (50, 90, 170)))
    write_png('cell.png', 48, 48, ring(48, False, (200, 210, 230)))
    write_png('cell_on.png', 48, 48, ring(48, True, (250, 180, 60)))
    write_png('track.png', 440, 12, rounded_box(440, 12, 6, (60, 40, 60), (40, 25, 40)))
    write_png('thumb.png', 110, 12, rounded_box(110, 12, 6, (250, 200, 100), (220, 150, 60)))
    write_png('button_down.png', 240, 72, rounded_box(240, 72, 20, (200, 130, 40), (150, 80, 20)))


if __name__ == '__main__':
    main()
