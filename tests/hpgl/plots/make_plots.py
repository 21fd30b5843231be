#!/usr/bin/python3
"""Writes the plot fixtures of the HPGL tests (field styles: instrument screen dump, CAD
plot driver output wrapped in PJL/PCL, pen-plotter art, polygon fills)."""
import math
import random


def pe_number(v):
    u = (-v << 1) | 1 if v < 0 else v << 1
    out = bytearray()
    while u > 63:
        out.append(63 + (u & 63))
        u >>= 6
    out.append(191 + u)
    return bytes(out)


def instrument():
    rnd = random.Random(8560)
    s = ["IN;DF;SP1;IP250,279,10250,7479;SC0,1000,0,800;PU;"]
    # frame and graticule
    s.append("PA0,0;PD1000,0,1000,800,0,800,0,0;PU;")
    for i in range(1, 10):
        s.append("PA%d,0;PD%d,800;PU;" % (i * 100, i * 100))
    for j in range(1, 8):
        s.append("PA0,%d;PD1000,%d;PU;" % (j * 100, j * 100))
    # dotted reference line
    s.append("LT2,0.5;PA0,650;PD1000,650;PU;LT;")
    # trace: noise floor with two peaks
    pts = []
    for i in range(0, 1001, 2):
        y = 120 + rnd.random() * 25
        y += 520 * math.exp(-((i - 300) / 12.0) ** 2) + 300 * math.exp(-((i - 720) / 20.0) ** 2)
        pts.append("%d,%d" % (i, round(y)))
    s.append("PA%s;PD%s;PU;" % (pts[0], ",".join(pts[1:])))
    # marker diamond and circle on the first peak
    s.append("PA300,660;PD310,670,300,680,290,670,300,660;PU;PA720,440;CI12;")
    s.append("SP0;")
    return "\r\n".join(s).encode()


def cad_driver():
    rnd = random.Random(7)
    head = (b"\x1b%-12345X@PJL JOB NAME=\"PART-0815\"\r\n@PJL ENTER LANGUAGE=HPGL2\r\n"
            b"\x1bE\x1b%-1B")
    s = [b"BP;IN;PS33600,23760;RO0;IP0,0,33600,23760;SP1;PW0.25;WU0;"]
    # title block and border
    s.append(b"PU400,400;PD33200,400,33200,23360,400,23360,400,400;")
    s.append(b"PU22000,400;PD22000,3400,33200,3400;PU22000,1900;PD33200,1900;")
    # a part outline as encoded polylines
    for k in range(6):
        cx, cy = 4000 + k * 2800, 12000 + (k % 2) * 3000
        pe = bytearray(b"PE<=")
        pe += pe_number(cx) + pe_number(cy)
        for a in range(0, 361, 15):
            r = 1000 + 300 * math.sin(a * 3 * math.pi / 180)
            x = cx + round(r * math.cos(math.radians(a)))
            y = cy + round(r * math.sin(math.radians(a)))
            pe += b"=" + pe_number(x) + pe_number(y)
        pe += b";"
        s.append(bytes(pe))
    # hatch fills: polygons with a hole (two subpaths)
    s.append(b"SP2;PU5000,4000;PM0;PD9000,4000,7000,8000;PM2;FP;EP;")
    s.append(b"PU12000,4000;RA15000,6000;PU16000,4000;ER2000,3000;")
    # slots with arcs
    s.append(b"SP3;PU20000,6000;PD24000,6000;AA24000,7000,180;PD20000,8000;AA20000,7000,180;PU;")
    # holes
    for i in range(8):
        s.append(b"PU%d,%d;CI400;" % (26000 + (i % 4) * 1600, 6000 + (i // 4) * 1600))
    # random short strokes (dimensions)
    for i in range(40):
        x, y = rnd.randrange(1000, 20000), rnd.randrange(17000, 22000)
        s.append(b"PU%d,%d;PR;PD%d,0,0,%d;PA;" % (x, y, rnd.randrange(-800, 800),
                                                   rnd.randrange(-300, 300)))
    s.append(b"PU;SP0;PG;")
    tail = b"\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X"
    return head + b"\n".join(s) + tail


def art():
    s = ["IN;SP1;PA0,0;"]
    # rosette of circles
    for k in range(24):
        a = math.radians(k * 15)
        s.append("PU%d,%d;CI1500;" % (5000 + round(1500 * math.cos(a)), 5000 + round(1500 * math.sin(a))))
    # spiral, relative moves
    s.append("PU13000,5000;PD;PR;")
    x = y = 0
    steps = []
    for i in range(1, 400):
        a = i * 0.15
        r = 8 * i
        nx, ny = round(r * math.cos(a)), round(r * math.sin(a))
        steps.append("%d,%d" % (nx - x, ny - y))
        x, y = nx, ny
    s.append("PD%s;PA;PU;" % ",".join(steps))
    # arcs and wedge outlines
    for k in range(8):
        s.append("PU%d,11000;PD;AR0,-800,%d;PU;" % (1000 + k * 2000, 45 * (k + 1)))
    for k in range(6):
        s.append("PU%d,14000;EW1200,%d,%d;" % (2000 + k * 3000, k * 30, 60 + k * 40))
    s.append("PU2000,16500;PD;AA2000,18000,-270,10;PU;")
    s.append("SP0;")
    return ";\n".join(s).encode()


def polygons():
    s = ["IN;SP1;"]
    # pie chart of filled wedges
    s.append("PA5000,5000;")
    start = 0
    for sweep in (90, 60, 120, 45, 45):
        s.append("WG3000,%d,%d;" % (start, sweep))
        start += sweep
    # rectangles, edged and filled
    s.append("PA10000,2000;RR2000,6000;PA12500,2000;RR2000,4000;PA15000,2000;RR2000,2000;")
    s.append("PA9800,1800;EA17200,8200;")
    # star polygon with edges
    pts = []
    for k in range(11):
        r = 2500 if k % 2 == 0 else 1000
        a = math.radians(90 + k * 36)
        pts.append("%d,%d" % (5000 + round(r * math.cos(a)), 12000 + round(r * math.sin(a))))
    s.append("PU%s;PM0;PD%s;PM2;FP;EP;" % (pts[0], ",".join(pts[1:])))
    # a ring: circle-like polygon with a square hole
    ring = []
    for a in range(0, 360, 10):
        ring.append("%d,%d" % (13000 + round(2500 * math.cos(math.radians(a))),
                               12000 + round(2500 * math.sin(math.radians(a)))))
    s.append("PU%s;PM0;PD%s;PM1;PU12000,11000;PD14000,11000,14000,13000,12000,13000;PM2;FP;"
             % (ring[0], ",".join(ring[1:])))
    s.append("PU;SP0;")
    return "".join(s).encode()


for name, make in (("instrument.plt", instrument), ("cad_driver.plt", cad_driver),
                   ("art.plt", art), ("polygons.plt", polygons)):
    with open(name, "wb") as f:
        f.write(make())
