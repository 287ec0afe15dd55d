#!/usr/bin/env python3
"""Draws the tree-list control family's bitmaps and cursors as PNG files.

Run from anywhere: writes the PNGs beside this script and their entries in the resource
source res/treelist.json (bitmaps as images of type "BITMAP", cursors with their hot spots).
Bitmaps keep the mask colour of their strip (magenta, or white for the item images) as an
opaque background; cursors are RGBA with a transparent background.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

MAGENTA = (255, 0, 255, 255)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
CLEAR = (0, 0, 0, 0)


class Img:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def check_boxes():
    img = Img(48, 16, MAGENTA)
    for i in range(3):
        x = i * 16
        img.rect(x + 2, 2, x + 13, 13, WHITE)
        img.frame(x + 2, 2, x + 13, 13, (90, 90, 90, 255))
        if i == 1:  # tick
            for k, (dx, dy) in enumerate([(4, 7), (5, 8), (6, 9), (7, 8), (8, 7), (9, 6), (10, 5), (11, 4)]):
                img.set(x + dx, dy, BLACK)
                img.set(x + dx, dy + 1, BLACK)
        if i == 2:  # mixed
            img.rect(x + 5, 5, x + 10, 10, (120, 120, 120, 255))
    return img


def lock_boxes():
    img = Img(24, 16, MAGENTA)
    for i in range(3):
        x = i * 8
        body = (200, 160, 40, 255) if i != 0 else (150, 150, 150, 255)
        img.rect(x + 1, 8, x + 6, 13, body)
        img.frame(x + 1, 8, x + 6, 13, (80, 60, 10, 255))
        shackle = (60, 60, 60, 255)
        img.frame(x + 2, 4, x + 5, 8, shackle)
        if i == 0:  # open shackle
            img.set(x + 5, 7, MAGENTA)
            img.set(x + 5, 6, MAGENTA)
        if i == 2:
            img.rect(x + 3, 10, x + 4, 11, (255, 255, 255, 255))
    return img


def item_images():
    img = Img(64, 16, WHITE)
    folder = (230, 190, 70, 255)
    edge = (150, 110, 20, 255)
    for i in range(4):
        x = i * 16
        img.rect(x + 1, 4, x + 14, 13, folder)
        img.frame(x + 1, 4, x + 14, 13, edge)
        img.rect(x + 1, 2, x + 6, 4, folder)
        img.frame(x + 1, 2, x + 6, 4, edge)
        if i in (1, 3):  # open folder: lighter front
            img.rect(x + 3, 7, x + 14, 13, (250, 220, 120, 255))
            img.frame(x + 3, 7, x + 14, 13, edge)
        if i in (2, 3):  # selected: blue mark
            img.rect(x + 10, 9, x + 13, 12, (40, 80, 200, 255))
    return img


def sort_marks():
    img = Img(40, 16, MAGENTA)
    dark = (70, 70, 70, 255)
    # 0 ring
    img.frame(2, 6, 5, 9, dark)
    for i, up in ((1, True), (2, False), (3, True), (4, False)):
        x = i * 8
        filled = i <= 2
        for row in range(4):
            y = (5 + row) if up else (10 - row)
            x0, x1 = x + 3 - row, x + 4 + row
            if filled or row == 3:
                for xx in range(x0, x1 + 1):
                    img.set(xx, y, dark)
            else:
                img.set(x0, y, dark)
                img.set(x1, y, dark)
    return img


def header_images():
    img = Img(64, 16, MAGENTA)
    dark = (60, 60, 60, 255)
    # 0 a small tree
    img.rect(4, 2, 11, 9, (40, 140, 40, 255))
    img.rect(7, 10, 8, 13, (110, 70, 30, 255))
    # 1 a page
    img.rect(19, 1, 28, 14, WHITE)
    img.frame(19, 1, 28, 14, dark)
    for y in (4, 7, 10):
        img.rect(21, y, 26, y, (120, 120, 120, 255))
    # 2 a ticked box
    img.rect(34, 2, 45, 13, WHITE)
    img.frame(34, 2, 45, 13, dark)
    for dx, dy in [(36, 7), (37, 8), (38, 9), (39, 8), (40, 7), (41, 6), (42, 5), (43, 4)]:
        img.set(dx, dy, BLACK)
        img.set(dx, dy + 1, BLACK)
    # 3 an exclamation mark
    img.rect(55, 2, 56, 10, (200, 30, 30, 255))
    img.rect(55, 12, 56, 13, (200, 30, 30, 255))
    return img


def background(disabled):
    base = (236, 236, 236, 255) if disabled else (252, 252, 252, 255)
    dot = (222, 222, 222, 255) if disabled else (244, 244, 248, 255)
    img = Img(32, 32, base)
    for y in range(0, 32, 4):
        for x in range((y // 4) % 2 * 2, 32, 4):
            img.set(x, y, dot)
    return img


def arrow(img):
    """Standard arrow pointer with its tip at (0, 0)."""
    shape = [
        "X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X",
        "X........X", "X.....XXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      XX",
    ]
    for y, row in enumerate(shape):
        for x, ch in enumerate(row):
            if ch == "X":
                img.set(x, y, BLACK)
            elif ch == ".":
                img.set(x, y, WHITE)


def divider_cursor(thick):
    img = Img(32, 32, CLEAR)
    hx, hy = 9, 7
    # vertical divider
    if thick:
        img.rect(hx - 1, hy - 6, hx + 1, hy + 6, BLACK)
        img.frame(hx - 2, hy - 7, hx + 2, hy + 7, WHITE)
    else:
        for x in (hx - 1, hx + 1):
            img.rect(x, hy - 6, x, hy + 6, BLACK)
        img.rect(hx, hy - 6, hx, hy + 6, WHITE)
    # double-headed arrow
    img.rect(hx - 7, hy, hx + 7, hy, BLACK)
    for k in range(1, 4):
        img.set(hx - 7 + k, hy - k, BLACK)
        img.set(hx - 7 + k, hy + k, BLACK)
        img.set(hx + 7 - k, hy - k, BLACK)
        img.set(hx + 7 - k, hy + k, BLACK)
    return img


def marked_arrow(mark):
    img = Img(32, 32, CLEAR)
    arrow(img)
    x0, y0 = 12, 14
    if mark == "plus":
        img.rect(x0, y0, x0 + 10, y0 + 10, WHITE)
        img.frame(x0, y0, x0 + 10, y0 + 10, BLACK)
        img.rect(x0 + 3, y0 + 5, x0 + 7, y0 + 5, BLACK)
        img.rect(x0 + 5, y0 + 3, x0 + 5, y0 + 7, BLACK)
    elif mark == "check":
        img.rect(x0, y0, x0 + 10, y0 + 10, WHITE)
        img.frame(x0, y0, x0 + 10, y0 + 10, BLACK)
        for dx, dy in [(2, 5), (3, 6), (4, 7), (5, 6), (6, 5), (7, 4), (8, 3)]:
            img.set(x0 + dx, y0 + dy, BLACK)
    elif mark == "lock":
        img.rect(x0 + 1, y0 + 5, x0 + 8, y0 + 10, (200, 160, 40, 255))
        img.frame(x0 + 1, y0 + 5, x0 + 8, y0 + 10, BLACK)
        img.frame(x0 + 3, y0 + 1, x0 + 6, y0 + 5, BLACK)
    return img


def no_drop_cursor():
    """A ring with a slash across it, white-edged so that it shows on any background."""
    img = Img(32, 32, CLEAR)
    cx, cy, outer, inner = 11, 11, 10.5, 7.0
    for y in range(32):
        for x in range(32):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            on_slash = abs((x - cx) - (y - cy)) <= 1.6 and d <= inner + 0.5
            if inner <= d <= outer or on_slash:
                img.set(x, y, BLACK)
            elif inner - 1.2 <= d < inner or outer < d <= outer + 1.2 or (
                    abs((x - cx) - (y - cy)) <= 2.8 and d < inner):
                img.set(x, y, WHITE)
    return img


# id -> (file name, image, hot spot or None for bitmaps)
IMAGES = {
    1027: ("background.png", background(False), None),
    1028: ("cursor_divider.png", divider_cursor(False), (9, 7)),
    1029: ("check_boxes.png", check_boxes(), None),
    1030: ("lock_boxes.png", lock_boxes(), None),
    1031: ("cursor_expand.png", marked_arrow("plus"), (0, 0)),
    1032: ("cursor_check.png", marked_arrow("check"), (0, 0)),
    1033: ("cursor_lock.png", marked_arrow("lock"), (0, 0)),
    1034: ("item_images.png", item_images(), None),
    1035: ("sort_marks.png", sort_marks(), None),
    1036: ("header_images.png", header_images(), None),
    1037: ("cursor_divider_zero.png", divider_cursor(True), (9, 7)),
    1038: ("background_disabled.png", background(True), None),
    1042: ("cursor_drop_allowed.png", marked_arrow("plus"), (0, 0)),
    1043: ("cursor_no_drop.png", no_drop_cursor(), (11, 11)),
}


def main():
    images, cursors = [], []
    for rid, (name, img, hot) in sorted(IMAGES.items()):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(img.png())
        if hot is None:
            images.append('    {"id": %d, "type": "BITMAP", "file": "treelist/%s"}' % (rid, name))
        else:
            cursors.append('    {"id": %d, "file": "treelist/%s", "hotspot": [%d, %d]}' % (rid, name, hot[0], hot[1]))
    text = '{\n  "images": [\n' + ",\n".join(images) + '\n  ],\n  "cursors": [\n' + ",\n".join(cursors) + "\n  ]\n}\n"
    with open(os.path.join(os.path.dirname(HERE), "treelist.json"), "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
