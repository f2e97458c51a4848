#!/usr/bin/env python3
"""Draws the core stage's bitmaps: the head-up display's stage picture and its mask, and the dialog's
button images. Run from this folder; writes the BMP files next to this script."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette (index: colour).
BLACK, WHITE, CORE, BOOSTER, PAYLOAD, PAD, OUTLINE = 0, 1, 2, 3, 4, 5, 6
RED_DIM, RED_LIT, GREY_DIM, GREY_LIT, PANEL, LAMP_RED, LAMP_DARK, LAMP_BRIGHT, RIM, TEXT_DIM = range(7, 17)
PALETTE = {
    BLACK: (0, 0, 0), WHITE: (255, 255, 255), CORE: (200, 200, 190), BOOSTER: (230, 140, 40),
    PAYLOAD: (60, 200, 230), PAD: (110, 110, 120), OUTLINE: (40, 255, 40),
    RED_DIM: (110, 20, 20), RED_LIT: (240, 40, 30), GREY_DIM: (80, 80, 85), GREY_LIT: (185, 185, 195),
    PANEL: (45, 48, 52), LAMP_RED: (220, 30, 30), LAMP_DARK: (20, 90, 30), LAMP_BRIGHT: (60, 255, 80),
    RIM: (20, 20, 22), TEXT_DIM: (150, 150, 150),
}

# 5 x 7 capitals for the labels.
GLYPHS = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'J': ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}


class Image:
    def __init__(self, w, h, fill=BLACK):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.put(x, y0, c)
            self.put(x, y1 - 1, c)
        for y in range(y0, y1):
            self.put(x0, y, c)
            self.put(x1 - 1, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = math.hypot(x - cx, y - cy)
                if r - 1.0 <= d <= r:
                    self.put(x, y, c)

    def cone(self, x0, x1, ytip, ybase, c):
        # Nose cone: a triangle from the tip down to the base width.
        for y in range(ytip, ybase):
            t = (y - ytip + 1) / max(1, ybase - ytip)
            half = (x1 - x0) / 2 * t
            mid = (x0 + x1) / 2
            for x in range(int(mid - half), int(mid + half) + 1):
                self.put(x, y, c)

    def text(self, s, x, y, c, scale=1):
        for ch in s:
            g = GLYPHS[ch]
            for row, bits in enumerate(g):
                for col, b in enumerate(bits):
                    if b == '1':
                        self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c)
            x += 6 * scale

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.put(ox + x, oy + y, other.px[y][x])


def text_width(s, scale=1):
    return len(s) * 6 * scale - scale


def write_bmp8(path, img):
    row = (img.w + 3) & ~3
    palette = b''.join(struct.pack('<BBBB', *reversed(PALETTE.get(i, (0, 0, 0))), 0) for i in range(256))
    data = b''.join(bytes(img.px[y]) + b'\0' * (row - img.w) for y in reversed(range(img.h)))
    offset = 14 + 40 + len(palette)
    with open(path, 'wb') as f:
        f.write(struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset))
        f.write(struct.pack('<IiiHHIIiiII', 40, img.w, img.h, 1, 8, 0, len(data), 2835, 2835, 256, 256))
        f.write(palette)
        f.write(data)


def write_bmp1(path, bits, w, h):
    """bits[y][x]: 1 white (display shows through), 0 black (picture opaque)."""
    row = ((w + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(h)):
        line = bytearray(row)
        for x in range(w):
            if bits[y][x]:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    offset = 14 + 40 + len(palette)
    with open(path, 'wb') as f:
        f.write(struct.pack('<2sIHHI', b'BM', offset + len(out), 0, 0, offset))
        f.write(struct.pack('<IiiHHIIiiII', 40, w, h, 1, 1, 0, len(out), 2835, 2835, 2, 2))
        f.write(palette)
        f.write(out)


# ---- stage picture ----------------------------------------------------------------------------------------

FW, FH = 340, 255
# Frames: (boosters, payload, pad block).
FRAMES = [
    (True, True, True),    # on the pad with payload
    (True, True, False),   # boosters attached, payload
    (False, True, False),  # core and payload
    (False, False, False),  # core alone
    (True, False, False),  # boosters and core
    (True, False, True),   # on the pad, no payload
]


def side_view(img, cx, boosters, payload, pad, booster_offsets):
    top, bottom = 36, 206
    # Core: tank body, with the payload fairing on top or a bare nose.
    img.rect(cx - 9, top + 40, cx + 10, bottom, CORE)
    if payload:
        img.rect(cx - 11, top + 14, cx + 12, top + 40, PAYLOAD)
        img.cone(cx - 11, cx + 12, top, top + 14, PAYLOAD)
    else:
        img.cone(cx - 9, cx + 10, top + 22, top + 40, CORE)
    img.rect(cx - 7, bottom, cx + 8, bottom + 6, PAD)  # engine bay
    if boosters:
        for dx in booster_offsets:
            bx = cx + dx
            img.rect(bx - 6, 120, bx + 7, bottom, BOOSTER)
            img.cone(bx - 6, bx + 7, 104, 120, BOOSTER)
            img.rect(bx - 4, bottom, bx + 5, bottom + 5, BOOSTER)
    if pad:
        img.rect(cx - 40, bottom + 12, cx + 41, bottom + 30, PAD)
        img.frame(cx - 40, bottom + 12, cx + 41, bottom + 30, WHITE)
        img.rect(cx - 38, bottom + 6, cx - 34, bottom + 12, PAD)
        img.rect(cx + 35, bottom + 6, cx + 39, bottom + 12, PAD)


def top_view(img, cx, cy, boosters, payload, pad):
    if pad:
        img.rect(cx - 40, cy - 40, cx + 41, cy + 41, PAD)
        img.frame(cx - 40, cy - 40, cx + 41, cy + 41, WHITE)
    img.disc(cx, cy, 12, PAYLOAD if payload else CORE)
    if payload:
        img.ring(cx, cy, 12, CORE)
    if boosters:
        # Booster points in the core frame, 4 px per metre, y up.
        for (x, y) in [(5.786, 1.389), (-5.786, 1.389), (5.153, -2.975), (-5.153, -2.975)]:
            img.disc(cx + x * 4.4, cy - y * 4.4, 7, BOOSTER)


def stage_frame(boosters, payload, pad):
    img = Image(FW, FH)
    side_view(img, 60, boosters, payload, pad, (-17, 17))
    side_view(img, 170, boosters, payload, pad, (-20, 20))
    top_view(img, 283, 128, boosters, payload, pad)
    return img


def stage_picture():
    strip = Image(FW * len(FRAMES), FH)
    for i, f in enumerate(FRAMES):
        strip.blit(stage_frame(*f), i * FW, 0)
    return strip


# ---- buttons ----------------------------------------------------------------------------------------------

def round_button(label, face, lit):
    img = Image(41, 41, PANEL)
    img.disc(20, 20, 19.5, RIM)
    img.disc(20, 20, 17.5, face)
    if lit:
        img.ring(20, 20, 17.5, WHITE)
    w = text_width(label)
    colour = TEXT_DIM
    if lit:
        colour = RIM if face == GREY_LIT else WHITE
    img.text(label, 20 - w // 2, 17, colour)
    return img


def lamp_button(label, lamp):
    img = Image(41, 18, PANEL)
    img.frame(0, 0, 41, 18, RIM)
    img.text(label, 4, 5, WHITE)
    img.disc(33, 8.5, 5, RIM)
    img.disc(33, 8.5, 4, lamp)
    return img


def main():
    strip = stage_picture()
    write_bmp8(os.path.join(HERE, 'stage.bmp'), strip)
    mask = [[1 if strip.px[y][x] == BLACK else 0 for x in range(strip.w)] for y in range(strip.h)]
    write_bmp1(os.path.join(HERE, 'stage_mask.bmp'), mask, strip.w, strip.h)

    write_bmp8(os.path.join(HERE, 'start_dim.bmp'), round_button('START', RED_DIM, False))
    write_bmp8(os.path.join(HERE, 'start_lit.bmp'), round_button('START', RED_LIT, True))
    write_bmp8(os.path.join(HERE, 'abort_dim.bmp'), round_button('ABORT', GREY_DIM, False))
    write_bmp8(os.path.join(HERE, 'abort_lit.bmp'), round_button('ABORT', GREY_LIT, True))
    for name, label in (('mnl', 'MNL'), ('jet', 'JET')):
        write_bmp8(os.path.join(HERE, name + '_red.bmp'), lamp_button(label, LAMP_RED))
        write_bmp8(os.path.join(HERE, name + '_dark.bmp'), lamp_button(label, LAMP_DARK))
        write_bmp8(os.path.join(HERE, name + '_bright.bmp'), lamp_button(label, LAMP_BRIGHT))


if __name__ == '__main__':
    main()
