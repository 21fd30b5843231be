"""Writes DXF drawings of every version with python3-ezdxf, reads each back with ezdxf and
lists what it holds (entity counts by kind, layers, blocks, header variables) in a .txt
file beside it, one tab-separated fact per line."""
import math
import re
import sys

import ezdxf

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]


def build(version, codepage):
    doc = ezdxf.new(version)
    if codepage:
        doc.encoding = "cp" + codepage.split("_")[1]
    msp = doc.modelspace()
    for i in range(5):
        doc.header["$USERI%d" % (i + 1)] = 10 + i
        doc.header["$USERR%d" % (i + 1)] = 1.5 + i
    doc.header["$LTSCALE"] = 2.5
    doc.header["$PDMODE"] = 3
    doc.header["$PDSIZE"] = 0.75
    doc.header["$FILLMODE"] = 0
    doc.header["$ATTMODE"] = 2
    doc.header["$EXTMIN"] = (-10, -20, 0)
    doc.header["$EXTMAX"] = (210, 120, 0)
    doc.header["$LIMMIN"] = (0, 0)
    doc.header["$LIMMAX"] = (297, 210)
    doc.header["$INSBASE"] = (1, 2, 3)
    doc.linetypes.new("DASHED2", dxfattribs={"description": "dashes", "pattern": [1.0, 0.6, -0.4]})
    walls = doc.layers.new("WALLS", dxfattribs={"color": 3, "linetype": "DASHED2"})
    doc.layers.new("HIDDEN", dxfattribs={"color": 5}).off()
    doc.layers.new("FROZEN", dxfattribs={"color": 6}).freeze()
    doc.layers.new("LOCKED", dxfattribs={"color": 1}).lock()
    special = "Ebene_äöü" if codepage != "ANSI_1251" else "Слой"
    doc.layers.new(special, dxfattribs={"color": 30})
    del walls
    r12 = version == "R12"

    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "WALLS"})
    msp.add_line((0, 0, 1), (0, 100, 2), dxfattribs={"color": 1})
    msp.add_point((5, 5))
    msp.add_circle((50, 50), 20)
    msp.add_arc((50, 50), 30, 10, 170)
    pl = msp.add_polyline2d([(0, 0), (10, 0), (10, 10)])
    pl.dxf.flags = pl.dxf.flags | 1
    for i, v in enumerate(pl.vertices):
        v.dxf.start_width = 0.5
        v.dxf.end_width = 1.0
        v.dxf.bulge = 0.25 if i == 1 else 0
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])
    mesh = msp.add_polymesh(size=(3, 3))
    for m in range(3):
        for n in range(3):
            mesh.set_mesh_vertex((m, n), (m, n, (m + n) / 2))
    pf = msp.add_polyface()
    pf.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    msp.add_solid([(0, 0), (5, 0), (0, 5)])
    msp.add_trace([(0, 0), (5, 0), (0, 5), (5, 5)])
    msp.add_3dface([(0, 0, 0), (5, 0, 0), (5, 5, 1), (0, 5, 1)])
    text = "Grüße" if codepage != "ANSI_1251" else "Привет"
    t = msp.add_text(text, dxfattribs={"height": 2.5, "layer": special})
    t.set_pos((10, 10), align="MIDDLE_CENTER")
    blk = doc.blocks.new(name="DOOR")
    blk.add_line((0, 0), (1, 0))
    blk.add_arc((0, 0), 1, 0, 90)
    blk.add_attdef("TAG", (0, 0), dxfattribs={"height": 0.5})
    ref = msp.add_blockref("DOOR", (20, 20), dxfattribs={"xscale": 2, "yscale": -2, "rotation": 30})
    ref.add_attrib("TAG", "D-1", (20, 20))
    msp.add_blockref("DOOR", (40, 20), dxfattribs={"column_count": 3, "row_count": 2,
                                                   "column_spacing": 5, "row_spacing": 5})
    dim = msp.add_linear_dim(base=(0, 10), p1=(0, 0), p2=(30, 0))
    dim.render()
    if not r12:
        msp.add_ellipse((0, 0), major_axis=(10, 0), ratio=0.5, start_param=0, end_param=math.pi)
        msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0, 1, 2, 0), (10, 10, 0, 0, 0)],
                           format="xyseb", dxfattribs={"closed": True})
        msp.add_lwpolyline([(0, 0), (5, 5)], dxfattribs={"const_width": 0.7})
        msp.add_spline([(0, 0), (10, 10), (20, 0), (30, 10)])
        msp.add_open_spline([(0, 0), (10, 20), (20, -10), (30, 0)], degree=3)
        msp.add_mtext("first\\Psecond", dxfattribs={"char_height": 2.0, "insert": (0, 50)})
        msp.add_leader([(0, 0), (5, 5), (10, 5)])
        h = msp.add_hatch(color=2)
        h.paths.add_polyline_path([(0, 0, 0), (10, 0, 0.5), (10, 10, 0)], is_closed=True)
        ep = h.paths.add_edge_path()
        ep.add_line((20, 0), (30, 0))
        ep.add_arc((30, 5), 5, 270, 90)
        ep.add_ellipse((25, 10), major_axis=(5, 0), ratio=0.5, start_angle=0, end_angle=180)
        ep.add_line((20, 10), (20, 0))
        h2 = msp.add_hatch(color=4)
        h2.set_pattern_fill("ANSI31", scale=0.5)
        h2.paths.add_polyline_path([(0, 0), (5, 0), (5, 5), (0, 5)], is_closed=True)
        h3 = msp.add_hatch()
        sp = h3.paths.add_edge_path()
        sp.add_spline(control_points=[(0, 0), (5, 10), (10, 0)], knot_values=[0, 0, 0, 1, 1, 1],
                      degree=2)
        sp.add_line((10, 0), (0, 0))
        img = doc.add_image_def(filename="picture.png", size_in_pixel=(640, 360))
        msp.add_image(img, insert=(0, 0), size_in_units=(6.4, 3.6))
        msp.add_wipeout([(0, 0), (5, 0), (5, 5)])
        psp = doc.layout("Layout1")
        psp.add_viewport(center=(100, 100), size=(50, 50), view_center_point=(0, 0),
                         view_height=20)
        psp.add_line((0, 0), (10, 10))
    else:
        doc.layout().add_line((0, 0), (10, 10))
    return doc


def plain(s):
    """The text with "\\U+XXXX" escapes replaced by their characters."""
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)


def describe(path, out):
    doc = ezdxf.readfile(path)
    lines = []
    h = doc.header
    lines.append("header\tACADVER\t%s" % h["$ACADVER"])
    for i in range(5):
        lines.append("header\tUSERI%d\t%d" % (i + 1, h["$USERI%d" % (i + 1)]))
        lines.append("header\tUSERR%d\t%r" % (i + 1, h["$USERR%d" % (i + 1)]))
    for name in ("LTSCALE", "PDSIZE"):
        lines.append("header\t%s\t%r" % (name, h["$" + name]))
    for name in ("PDMODE", "FILLMODE", "ATTMODE"):
        lines.append("header\t%s\t%d" % (name, h["$" + name]))
    for name in ("EXTMIN", "EXTMAX", "LIMMIN", "LIMMAX", "INSBASE"):
        v = h["$" + name]
        lines.append("header\t%s\t%r\t%r" % (name, v[0], v[1]))
    if "$DWGCODEPAGE" in h:
        lines.append("header\tDWGCODEPAGE\t%s" % h["$DWGCODEPAGE"])

    def counts(where, entities):
        c = {}
        for e in entities:
            c[e.dxftype()] = c.get(e.dxftype(), 0) + 1
        for k in sorted(c):
            lines.append("count\t%s\t%s\t%d" % (where, k, c[k]))

    counts("*MODEL_SPACE", doc.modelspace())
    counts("*PAPER_SPACE", doc.layouts.active_layout())
    for b in doc.blocks:
        n = b.name.upper()
        if n in ("*MODEL_SPACE", "*PAPER_SPACE", "$MODEL_SPACE", "$PAPER_SPACE"):
            continue
        lines.append("block\t%s\t%d" % (b.name, len(b)))
    for layer in doc.layers:
        lines.append("layer\t%s\t%d\t%d\t%d\t%d\t%s" % (
            plain(layer.dxf.name), abs(layer.dxf.color), layer.is_on(), layer.is_frozen(),
            layer.is_locked(), layer.dxf.linetype.upper()))
    for t in doc.modelspace().query("TEXT"):
        lines.append("text\t%s" % plain(t.dxf.text))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    folder = sys.argv[1]
    # Files given after the folder are only described.
    for extra in sys.argv[2:]:
        name = extra.rsplit("/", 1)[-1].rsplit(".", 1)[0]
        describe(extra, "%s/%s.txt" % (folder, name))
    if len(sys.argv) > 2:
        return
    for version in VERSIONS:
        pages = [None]
        if version in ("R2000", "R2004"):
            pages = ["ANSI_1252", "ANSI_1251"]
        for cp in pages:
            doc = build(version, cp)
            for fmt in ("asc", "bin"):
                base = "%s/%s_%s%s" % (folder, version, fmt, "_" + cp if cp else "")
                doc.saveas(base + ".dxf", fmt=fmt)
                describe(base + ".dxf", base + ".txt")
                print(base)


main()
