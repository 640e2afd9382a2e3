#!/usr/bin/env python3
"""Writes the corpus of broken and lying images into bad_images/.

Each file is a few dozen bytes; the decoder must refuse every one without a
crash and without allocating for the size the file claims. control.png is the
PNG the lying PNGs are made from, told straight: it must decode, so that they
fail for their lie. Run from this folder: python3 make_bad_images.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bad_images")


def png_chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def png(width, height, rows, depth=8, color=6, bad_idat_crc=False):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 0)
    idat = zlib.compress(rows)
    crc = None
    if bad_idat_crc:
        crc = (zlib.crc32(b"IDAT" + idat) ^ 0xFF) & 0xFFFFFFFF
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"IDAT", idat, crc) + png_chunk(b"IEND", b""))


def rgba_rows(width, height):
    return b"".join(b"\x00" + b"\x80\x40\x20\xff" * width for _ in range(height))


def gif_header(width, height, color_table=True):
    flags = 0x80 | 0x70 | 0x01 if color_table else 0x70  # 4-entry table.
    return b"GIF89a" + struct.pack("<HHBBB", width, height, flags, 0, 0)


def gif_image(left, top, width, height, data=b"\x02\x02\x44\x01\x00"):
    return b"\x2c" + struct.pack("<HHHHB", left, top, width, height, 0) + data


def jpeg(width, height):
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    dqt = b"\xff\xdb" + struct.pack(">HB", 67, 0) + b"\x01" * 64
    sos = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3f\x00"
    return b"\xff\xd8" + dqt + sof + sos + b"\x00" * 16 + b"\xff\xd9"


def webp_lossless(width, height):
    bits = (width - 1) | ((height - 1) << 14) | (1 << 28)
    payload = b"\x2f" + struct.pack("<I", bits) + b"\x00" * 8
    chunk = b"VP8L" + struct.pack("<I", len(payload)) + payload
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def main():
    os.makedirs(OUT, exist_ok=True)
    good_png = png(4, 4, rgba_rows(4, 4))
    files = {
        "empty.png": b"",
        "text_named_jpeg.jpg": b"This is not an image, whatever its name says.\n",
        # A PNG whose signature lost its first byte.
        "wrong_magic.png": b"\x88" + good_png[1:],
        "png_absurd_dimensions.png": png(1000000, 1000000, rgba_rows(1, 1)),
        "png_over_pixel_cap.png": png(60000, 60000, rgba_rows(1, 1)),
        "png_zero_width.png": png(0, 16, rgba_rows(1, 1)),
        "png_bad_crc.png": png(4, 4, rgba_rows(4, 4), bad_idat_crc=True),
        # Declares 64 x 64 but carries 4 rows of data.
        "png_short_data.png": png(64, 64, rgba_rows(64, 4)),
        "png_truncated.png": good_png[:len(good_png) - 30],
        "gif_cut_before_color_map.gif": gif_header(8, 8)[:13],
        "gif_absurd_frame.gif": gif_header(8, 8) + b"\x00" * 12 +
        gif_image(0, 0, 65535, 65535) + b"\x3b",
        "gif_over_pixel_cap.gif": gif_header(60000, 60000) + b"\x00" * 12 +
        gif_image(0, 0, 8, 8) + b"\x3b",
        "gif_zero_size.gif": gif_header(8, 8) + b"\x00" * 12 + gif_image(0, 0, 0, 0) + b"\x3b",
        "gif_no_image.gif": gif_header(8, 8) + b"\x00" * 12 + b"\x3b",
        "gif_no_color_map.gif": gif_header(8, 8, color_table=False) + gif_image(0, 0, 8, 8) +
        b"\x3b",
        "gif_truncated_frame.gif": gif_header(8, 8) + b"\x00" * 12 +
        gif_image(0, 0, 8, 8, b"\x02\x10\x8c\x2d"),
        "jpeg_absurd_dimensions.jpg": jpeg(65500, 65500),
        "jpeg_zero_height.jpg": jpeg(16, 0),
        "jpeg_header_only.jpg": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00",
        "webp_over_pixel_cap.webp": webp_lossless(16384, 16384),
        "webp_truncated.webp": webp_lossless(16, 16)[:20],
    }
    with open(os.path.join(os.path.dirname(OUT), "control.png"), "wb") as f:
        f.write(good_png)
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
