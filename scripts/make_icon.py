#!/usr/bin/env python3
"""Draws the program icon (two interlocked chain links) as res/quorvane.ico:
a 32x32 and a 16x16 image, 16 colours each, no outside libraries."""
import math, os, struct, sys

# The standard 16-colour palette (B, G, R, 0).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
    (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
    (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
NAVY, BLUE, CYAN, WHITE = 4, 12, 14, 15  # indices into PALETTE (B, G, R order)

def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

# Two capsule rings along the diagonal that overlap in the middle.
LINKS = [((0.22, 0.78), (0.44, 0.56)), ((0.56, 0.44), (0.78, 0.22))]
OUTER, INNER = 0.21, 0.10

def ring_colour(size, link, x, y):
    (ax, ay), (bx, by) = link
    d = segment_distance((x + 0.5) / size, (y + 0.5) / size, ax, ay, bx, by)
    if d > OUTER or d < INNER:
        return None
    edge = 1.0 / size
    if d > OUTER - edge or d < INNER + edge:
        return NAVY
    return BLUE if (d - INNER) > (OUTER - INNER) * 0.45 else CYAN

def draw(size):
    pixels = [[None] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            first = ring_colour(size, LINKS[0], x, y)
            second = ring_colour(size, LINKS[1], x, y)
            # Interlock: the second link lies on top in the upper half of the
            # crossing, the first one in the lower half.
            if first is not None and second is not None:
                pixels[y][x] = second if x + y < size else first
            else:
                pixels[y][x] = first if first is not None else second
    return pixels

def image_bytes(size):
    pixels = draw(size)
    xor_row = ((size * 4 + 31) // 32) * 4
    and_row = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):  # bottom-up rows
        row = bytearray(xor_row)
        bits = bytearray(and_row)
        for x in range(size):
            p = pixels[y][x]
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                p = 0
            row[x // 2] |= p << (4 if x % 2 == 0 else 0)
        xor += row
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (b, g, r) in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)

def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'res', 'quorvane.ico')
    images = [image_bytes(32), image_bytes(16)]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, img in zip((32, 16), images):
        data += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    data += b''.join(images)
    with open(out, 'wb') as f:
        f.write(data)

if __name__ == '__main__':
    main()
