"""Lists what python3-ezdxf reads from a DXF file, one line an entity of model space.

usage: ezdxf_dump.py DXF OUT
  VERSION <acadver>
  LINE
  POLYLINE <vertices> <closed 0/1> <first x> <first y> <last x> <last y>
  TEXT <halign> <x> <y> <text>      (x, y: the insert point, the align point when justified)
  HATCH <pattern> <angle> <base x> <base y> <offset x> <offset y> (first pattern line)
  <type> for anything else
Exit status 3 when ezdxf is missing.
"""

import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def main():
    doc = ezdxf.readfile(sys.argv[1])
    out = ["VERSION %s" % doc.dxfversion]
    for e in doc.modelspace():
        t = e.dxftype()
        if t == "POLYLINE":
            pts = [v.dxf.location for v in e.vertices]
            out.append(
                "POLYLINE %d %d %.6f %.6f %.6f %.6f"
                % (len(pts), int(e.is_closed), pts[0].x, pts[0].y, pts[-1].x, pts[-1].y)
            )
        elif t == "TEXT":
            h = e.dxf.get("halign", 0)
            p = e.dxf.align_point if h else e.dxf.insert
            out.append("TEXT %d %.6f %.6f %s" % (h, p.x, p.y, e.dxf.text))
        elif t == "HATCH":
            line = e.pattern.lines[0]
            out.append(
                "HATCH %s %.6f %.6f %.6f %.6f %.6f"
                % (e.dxf.pattern_name, line.angle, line.base_point.x, line.base_point.y,
                   line.offset.x, line.offset.y)
            )
        else:
            out.append(t)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
