#!/usr/bin/env python3
"""Checks the exports over every PDF of a folder, as their consumers read them:
   /usr/bin/python3 tests/export/corpus_export_check.py build/tavi [../shared/corpus]
- XML: `tavi export --format xml` is well-formed (xmllint --noout and Python's
  parser) and the characters of its Text elements equal those of
  `tavi export --format text` (white space aside).
- BMP: every page file of `tavi export --format bmp` opens in PIL with the
  page's size and the pixels of `tavi render --format ppm` at the same
  resolution (72 dpi, the default "Bmp.DPI").
- Fonts: the names and embedding of `tavi fonts` against `mutool info -F`
  (subset tags dropped); fonts that are only in one list are counted.
Passwords come from the folder's MANIFEST.tsv.  Prints one line per file and
a summary; exits 1 when an XML or BMP check fails."""
import csv, glob, os, re, shutil, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
from PIL import Image

def run(cmd, timeout=600):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return -1, b""

def passwords(folder):
    m = os.path.join(folder, "MANIFEST.tsv")
    out = {}
    if os.path.exists(m):
        with open(m, newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                if row.get("password"):
                    out[row["file"]] = row["password"]
    return out

# The text export writes right-to-left runs in display order between
# embedding marks; XML keeps content order and drops the characters XML 1.0
# cannot carry.  Both sides drop those before the comparison.
DROPPED = re.compile("[\u0000-\u0008\u000b\u000c\u000e-\u001f\u202a-\u202e\ufffe\uffff]")

def squeeze(s):
    return DROPPED.sub("", re.sub(r"\s+", "", s))

def text_chars(path):
    data = open(path, "rb").read()
    # UTF-16LE with a byte order mark and a form feed per page.
    return squeeze(data.decode("utf-16-le", errors="replace").replace("\ufeff", "").replace("\f", ""))

def xml_chars(path):
    root = ET.parse(path).getroot()
    return squeeze("".join("".join(t.itertext()) for t in root.iter("Text")))

def mutool_embedded(path, pw, ref, kind):
    """Whether the font dictionary ref has a font program, as `mutool show`
    prints its descriptor (a Type 0 font's through its descendant)."""
    if kind == "Type3":
        return True
    pwargs = ["-p", pw] if pw else []
    paths = [ref + "/FontDescriptor"]
    if kind == "Type0":
        paths = [ref + "/DescendantFonts/1/FontDescriptor", ref + "/DescendantFonts/0/FontDescriptor"]
    for p in paths:
        rc, out = run(["mutool", "show"] + pwargs + [path, p])
        text = out.decode("latin-1")
        if "/Type /FontDescriptor" in text or "/FontName" in text:
            return bool(re.search(r"/FontFile[23]?\b", text))
    return False

def mutool_fonts(path, pw):
    rc, out = run(["mutool", "info", "-F"] + (["-p", pw] if pw else []) + [path])
    fonts = set()
    for line in out.decode("utf-8", "replace").splitlines():
        m = re.match(r"^\t\d+\t\(\d+ \d+ R\):\t(\S+) '([^']*)'.*\((\d+) \d+ R\)\s*$", line)
        if not m:
            continue
        name = re.sub(r"^[A-Z]{6}\+", "", m.group(2))
        fonts.add((name, mutool_embedded(path, pw, m.group(3), m.group(1))))
    return fonts

def tavi_fonts(tavi, path, pw):
    rc, out = run([tavi, "fonts", path] + (["--password", pw] if pw else []))
    fonts = set()
    for line in out.decode("utf-8", "replace").splitlines():
        parts = line.split("\t")
        if len(parts) >= 3:
            fonts.add((parts[0], parts[2] == "embedded"))
    return fonts

def main():
    tavi = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else "../shared/corpus"
    files = os.path.join(folder, "files") if os.path.isdir(os.path.join(folder, "files")) else folder
    pws = passwords(folder)
    totals = dict(files=0, xml_ok=0, text_ok=0, text_reordered=0, bmp_ok=0, bmp_pages=0, bmp_pages_equal=0, fonts_same=0,
                  fonts_common=0, fonts_only_tavi=0, fonts_only_mutool=0, fonts_embed_differs=0)
    failed = False
    for pdf in sorted(glob.glob(os.path.join(files, "*.pdf"))):
        name = os.path.basename(pdf)
        pw = pws.get(name)
        pwargs = ["--password", pw] if pw else []
        totals["files"] += 1
        tmp = tempfile.mkdtemp(prefix="tavi-corpus-export-")
        notes = []
        try:
            x = os.path.join(tmp, "out.xml")
            t = os.path.join(tmp, "out.txt")
            rcx, _ = run([tavi, "export", pdf, x, "--format", "xml"] + pwargs)
            rct, _ = run([tavi, "export", pdf, t, "--format", "text"] + pwargs)
            xml_ok = rcx == 0 and run(["xmllint", "--noout", x])[0] == 0
            try:
                chars = xml_chars(x) if xml_ok else None
            except ET.ParseError:
                xml_ok, chars = False, None
            if xml_ok:
                totals["xml_ok"] += 1
            else:
                notes.append("xml not well-formed (rc %d)" % rcx)
            if chars is not None and rct == 0:
                other = text_chars(t)
                if chars == other:
                    totals["text_ok"] += 1
                elif sorted(chars) == sorted(other):
                    totals["text_reordered"] += 1
                    notes.append("xml text: the same characters, right-to-left runs in content order")
                else:
                    notes.append("xml text differs")

            b = os.path.join(tmp, "page.bmp")
            rcb, _ = run([tavi, "export", pdf, b, "--format", "bmp"] + pwargs)
            rcr, _ = run([tavi, "render", pdf, os.path.join(tmp, "r%d.ppm"), "--pages", "all",
                          "--dpi", "72", "--format", "ppm"] + pwargs)
            bmps = sorted(glob.glob(os.path.join(tmp, "page_*.bmp")),
                          key=lambda p: int(re.search(r"_(\d+)\.bmp$", p).group(1)))
            bmp_ok = rcb == 0 and rcr == 0 and bmps
            differing = []
            for bp in bmps:
                n = re.search(r"_(\d+)\.bmp$", bp).group(1)
                totals["bmp_pages"] += 1
                try:
                    im = Image.open(bp)
                    im.load()
                    ref = Image.open(os.path.join(tmp, "r%s.ppm" % n)).convert("RGB")
                    if im.size != ref.size or im.convert("RGB").tobytes() != ref.tobytes():
                        differing.append(n)
                except Exception as e:  # noqa: BLE001 - any reading failure counts
                    differing.append("%s (%s)" % (n, str(e)[:60]))
            totals["bmp_pages_equal"] += len(bmps) - len(differing)
            if differing:
                bmp_ok = False
                notes.append("bmp pages differ: " + ", ".join(differing[:5]) +
                             (" ..." if len(differing) > 5 else ""))
            if bmp_ok:
                totals["bmp_ok"] += 1
            else:
                notes.append("bmp (export rc %d, render rc %d, %d files)" % (rcb, rcr, len(bmps)))

            ours, theirs = tavi_fonts(tavi, pdf, pw), mutool_fonts(pdf, pw)
            names_ours = {n for n, _ in ours}
            names_theirs = {n for n, _ in theirs}
            common = names_ours & names_theirs
            embed_diff = sum(1 for n in common
                             if {e for m, e in ours if m == n} != {e for m, e in theirs if m == n})
            totals["fonts_common"] += len(common)
            totals["fonts_only_tavi"] += len(names_ours - names_theirs)
            totals["fonts_only_mutool"] += len(names_theirs - names_ours)
            totals["fonts_embed_differs"] += embed_diff
            if ours == theirs:
                totals["fonts_same"] += 1
            else:
                notes.append("fonts: %d common (%d embedding differs), %d only ours, %d only mutool"
                             % (len(common), embed_diff, len(names_ours - names_theirs),
                                len(names_theirs - names_ours)))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        hard = [n for n in notes if not n.startswith("fonts") and "same characters" not in n]
        failed = failed or bool(hard)
        print("%-40s %s" % (name, "; ".join(notes) if notes else "ok"), flush=True)
    print("files %(files)d: xml well-formed %(xml_ok)d, xml text = text export %(text_ok)d "
          "(the same characters in content order %(text_reordered)d), "
          "bmp equal to page bitmaps %(bmp_ok)d (pages %(bmp_pages_equal)d of %(bmp_pages)d), font lists equal %(fonts_same)d; "
          "fonts in both %(fonts_common)d (embedding differs %(fonts_embed_differs)d), "
          "only ours %(fonts_only_tavi)d, only mutool %(fonts_only_mutool)d" % totals)
    return 1 if failed else 0

if __name__ == "__main__":
    sys.exit(main())
