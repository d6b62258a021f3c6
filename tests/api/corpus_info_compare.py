#!/usr/bin/env python3
"""Runs `tavi info` on every PDF of a folder and compares its "Pages",
"Encrypted" and "Permissions" lines with what qpdf reports:
   python3 tests/api/corpus_info_compare.py build/tavi [../shared/corpus]
Page counts come from `qpdf --show-npages`; the encryption and permissions
from `qpdf --show-encryption --show-encryption-key`.  Passwords come from the
folder's MANIFEST.tsv ("password" column) when it has one.  Prints one line
per file and a summary; exits 1 when any file differs."""
import csv, os, re, subprocess, sys

RIGHTS = [  # the host's names, in its order, and qpdf's lines
    ("print", "print low resolution"),
    ("change", "modify other"),
    ("copy", "extract for any purpose"),
    ("notes", "modify annotations"),
    ("forms", "modify forms"),
    ("accessibility", "extract for accessibility"),
    ("assemble", "modify document assembly"),
]

def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True, errors="replace")
    return p.returncode, p.stdout

def qpdf_view(path, password):
    pw = ["--password=" + password] if password else []
    rc, out = run(["qpdf", "--show-npages"] + pw + [path])
    pages = out.strip() if rc in (0, 3) and out.strip().isdigit() else None
    rc, out = run(["qpdf", "--show-encryption", "--show-encryption-key"] + pw + [path])
    if "File is not encrypted" in out:
        return pages, "no", ", ".join(r for r, _ in RIGHTS)
    allowed = dict(re.findall(r"^(.*): (allowed|not allowed)$", out, re.M))
    method = re.search(r"stream encryption method: (\S+)", out)
    key = re.search(r"Encryption key = ([0-9a-f]*)", out)
    if method and method.group(1).startswith("AESv3"):
        enc = "AES 256-bit"
    elif method and method.group(1).startswith("AES"):
        enc = "AES 128-bit"
    elif key and len(key.group(1)) == 10:
        enc = "RC4 40-bit"
    else:
        enc = "RC4 128-bit"
    rights = []
    for name, line in RIGHTS:
        if allowed.get(line) == "allowed":
            if name == "print" and allowed.get("print high resolution") != "allowed":
                name += " (low quality)"
            rights.append(name)
    return pages, enc, ", ".join(rights) or "none"

def tavi_view(host, path, password):
    cmd = [host, "info", path] + (["--user", password] if password else [])
    rc, out = run(cmd)
    lines = dict(l.split(": ", 1) for l in out.splitlines() if ": " in l)
    return lines.get("Pages"), lines.get("Encrypted"), lines.get("Permissions")

def main():
    host = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "..", "..", "shared", "corpus")
    files_dir = os.path.join(folder, "files") if os.path.isdir(os.path.join(folder, "files")) else folder
    passwords = {}
    manifest = os.path.join(folder, "MANIFEST.tsv")
    if os.path.exists(manifest):
        with open(manifest, newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                passwords[row["file"]] = row.get("password") or ""
    names = sorted(n for n in os.listdir(files_dir) if n.lower().endswith(".pdf"))
    bad = 0
    for name in names:
        path = os.path.join(files_dir, name)
        pw = passwords.get(name, "")
        want = qpdf_view(path, pw)
        got = tavi_view(host, path, pw)
        diffs = [f"{what}: tavi {g!r}, qpdf {w!r}"
                 for what, g, w in zip(("pages", "encrypted", "permissions"), got, want) if g != w]
        bad += bool(diffs)
        print(("DIFF " if diffs else "ok   ") + name + ("  " + "; ".join(diffs) if diffs else ""))
    print(f"{len(names) - bad} of {len(names)} files agree")
    return 1 if bad else 0

if __name__ == "__main__":
    sys.exit(main())
