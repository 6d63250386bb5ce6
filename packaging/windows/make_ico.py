#!/usr/bin/env python3
"""Writes the program's Windows icon (tabla.ico) from the window icon's pictures in
src/ui/icons: one PNG-compressed image per size, as Windows reads them since Vista.

    packaging/windows/make_ico.py   (from anywhere; rewrites packaging/windows/tabla.ico)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "..", "src", "ui", "icons")
SIZES = [16, 24, 32, 48, 64, 128, 256]

images = []
for size in SIZES:
    with open(os.path.join(ICONS, f"tabla-{size}.png"), "rb") as f:
        images.append((size, f.read()))

header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, data in images:
    side = 0 if size == 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(os.path.join(HERE, "tabla.ico"), "wb") as f:
    f.write(header + entries + b"".join(data for _, data in images))
