#!/usr/bin/env python3
"""Compares the page dump of the Corpus test with what qpdf reports:
   TAVI_CORPUS_DIR=dir TAVI_CORPUS_OUT=out.txt build/tavi_tests --gtest_filter=Corpus.*
   python3 tests/pdf/corpus_compare.py dir out.txt
Page counts come from `qpdf --show-npages`; boxes and rotation from the page
objects of `qpdf --json`, with MediaBox, CropBox and Rotate inherited from
the page tree and the crop box clipped to the media box."""
import json, subprocess, sys
from collections import defaultdict

def qpdf_pages(path):
    try:
        j = json.loads(subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=objects",
                                       path], capture_output=True, check=False).stdout)
    except ValueError:
        return None
    objs = j.get("objects", {})
    def get(ref):
        o = objs.get(ref if ref.startswith("obj:") else "obj:" + ref, {})
        return o.get("value", o)
    def num(v):
        return float(v)
    def resolve(v):
        if isinstance(v, str) and v.endswith(" R"):
            return get(v)
        return v
    pages = []
    for p in j.get("pages", []):
        d = get(p["object"])
        def inh(key):
            node = d
            seen = 0
            while isinstance(node, dict) and seen < 100:
                if key in node:
                    return resolve(node[key])
                node = get(node["/Parent"]) if "/Parent" in node else None
                seen += 1
            return None
        def box(v):
            v = resolve(v)
            if not isinstance(v, list) or len(v) != 4:
                return None
            try:
                a = [num(resolve(x)) for x in v]
            except (TypeError, ValueError):
                return None
            return [min(a[0], a[2]), min(a[1], a[3]), max(a[0], a[2]), max(a[1], a[3])]
        media = box(inh("/MediaBox")) or [0, 0, 612, 792]
        crop = box(inh("/CropBox")) or list(media)
        crop = [min(max(crop[0], media[0]), media[2]), min(max(crop[1], media[1]), media[3]),
                min(max(crop[2], media[0]), media[2]), min(max(crop[3], media[1]), media[3])]
        rot = inh("/Rotate")
        rot = int(rot) % 360 if isinstance(rot, int) else 0
        pages.append((media, crop, rot))
    return pages

def main(folder, dump):
    ours = defaultdict(dict)
    counts = {}
    for line in open(dump):
        f = line.split()
        if f[1] == "error":
            counts[f[0]] = "error " + f[2]
        elif f[1] == "pages":
            counts[f[0]] = int(f[2])
        elif f[1] == "page" and f[3] == "media":
            ours[f[0]][int(f[2])] = ([float(x) for x in f[4:8]], [float(x) for x in f[9:13]], int(f[14]))
    bad = 0
    for name, count in sorted(counts.items()):
        path = folder + "/" + name
        n = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
        theirs = int(n.stdout) if n.returncode in (0, 3) and n.stdout.strip().isdigit() else None
        if count != theirs:
            print("%s: pages %s, qpdf %s" % (name, count, theirs)); bad += 1
            continue
        qp = qpdf_pages(path) or []
        for i, (m, c, r) in enumerate(qp, 1):
            om, oc, orot = ours[name].get(i, (None, None, None))
            if om is None or any(abs(a - b) > 1e-3 for a, b in zip(om + oc, m + c)) or orot != r:
                print("%s page %d: ours %s %s %s, qpdf %s %s %s" % (name, i, om, oc, orot, m, c, r))
                bad += 1
                break
    print("%d files, %d differ" % (len(counts), bad))
    return 1 if bad else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
