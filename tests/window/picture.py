#!/usr/bin/env python3
"""Picture checks of the real-window tests, with the standard library only.

  picture.py same-rows A.png B.png ROWS
      the first ROWS rows of two PNG screenshots are equal
  picture.py fullscreen ROOT.xwd REF.png WX WY WW WH CW CH OX OY ROWS
      the X screen ROOT shows, in the window at (WX, WY) of WW x WH, a canvas
      of CW x CH scaled with its aspect kept and centred, the game picture
      REF at (OX, OY) inside it (sampled over its first ROWS rows; nearest
      filter), and black bars around the picture
  picture.py agree A B [MODE=X,Y,W,H ...]
      two pictures (PNG files or X window dumps, .xwd) of the same size
      agree: pixel for pixel, except in the areas given (a later area
      overrides an earlier one), where MODE is
        blend  each colour channel within BLEND_TOLERANCE levels
        near   each pixel within the colours of B's 3 x 3 pixels around it
               (give or take BLEND_TOLERANCE), all but NEAR_SHARE of them
        skip   not compared
  picture.py same-area PIC X1 Y1 X2 Y2 W H
      the W x H areas at (X1, Y1) and (X2, Y2) of one picture are equal
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            if depth != 8 or kind not in (2, 6):
                raise SystemExit(f"{path}: only 8-bit RGB or RGBA files are read")
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def read_xwd(path):
    data = open(path, "rb").read()
    head = struct.unpack(">25I", data[:100])
    header_size, width, height = head[0], head[4], head[5]
    byte_order, bits_per_pixel, bytes_per_line = head[7], head[11], head[12]
    ncolors = head[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit(f"{path}: only 24- and 32-bit pixels are read")
    start = header_size + ncolors * 12
    # Some servers report 24 bits yet store 4 bytes a pixel: the line length tells.
    size = 4 if bytes_per_line >= width * 4 else 3
    order = "little" if byte_order == 0 else "big"

    def pixel(x, y):
        off = start + y * bytes_per_line + x * size
        v = int.from_bytes(data[off:off + size], order)
        return ((v >> 16) & 255, (v >> 8) & 255, v & 255)

    return width, height, pixel


# Where the back-ends blend, their arithmetic differs: the software one
# truncates its products (additive adds (s x a) >> 8, one level short at full
# opacity; masks mix with >> 8; cross-fades divide by 255 rounding down),
# a renderer rounds its own way (SDL's software renderer approximates the
# division by 255 with shifts). Three levels cover them all; a sprite drawn
# from the wrong texel, in the wrong place or not at all is off by far more.
BLEND_TOLERANCE = 3
# Scaled and rotated sprites: the gpu back-end filters linearly where the
# software one takes the nearest pixel, and their edges fall on other pixels.
NEAR_SHARE = 0.03


def read_picture(path):
    """Width, height and rows of (r, g, b) of a PNG file or an X window dump."""
    if path.endswith(".xwd"):
        width, height, pixel = read_xwd(path)
        return width, height, [[pixel(x, y) for x in range(width)] for y in range(height)]
    return read_png(path)


def agree(a, b, areas):
    aw, ah, ra = read_picture(a)
    bw, bh, rb = read_picture(b)
    if (aw, ah) != (bw, bh):
        print(f"sizes differ: {aw}x{ah} and {bw}x{bh}")
        return 1
    mode = [["exact"] * aw for _ in range(ah)]
    for area in areas:
        name, _, rect = area.partition("=")
        x0, y0, w, h = (int(v) for v in rect.split(","))
        if name not in ("blend", "near", "skip"):
            raise SystemExit(f"unknown area kind {name}")
        for y in range(max(y0, 0), min(y0 + h, ah)):
            mode[y][max(x0, 0):min(x0 + w, aw)] = [name] * (min(x0 + w, aw) - max(x0, 0))
    counts = {"exact": 0, "blend": 0, "near": 0, "skip": 0}
    off = {"exact": 0, "blend": 0, "near": 0}
    shown = []
    t = BLEND_TOLERANCE
    for y in range(ah):
        for x in range(aw):
            m = mode[y][x]
            counts[m] += 1
            p, q = ra[y][x], rb[y][x]
            if m == "skip" or p == q:
                continue
            if m == "exact":
                bad = True
            elif m == "blend":
                bad = max(abs(p[c] - q[c]) for c in range(3)) > t
            else:
                around = [rb[j][i] for j in range(max(y - 1, 0), min(y + 2, ah))
                          for i in range(max(x - 1, 0), min(x + 2, aw))]
                bad = any(not min(n[c] for n in around) - t <= p[c] <= max(n[c] for n in around) + t
                          for c in range(3))
            if bad:
                off[m] += 1
                if len(shown) < 5:
                    shown.append(f"{m} pixel {x},{y}: {p} and {q}")
    print(f"{aw * ah - counts['skip']} pixels compared: {counts['exact']} exactly, "
          f"{counts['blend']} within {t} levels, {counts['near']} near; off: {off['exact']} exact, "
          f"{off['blend']} blended, {off['near']} near")
    for line in shown:
        print(line)
    failed = off["exact"] or off["blend"] or off["near"] > NEAR_SHARE * counts["near"]
    return 1 if failed else 0


def same_area(pic, x1, y1, x2, y2, w, h):
    _, _, rows = read_picture(pic)
    bad = sum(1 for j in range(h) for i in range(w) if rows[y1 + j][x1 + i] != rows[y2 + j][x2 + i])
    if bad:
        print(f"{bad} of {w * h} pixels differ")
        return 1
    return 0


def fit_canvas(cw, ch, ow, oh):
    # The same fit as the engine: the largest size with the aspect kept.
    if ow * ch <= oh * cw:
        w, h = ow, max(1, ow * ch // cw)
    else:
        w, h = max(1, oh * cw // ch), oh
    return (ow - w) // 2, (oh - h) // 2, w, h


def same_rows(a, b, rows):
    aw, ah, ra = read_png(a)
    bw, bh, rb = read_png(b)
    if (aw, ah) != (bw, bh):
        print(f"sizes differ: {aw}x{ah} and {bw}x{bh}")
        return 1
    bad = sum(1 for y in range(min(rows, ah)) for x in range(aw) if ra[y][x] != rb[y][x])
    if bad:
        print(f"{bad} pixels of the first {rows} rows differ")
        return 1
    return 0


def fullscreen(root, ref, wx, wy, ww, wh, cw, ch, ox, oy, rows):
    _, _, px = read_xwd(root)
    gw, gh, ref_rows = read_png(ref)
    tx, ty, tw, th = fit_canvas(cw, ch, ww, wh)
    bad = checked = 0
    for gy in range(0, min(rows, gh), 4):
        for gx in range(0, gw, 8):
            # The output pixel under the middle of the game pixel.
            sx = wx + tx + ((2 * (gx + ox) + 1) * tw) // (2 * cw)
            sy = wy + ty + ((2 * (gy + oy) + 1) * th) // (2 * ch)
            got = px(sx, sy)
            near = {ref_rows[y][x] for y in range(max(0, gy - 1), min(gh, gy + 2))
                    for x in range(max(0, gx - 1), min(gw, gx + 2))}
            checked += 1
            if got not in near:
                bad += 1
    # The bars: the canvas outside the picture, and the window outside the canvas.
    bars = [(tx + tw * ox // (2 * cw), ty + th // 2), (tx + tw - 1 - tw * ox // (2 * cw), ty + th // 2),
            (tx + tw // 2, ty + th * oy // (2 * ch)), (tx + tw // 2, ty + th - 1 - th * oy // (2 * ch))]
    dark = [p for p in bars if px(wx + p[0], wy + p[1]) != (0, 0, 0)] if ox and oy else []
    print(f"picture at ({tx}, {ty}) {tw}x{th} in the window: {checked - bad}/{checked} samples match")
    if bad > checked // 50 or dark:
        if dark:
            print(f"bars not black at {dark}")
        return 1
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "same-rows":
        return same_rows(argv[2], argv[3], int(argv[4]))
    if len(argv) == 13 and argv[1] == "fullscreen":
        return fullscreen(argv[2], argv[3], *[int(v) for v in argv[4:]])
    if len(argv) >= 4 and argv[1] == "agree":
        return agree(argv[2], argv[3], argv[4:])
    if len(argv) == 9 and argv[1] == "same-area":
        return same_area(argv[2], *[int(v) for v in argv[3:]])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
