"""Renders a DXF file with python3-ezdxf's drawing add-on through matplotlib (Agg) to PNG.

usage: ezdxf_render.py DXF PNG WIDTH_IN HEIGHT_IN DPI X0 Y0 X1 Y1
The view (X0, Y0)-(X1, Y1) in drawing units fills the picture. Prints the seconds spent
reading, drawing (the add-on's frontend and backend) and saving (Agg rasterizing and PNG).
"""

import sys
import time

import ezdxf
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
from ezdxf.addons.drawing import Frontend, RenderContext
from ezdxf.addons.drawing.config import Configuration
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend


def main():
    path, png = sys.argv[1], sys.argv[2]
    w_in, h_in, dpi = float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
    x0, y0, x1, y1 = (float(v) for v in sys.argv[6:10])
    t0 = time.perf_counter()
    doc = ezdxf.readfile(path)
    t1 = time.perf_counter()
    fig = plt.figure(figsize=(w_in, h_in), dpi=dpi)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    out = MatplotlibBackend(ax, adjust_figure=False)
    cfg = Configuration.defaults().with_changes(lineweight_scaling=0)
    Frontend(ctx, out, config=cfg).draw_layout(doc.modelspace(), finalize=True)
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    t2 = time.perf_counter()
    fig.savefig(png, dpi=dpi)
    t3 = time.perf_counter()
    print("read %.3f draw %.3f save %.3f" % (t1 - t0, t2 - t1, t3 - t2))


if __name__ == "__main__":
    main()
