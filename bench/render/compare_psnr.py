#!/usr/bin/env python3
"""Renders page 1 of every PDF in a folder at 72 dpi with `tavi render` and
with `mutool draw -r 72`, and prints the PSNR of each pair.

   python3 bench/render/compare_psnr.py [BUILD_DIR] [FOLDER] [--all-pages]

BUILD_DIR holds tavi (default build-asan), FOLDER the PDFs (default
../shared/corpus/files).  A rendering that crashes, hangs (60 s) or fails is
reported as such; pages whose sizes differ by a pixel are compared over the
common area.  The last line counts the pages at or above 30 dB."""
import math, os, subprocess, sys, tempfile

def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    w, h = int(parts[1]), int(parts[2])
    return w, h, 3 * w, data[pos + 1:pos + 1 + 3 * w * h], False

def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    off = int.from_bytes(data[10:14], "little")
    w = int.from_bytes(data[18:22], "little", signed=True)
    h = int.from_bytes(data[22:26], "little", signed=True)
    row = ((24 * w + 31) // 32) * 4
    return w, abs(h), row, data[off:], h > 0

def psnr(a, b):
    wa, ha, ra, da, upa = a
    wb, hb, rb, db, _ = b
    w, h = min(wa, wb), min(ha, hb)
    se = 0
    for y in range(h):
        ya = ha - 1 - y if upa else y
        rowa = da[ya * ra: ya * ra + 3 * w]
        rowb = db[y * rb: y * rb + 3 * w]
        # BMP rows are B, G, R; PPM rows R, G, B.
        for x in range(0, 3 * w, 3):
            for c in range(3):
                d = rowa[x + 2 - c] - rowb[x + c]
                se += d * d
    mse = se / (3.0 * w * h)
    return float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse)

def pages_of(path):
    out = subprocess.run(["mutool", "info", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 1

def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    every = "--all-pages" in sys.argv
    build = args[0] if args else "build-asan"
    folder = args[1] if len(args) > 1 else "/work/shared/corpus/files" if os.path.isdir("/work/shared/corpus/files") else "../shared/corpus/files"
    host = os.path.join(build, "tavi")
    good = total = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".pdf"):
                continue
            path = os.path.join(folder, name)
            for page in range(1, (pages_of(path) if every else 1) + 1):
                total += 1
                ours, theirs = os.path.join(tmp, "t.bmp"), os.path.join(tmp, "m.ppm")
                for f in (ours, theirs):
                    if os.path.exists(f):
                        os.remove(f)
                try:
                    r = subprocess.run([host, "render", path, str(page), ours, "--dpi", "72"],
                                       capture_output=True, timeout=60)
                    rc = r.returncode
                    err = r.stderr.decode(errors="replace")
                except subprocess.TimeoutExpired:
                    rc, err = "timeout", ""
                subprocess.run(["mutool", "draw", "-q", "-r", "72", "-o", theirs, path, str(page)],
                               capture_output=True, timeout=120)
                label = "%s p%d" % (name, page)
                if rc != 0 or "Sanitizer" in err or "runtime error" in err:
                    print("%-50s tavi failed (%s) %s" % (label, rc, err.strip()[:200]))
                    continue
                if not os.path.exists(theirs):
                    print("%-50s mutool failed" % label)
                    continue
                v = psnr(read_bmp(ours), read_ppm(theirs))
                good += v >= 30
                print("%-50s %6.2f dB" % (label, v))
    print("pages at or above 30 dB: %d of %d" % (good, total))

main()
