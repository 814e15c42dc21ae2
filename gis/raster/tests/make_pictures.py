#!/usr/bin/env python3
"""Writes pictures for the converter tests with Pillow, each with Pillow's own
decode of it beside it (<name>.raw: palette indices, grey or RGB bytes, rows
from the top), plus a few files written byte by byte: a 1-bit TIFF whose 0 bit
is white and GIF files with a broken structure.

    make_pictures.py <output folder>
"""
import os
import random
import struct
import sys

from PIL import Image


def save(image, path, raw_mode=None, **options):
    image.save(path, **options)
    decoded = Image.open(path)
    decoded.load()
    if raw_mode:
        decoded = decoded.convert(raw_mode)
    with open(path + ".raw", "wb") as f:
        f.write(decoded.tobytes())
    return decoded


def palette_image(width, height, colours, value):
    image = Image.new("P", (width, height))
    image.putpalette([c for i in range(colours) for c in ((i * 37) % 256, (i * 91) % 256, (i * 13) % 256)])
    image.putdata([value(x, y) for y in range(height) for x in range(width)])
    return image


def lines(width, height):
    """Black lines on white: a frame, a cross and a diagonal."""
    image = Image.new("L", (width, height), 255)
    for x in range(width):
        for y in range(height):
            if x in (0, width - 1) or y in (0, height - 1) or x == width // 2 or y == height // 3 \
                    or abs(x - y) <= 1:
                image.putpixel((x, y), 0)
    return image


def tiff_1bit_min_is_white(path, width, height, bit):
    """An uncompressed 1-bit TIFF, photometric 0 (0 is white), one strip."""
    row = (width + 7) // 8
    data = bytearray()
    for y in range(height):
        line = bytearray(row)
        for x in range(width):
            if bit(x, y):
                line[x // 8] |= 0x80 >> (x % 8)
        data += line
    tags = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 1), (259, 3, 1, 1),
            (262, 3, 1, 0), (273, 4, 1, 0), (277, 3, 1, 1), (278, 3, 1, height),
            (279, 4, 1, len(data)), (284, 3, 1, 1)]
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(tags) + 4
    out = bytearray(b"II" + struct.pack("<HI", 42, ifd_offset))
    out += struct.pack("<H", len(tags))
    for tag, kind, count, value in tags:
        if tag == 273:
            value = data_offset
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0)
    out += data
    with open(path, "wb") as f:
        f.write(out)


def gif_literal(path, width, height, colours, pixels, interlace=False):
    """A GIF written byte by byte: one image, every pixel its own literal code
    (the decoder's table grows as it must, the codes never use it)."""
    bits = max(1, (len(colours) - 1).bit_length())
    code_size = max(2, bits)
    clear, end = 1 << code_size, (1 << code_size) + 1
    codes, buffer, count = bytearray(), 0, 0

    def put(code, width):
        nonlocal buffer, count
        buffer |= code << count
        count += width
        while count >= 8:
            codes.append(buffer & 0xFF)
            buffer >>= 8
            count -= 8

    if interlace:
        order = list(range(0, height, 8)) + list(range(4, height, 8)) + list(range(2, height, 4)) \
            + list(range(1, height, 2))
        pixels = [pixels[y * width + x] for y in order for x in range(width)]
    width_bits, next_code, first = code_size + 1, clear + 2, True
    put(clear, width_bits)
    for value in pixels:
        put(value, width_bits)
        if first:
            first = False
            continue
        next_code += 1
        if next_code >= (1 << width_bits) and width_bits < 12:
            width_bits += 1
        if next_code >= 4000:
            put(clear, width_bits)
            width_bits, next_code, first = code_size + 1, clear + 2, True
    put(end, width_bits)
    if count:
        codes.append(buffer & 0xFF)
    table = b"".join(bytes(c) for c in colours)
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0) + table)
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlace else 0)
    out.append(code_size)
    for i in range(0, len(codes), 255):
        chunk = codes[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00;"
    with open(path, "wb") as f:
        f.write(out)


def lzw(data):
    """LZW codes of 9 to 13 bits, least significant bit first: 256 clear, 257
    end, entries from 258; the clear code after entry 4095 in 13 bits; the end
    code then a zero code; the last partial byte is not written."""
    out, buffer, count = bytearray(), 0, 0

    def put(code, width):
        nonlocal buffer, count
        buffer |= code << count
        count += width
        while count >= 8:
            out.append(buffer & 0xFF)
            buffer >>= 8
            count -= 8

    table, width, next_code = {}, 9, 258
    string = data[0]
    for byte in data[1:]:
        if (string, byte) in table:
            string = table[(string, byte)]
            continue
        put(string, width)
        table[(string, byte)] = next_code
        next_code += 1
        if next_code == 1 << width:
            width += 1
        if next_code == 4096:
            put(256, width)
            table, width, next_code = {}, 9, 258
        string = byte
    put(string, width)
    put(257, width)
    put(0, width)
    return bytes(out)


def jpeg_raster(path, decoded):
    """The block raster file a JPEG converts to, from Pillow's decode: strips
    from the top, the first picture row in strip row 127, pixels blue first,
    0xFF fill, LZW blocks, 256 grey palette entries for one component."""
    width, height = decoded.size
    grey = decoded.mode == "L"
    depth = 1 if grey else 3
    bpr = 128 * depth
    across, down = (width + 127) // 128, (height + 127) // 128
    pixels = decoded.tobytes()
    line = width * depth
    blocks = []
    for s in range(down):
        rows = []
        for r in range(128):
            y = s * 128 + 127 - r
            row = bytearray(b"\xff" * (across * bpr))
            if y < height:
                src = pixels[y * line:(y + 1) * line]
                if grey:
                    row[:line] = src
                else:
                    for x in range(width):
                        row[3 * x:3 * x + 3] = bytes((src[3 * x + 2], src[3 * x + 1], src[3 * x]))
            rows.append(bytes(row))
        for c in range(across):
            blocks.append(lzw(b"".join(rows[r][c * bpr:(c + 1) * bpr] for r in range(128))))
    table, offset = [], (across * down + 1) * 4
    for b in blocks:
        table.append(offset)
        offset += len(b)
    table.append(offset)
    header = struct.pack("<HHHHHHiiiiHHdddd", 47317, 2, 128, bpr, across, down, width, height, 0,
                         down * 128 - height, 8 * depth, 256 if grey else 0, 40000.0,
                         40000.0 - height, float(width), float(height))
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256)) if grey else b""
    with open(path, "wb") as f:
        f.write(header + struct.pack("<%di" % len(table), *table) + b"".join(blocks) + palette)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    save(palette_image(130, 130, 256, lambda x, y: (x * 5 + y * 11) % 256), p("p130.bmp"))
    rgb = Image.new("RGB", (130, 130))
    rgb.putdata([((x * 2) % 256, (y * 2) % 256, (x + y) % 256) for y in range(130) for x in range(130)])
    save(rgb, p("rgb130.jpg"), quality=90)
    save(lines(60, 40), p("grey.jpg"), quality=95)
    save(lines(37, 21).convert("1"), p("mono.tif"), "L")
    tiff_1bit_min_is_white(p("white0.tif"), 20, 3, lambda x, y: (x + y) % 3 == 0)
    save(lines(64, 48), p("grey.tif"))
    save(rgb, p("rgb.tif"))
    save(rgb.convert("RGBA"), p("rgba.tif"))
    Image.new("CMYK", (8, 8), (0, 50, 100, 0)).save(p("cmyk.jpg"))

    two = [1 if (x + y) % 2 == 0 or x == 8 else 0 for y in range(5) for x in range(9)]
    gif_literal(p("two9.gif"), 9, 5, [(255, 255, 255), (0, 0, 0)], two)
    decoded = Image.open(p("two9.gif"))
    assert list(decoded.getdata()) == two, "Pillow reads two9.gif otherwise"
    with open(p("two9.gif.raw"), "wb") as f:
        f.write(bytes(two))
    save(palette_image(70, 45, 256, lambda x, y: (x * 3 + y * 17) % 256), p("p256.gif"), interlace=False)
    colours = [((i * 37) % 256, (i * 91) % 256, (i * 13) % 256) for i in range(256)]
    wide = [(x * 3 + y * 17) % 256 for y in range(45) for x in range(70)]
    gif_literal(p("p256i.gif"), 70, 45, colours, wide, interlace=True)
    decoded = Image.open(p("p256i.gif"))
    assert list(decoded.getdata()) == wide, "Pillow reads p256i.gif otherwise"
    with open(p("p256i.gif.raw"), "wb") as f:
        f.write(bytes(wide))
    save(palette_image(33, 10, 16, lambda x, y: (x + y) % 16), p("p16.gif"))
    save(lines(200, 150).convert("P"), p("lines.gif"))
    save(lines(200, 150).convert("RGB"), p("lines.bmp"))

    screen = struct.pack("<HHBBB", 4, 4, 0, 0, 0)
    with open(p("trailer.gif"), "wb") as f:
        f.write(b"GIF89a" + screen + b";")
    with open(p("gix.gif"), "wb") as f:
        f.write(b"GIX89a" + screen + b";")
    with open(p("notable.gif"), "wb") as f:  # no colour table at all
        f.write(b"GIF89a" + screen + b"," + struct.pack("<HHHHB", 0, 0, 4, 4, 0) + b"\x02\x02\x4c\x01\x00;")
    # A noisy photograph over several blocks and strips, in colour and grey,
    # each with the block raster file its conversion must give.
    rng = random.Random(97)
    photo = Image.new("RGB", (700, 300))
    photo.putdata([((x + rng.randrange(60)) % 256, (y * 3 + rng.randrange(90)) % 256, rng.randrange(256))
                   for y in range(300) for x in range(700)])
    for name, image in (("photo.jpg", photo), ("photo-grey.jpg", photo.convert("L"))):
        decoded = save(image, p(name), quality=80)
        jpeg_raster(p(name + ".grf"), decoded)

    with open(p("p256i.gif"), "rb") as f:
        whole = f.read()
    with open(p("cut.gif"), "wb") as f:  # the block chain ends inside a sub-block
        f.write(whole[:len(whole) // 2])


if __name__ == "__main__":
    main()
