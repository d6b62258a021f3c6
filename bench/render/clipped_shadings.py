#!/usr/bin/env python3
"""Writes a page of 40 axial and radial shadings, each under an anti-aliased
clip of 3000 segments, for the render benchmark: shaded fills under complex
clips must cost what the clips cover.

    clipped_shadings.py OUTDIR && bench/run.sh render OUTDIR
"""
import math
import os
import sys


def page():
    parts = []
    for k in range(40):
        cx, cy, r = 60 + (k % 8) * 70, 80 + (k // 8) * 140, 30
        pts = []
        for i in range(3000):
            a = 2 * math.pi * i / 3000
            rr = r * (1 + 0.15 * math.sin(37 * a))
            pts.append("%.2f %.2f %s" % (cx + rr * math.cos(a), cy + rr * math.sin(a),
                                         "m" if i == 0 else "l"))
        parts.append("q " + "\n".join(pts) + " h W n /S%d sh Q" % (k % 2))
    return "\n".join(parts).encode()


def document(content):
    func = "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>"
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Shading << /S0 5 0 R /S1 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function %s "
         "/Extend [true true] >>" % (func % ("1 0 0", "0 0 1"))).encode(),
        ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 400 0 300 400 500] /Function %s "
         "/Extend [true true] >>" % (func % ("1 1 0", "0 1 1"))).encode(),
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], "clipped-shadings.pdf"), "wb") as f:
        f.write(document(page()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
