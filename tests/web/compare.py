#!/usr/bin/env python3
"""Reads what a headless Chromium dumped of the page (the trace, the final
picture, the result) and compares it with the native run's outputs.

  compare.py trace DOM NATIVE_TRACE      the traces are equal line for line
  compare.py picture DOM NATIVE_PNG      the final pictures are equal pixel for pixel
  compare.py picture-near DOM PNG N      the final pictures differ by at most N
                                         levels in any channel (decoders differ)
  compare.py differ-from DOM PNG         the final picture differs from PNG
  compare.py ended DOM                   the trace ends the game normally (code 0)
  compare.py trace-has DOM TEXT          a line of the trace holds TEXT
  compare.py sound DOM NATIVE_WAV        the worklet received the native mix
  compare.py error DOM WORDS             the page stopped with an error that says WORDS
  compare.py attr DOM NAME VALUE         <body> has data-NAME="VALUE" (set by the checks' steps)
  compare.py notice DOM TEXT             the page's notice says TEXT
  compare.py drew-as-many DOM OTHER_DOM     the page drew at least 9 in 10 of the pictures
                                         the other page drew
  compare.py contains DOM NATIVE_WAV A-B,C-D,...
                                         the worklet received each stretch of the
                                         native mix that starts after silence at
                                         A s and lasts until B s, in that order
"""
import base64
import html
import json
import re
import struct
import sys
import zlib


def element(dom, tag, id_):
    m = re.search(r'<%s id="%s"[^>]*>(.*?)</%s>' % (tag, id_, tag), dom, re.S)
    return html.unescape(m.group(1)) if m else None


def shot_png(dom):
    m = re.search(r'<img id="tarv-shot"[^>]*src="data:image/png;base64,([^"]+)"', dom)
    if not m:
        sys.exit("no picture in the page")
    return base64.b64decode(m.group(1))


def png_pixels(data):
    """(width, height, bytes per pixel, raw rows) of a non-interlaced 8-bit PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG")
    at, idat, ihdr = 8, b"", None
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    w, h, depth, colour = ihdr[0], ihdr[1], ihdr[2], ihdr[3]
    bpp = {2: 3, 6: 4, 0: 1, 4: 2}[colour] * depth // 8
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, b"".join(rows)


def trace_lines(text):
    return [l for l in text.splitlines() if l.strip()]


def contains(dom, native_wav, stretches, rate=44100, tolerance=4):
    """Each native stretch is found in the page's capture by its first
    sound after silence (the page's timing may shift it), then compared
    whole: nearly every sample must be within `tolerance`."""
    result = json.loads(element(dom, "pre", "tarv-result") or "{}")
    web = result.get("capture")
    if not web:
        sys.exit("the worklet captured nothing")
    wav = open(native_wav, "rb").read()
    native = struct.unpack("<%dh" % ((len(wav) - 44) // 2), wav[44:44 + (len(wav) - 44) // 2 * 2])
    at = 0
    for stretch in stretches.split(","):
        a, b = (int(float(t) * rate) * 2 for t in stretch.split("-"))
        onset = next((i for i in range(a, min(b, len(native))) if native[i]), None)
        if onset is None:
            sys.exit("the native mix is silent at %s s" % stretch)
        onset -= onset % 2
        lead = min(64, onset - a)
        part = native[onset - lead:onset + 960]
        first, low, high = lead + at, part[lead] - tolerance, part[lead] + tolerance
        found = None
        for p in range(first, len(web) - len(part) + lead, 2):
            if low <= web[p] <= high and all(abs(web[p - lead + i] - v) <= tolerance
                                             for i, v in enumerate(part)):
                found = p - lead
                break
        if found is None:
            sys.exit("the sound the native mix has at %s s is not in the page's sound" % stretch)
        start = found + lead
        whole = native[onset:b]
        got = web[start:start + len(whole)]
        off = sum(1 for x, y in zip(whole, got) if abs(x - y) > tolerance) + len(whole) - len(got)
        if off > len(whole) // 100:
            sys.exit("the sound at %s s differs from the native mix in %d of %d samples"
                     % (stretch, off, len(whole)))
        at = start + len(whole)


def main():
    what, dom_file = sys.argv[1], sys.argv[2]
    dom = open(dom_file, encoding="utf-8").read()
    if "tarv-done" not in dom and 'data-tarv-done' not in dom:
        sys.exit("the page did not finish its run: %s" % (element(dom, "div", "tarv-message") or ""))
    if what == "trace":
        web = trace_lines(element(dom, "pre", "tarv-trace") or "")
        native = trace_lines(open(sys.argv[3], encoding="utf-8").read())
        if web != native:
            sys.exit("traces differ:\n--- native\n%s\n--- web\n%s" % ("\n".join(native), "\n".join(web)))
    elif what == "picture":
        web, native = png_pixels(shot_png(dom)), png_pixels(open(sys.argv[3], "rb").read())
        if web != native:
            sys.exit("pictures differ (%dx%d web, %dx%d native)" % (web[0], web[1], native[0], native[1]))
    elif what == "picture-near":
        web, native = png_pixels(shot_png(dom)), png_pixels(open(sys.argv[3], "rb").read())
        if web[:3] != native[:3]:
            sys.exit("pictures differ in size (%dx%d web, %dx%d native)" % (web[0], web[1], native[0], native[1]))
        worst = max(abs(a - b) for a, b in zip(web[3], native[3]))
        if worst > int(sys.argv[4]):
            sys.exit("pictures differ by up to %d levels" % worst)
    elif what == "differ-from":
        if png_pixels(shot_png(dom)) == png_pixels(open(sys.argv[3], "rb").read()):
            sys.exit("the pictures are the same")
    elif what == "ended":
        lines = trace_lines(element(dom, "pre", "tarv-trace") or "")
        if not lines or json.loads(lines[-1]).get("code") != 0:
            sys.exit("the game did not end normally: %s" % (lines[-1:] or "no trace"))
        if not any('"Tarv demo - bye"' in l for l in lines):
            sys.exit("the click did not reach the button")
    elif what == "sound":
        result = json.loads(element(dom, "pre", "tarv-result") or "{}")
        web = result.get("capture")
        if not web:
            sys.exit("the worklet captured nothing")
        wav = open(sys.argv[3], "rb").read()
        native = struct.unpack("<%dh" % ((len(wav) - 44) // 2), wav[44:44 + (len(wav) - 44) // 2 * 2])
        def from_sound(s):
            return next((i for i, v in enumerate(s) if v), None)
        a, b = from_sound(web), from_sound(native)
        if a is None or b is None:
            sys.exit("silence (web %s, native %s)" % (a, b))
        n = min(len(web) - a, len(native) - b, 44100)
        worst = max(abs(web[a + i] - native[b + i]) for i in range(n))
        if n < 4410 or worst > 2:
            sys.exit("the sound differs from the native mix (%d samples compared, worst %d)" % (n, worst))
    elif what == "drew-as-many":
        drawn = [json.loads(element(d, "pre", "tarv-result") or "{}").get("frames", 0)
                 for d in (dom, open(sys.argv[3], encoding="utf-8").read())]
        print("pictures drawn: %d against %d" % tuple(drawn))
        if drawn[0] < 0.9 * drawn[1]:
            sys.exit("the page drew %d pictures against %d" % tuple(drawn))
    elif what == "error":
        error = json.loads(element(dom, "pre", "tarv-result") or "{}").get("error", "")
        if sys.argv[3] not in error:
            sys.exit("the page's error does not say %r: %r" % (sys.argv[3], error))
    elif what == "trace-has":
        if not any(sys.argv[3] in l for l in trace_lines(element(dom, "pre", "tarv-trace") or "")):
            sys.exit("no line of the trace holds %s" % sys.argv[3])
    elif what == "attr":
        m = re.search(r'<body[^>]* data-%s="([^"]*)"' % re.escape(sys.argv[3]), dom)
        got = html.unescape(m.group(1)) if m else None
        if got != sys.argv[4]:
            sys.exit("data-%s is %r, not %r" % (sys.argv[3], got, sys.argv[4]))
    elif what == "notice":
        notice = element(dom, "div", "tarv-notice") or ""
        if sys.argv[3] not in notice:
            sys.exit("the notice says %r" % notice)
    elif what == "contains":
        contains(dom, sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown check " + what)


if __name__ == "__main__":
    main()
