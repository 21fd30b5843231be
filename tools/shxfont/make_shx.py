#!/usr/bin/python3
"""Builds the fallback stroke fonts DWG_ANSI.SHX (Windows-1252) and DWG_OEM.SHX
(code page 437) from a public-domain Hershey stroke font (Debian's hershey-fonts-data).

Usage: make_shx.py [HERSHEY.jhf] OUTDIR
Letters with accents the Hershey font lacks are composed from the base letter and a
small accent drawn here. The output is deterministic."""
import sys

HERSHEY = "/usr/share/hershey-fonts/futural.jhf"
ABOVE, BELOW = 21, 7      # capital height and descender depth in Hershey units
BASE = 9                  # Hershey y of the baseline (y grows downwards)
XTOP, CTOP = -5, -12      # y of the x-height and of capitals


def read_jhf(path):
    """Returns {ascii code: (left, right, [strokes of (x, y)])} for codes 32..126."""
    text = open(path, encoding="ascii").read().split("\n")
    records, cur, want = [], "", 0
    for line in text:
        if not cur:
            if not line.strip():
                continue
            cur, want = line, int(line[5:8])
        else:
            cur += line
        if len(cur) - 8 >= want * 2:
            records.append(cur)
            cur = ""
    glyphs = {}
    for i, rec in enumerate(records[:95]):
        body = rec[8:]
        left, right = ord(body[0]) - ord("R"), ord(body[1]) - ord("R")
        strokes, s = [], []
        for k in range(2, len(body) - 1, 2):
            pair = body[k:k + 2]
            if pair == " R":
                if s:
                    strokes.append(s)
                s = []
                continue
            s.append((ord(pair[0]) - ord("R") - left, ord(pair[1]) - ord("R")))
        if s:
            strokes.append(s)
        glyphs[32 + i] = (0, right - left, strokes)
    return glyphs


def accent(kind, cx, top):
    """Accent strokes centred at cx, their lowest point at y = top (Hershey y-down)."""
    shapes = {
        "grave": [[(-1, -3), (1, 0)]],
        "acute": [[(1, -3), (-1, 0)]],
        "circ": [[(-2, 0), (0, -2), (2, 0)]],
        "tilde": [[(-3, 0), (-2, -1), (-1, -1), (1, 0), (2, 0), (3, -1)]],
        "uml": [[(-2, 0), (-2, -1), (-1, -1), (-1, 0), (-2, 0)],
                [(1, 0), (1, -1), (2, -1), (2, 0), (1, 0)]],
        "ring": [[(-1, 0), (1, 0), (2, -1), (2, -2), (1, -3), (-1, -3), (-2, -2), (-2, -1),
                  (-1, 0)]],
    }
    return [[(cx + x, top + y) for x, y in s] for s in shapes[kind]]


def compose(glyphs):
    """Unicode character -> (width, strokes) for everything we can draw."""
    out = {chr(c): (g[1], g[2]) for c, g in glyphs.items()}
    marks = {"\u0300": "grave", "\u0301": "acute", "\u0302": "circ", "\u0303": "tilde",
             "\u0308": "uml", "\u030a": "ring"}
    import unicodedata
    for cp in range(0xC0, 0x100):
        ch = chr(cp)
        dec = unicodedata.decomposition(ch).split()
        if len(dec) != 2:
            continue
        base, mark = chr(int(dec[0], 16)), chr(int(dec[1], 16))
        if base not in out:
            continue
        w, strokes = out[base]
        strokes = [list(s) for s in strokes]
        if mark == "\u0327":  # cedilla
            cx = w // 2
            strokes.append([(cx, BASE), (cx, BASE + 2), (cx + 2, BASE + 3), (cx, BASE + 5),
                            (cx - 2, BASE + 5)])
        elif mark in marks:
            if base == "i":  # dotless stem under the accent
                strokes = [s for s in strokes if max(y for _, y in s) > XTOP]
            top = CTOP - 2 if base.isupper() else XTOP - 3
            strokes += accent(marks[mark], w // 2, top)
        else:
            continue
        out[ch] = (w, strokes)
    # A few signs the drawing codes use.
    o = out["o"]
    out["\u00b0"] = (10, [[(3, -12), (7, -12), (8, -11), (8, -7), (7, -6), (3, -6), (2, -7),
                          (2, -11), (3, -12)]])                           # degree
    out["\u00b1"] = (18, [[(9, -9), (9, 3)], [(3, -3), (15, -3)], [(3, 8), (15, 8)]])  # ±
    out["\u00d7"] = (16, [[(3, -5), (13, 7)], [(13, -5), (3, 7)]])  # ×
    out["\u00b7"] = (10, [[(4, 0), (5, -1), (6, 0), (5, 1), (4, 0)]])  # ·
    oo = out["O"]
    out["\u00d8"] = (oo[0], oo[1] + [[(oo[0] - 2, CTOP - 2), (2, BASE + 2)]])  # Ø
    out["\u00f8"] = (o[0], o[1] + [[(o[0] - 3, XTOP - 2), (3, BASE + 1)]])  # ø
    out["\u2205"] = out["\u00d8"]  # diameter sign
    out["\u03c6"] = out["\u00f8"]  # phi stands for the diameter in code page 437
    for src, dst in (("!", "\u00a1"), ("?", "\u00bf")):  # inverted marks
        w, strokes = out[src]
        out[dst] = (w, [[(w - x, (CTOP + BASE - 7) - y + 7) for x, y in s] for s in strokes])
    return out


def shape_bytes(width, strokes):
    """SHX definition bytes: pen-up moves and multiple displacements (y up)."""
    b = bytearray()
    x = y = 0

    def move(tx, ty):
        nonlocal x, y
        dx, dy = tx - x, ty - y
        while dx or dy:
            sx, sy = max(-127, min(127, dx)), max(-127, min(127, dy))
            b.extend([8, sx & 255, sy & 255])
            dx, dy = dx - sx, dy - sy
        x, y = tx, ty

    for s in strokes:
        pts = [(px, BASE - py) for px, py in s]
        b.append(2)
        move(*pts[0])
        b.append(1)
        b.append(9)
        for px, py in pts[1:]:
            dx, dy = px - x, py - y
            if dx == 0 and dy == 0:
                continue
            b.extend([dx & 255, dy & 255])
            x, y = px, py
        b.extend([0, 0])
    b.append(2)
    move(width, 0)
    b.append(0)
    return bytes(b)


def write_font(path, name, table):
    """table: {code: bytes}; writes an 'AutoCAD-86 shapes 1.0' file."""
    recs = [(0, name.encode("ascii") + b"\0" + bytes([ABOVE, BELOW, 0, 0]))]
    for code in sorted(table):
        recs.append((code, b"\0" + table[code]))
    out = bytearray(b"AutoCAD-86 shapes 1.0\r\n\x1a")
    codes = [c for c, _ in recs]
    out += min(codes).to_bytes(2, "little") + max(codes).to_bytes(2, "little")
    out += len(recs).to_bytes(2, "little")
    for code, data in recs:
        assert len(data) < 65536
        out += code.to_bytes(2, "little") + len(data).to_bytes(2, "little")
    for _, data in recs:
        out += data
    out += b"EOF"
    open(path, "wb").write(out)


def main():
    args = sys.argv[1:]
    src = args[0] if len(args) == 2 else HERSHEY
    outdir = args[-1] if args else "."
    chars = compose(read_jhf(src))
    for fname, codec in (("DWG_ANSI.SHX", "cp1252"), ("DWG_OEM.SHX", "cp437")):
        table = {}
        for code in range(32, 256):
            try:
                ch = bytes([code]).decode(codec)
            except UnicodeDecodeError:
                continue
            if ch in chars:
                table[code] = shape_bytes(*chars[ch])
        write_font(f"{outdir}/{fname}", fname.split(".")[0], table)


if __name__ == "__main__":
    main()
