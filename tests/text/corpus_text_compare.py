#!/usr/bin/env python3
"""Word coverage of Tavi's page text against `mutool draw -F txt`.

  python3 tests/text/corpus_text_compare.py build/tavi [FOLDER] [--min 0.98]

For every PDF of FOLDER (../shared/corpus/files by default) both programs
write the text of every page; pages are compared as multisets of words
(white-space separated, NFKC-normalised on both sides so that ligature
characters count as their letters; U+FFFD, which MuPDF writes for glyphs
without a Unicode value, is dropped first).  A file's coverage is the share of
MuPDF's words, page by page, that Tavi's text of the same page also has.
Files that either program cannot open (password, damage) are listed apart.
Prints one line per file and exits 1 when a file falls below --min."""
import collections, os, subprocess, sys, unicodedata


def run(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, timeout=600).stdout
    except subprocess.TimeoutExpired:
        return ''
    return out.decode('utf-8', 'replace')


# Passwords from the corpus manifest (column "password"), when there is one.
def passwords(folder):
    pw = {}
    for manifest in (os.path.join(folder, 'MANIFEST.tsv'), os.path.join(folder, '..', 'MANIFEST.tsv')):
        if os.path.exists(manifest):
            with open(manifest, encoding='utf-8') as f:
                for line in f:
                    cols = line.rstrip('\n').split('\t')
                    if len(cols) >= 7 and cols[0] != 'file' and cols[6]:
                        pw[cols[0]] = cols[6]
            break
    return pw


def page_count(host, path, opts):
    for line in run([host, 'info', path] + opts).splitlines():
        if line.startswith('Pages:'):
            return int(line.split()[1])
    return 0


# One run per page on both sides, so that a form feed inside a page's text
# cannot shift the pages against each other.
def pages_of(host, path, count, password):
    opts = ['--user', password] if password else []
    peer = ['-p', password] if password else []
    ours = [run([host, 'text', path, str(p), str(p)] + opts) for p in range(1, count + 1)]
    theirs = [run(['mutool', 'draw', '-q', '-F', 'txt'] + peer + ['-o', '-', path, str(p)])
              for p in range(1, count + 1)]
    return ours, theirs


def words(page):
    page = unicodedata.normalize('NFKC', page.replace('\ufffd', ' '))
    return collections.Counter(page.split())


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    minimum = 0.98
    if '--min' in sys.argv:
        minimum = float(sys.argv[sys.argv.index('--min') + 1])
        args = [a for a in args if a != sys.argv[sys.argv.index('--min') + 1]]
    host = args[0]
    folder = args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__),
                                                        '../../../shared/corpus/files')
    if not os.path.isdir(folder):
        folder = '/work/shared/corpus/files'
    pw = passwords(folder)
    below = 0
    total_ref = total_hit = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.pdf'):
            continue
        path = os.path.join(folder, name)
        password = pw.get(name)
        count = page_count(host, path, ['--user', password] if password else [])
        ours, theirs = pages_of(host, path, count, password)
        if not ours or not theirs or not any(p.strip() for p in theirs):
            print(f'{name}: skipped (no text from one of the programs)')
            continue
        ref = hit = 0
        for i, page in enumerate(theirs):
            want = words(page)
            have = words(ours[i]) if i < len(ours) else collections.Counter()
            ref += sum(want.values())
            hit += sum(min(n, have[w]) for w, n in want.items())
        if ref == 0:
            print(f'{name}: no words in the reference text')
            continue
        cover = hit / ref
        total_ref += ref
        total_hit += hit
        flag = '' if cover >= minimum else '   BELOW'
        if cover < minimum:
            below += 1
        print(f'{name}: {cover * 100:.2f}% of {ref} words{flag}')
    if total_ref:
        print(f'all: {total_hit / total_ref * 100:.2f}% of {total_ref} words')
    return 1 if below else 0


if __name__ == '__main__':
    sys.exit(main())
