"""Writes the raw data of every JBIG2Decode stream of the given PDFs (files or
folders) into a work folder, with its JBIG2Globals stream when it has one, and
prints one line per stream: the data file and the globals file or "-"."""
import json
import os
import subprocess
import sys


def pdfs(args):
    for a in args:
        if os.path.isdir(a):
            for name in sorted(os.listdir(a)):
                if name.lower().endswith('.pdf'):
                    yield os.path.join(a, name)
        else:
            yield a


def raw(pdf, num, path):
    with open(path, 'wb') as f:
        subprocess.run(['qpdf', '--show-object=%d' % num, '--raw-stream-data', pdf],
                       stdout=f, stderr=subprocess.DEVNULL, check=False)


def main():
    work = sys.argv[1]
    n = 0
    for pdf in pdfs(sys.argv[2:]):
        r = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', pdf], capture_output=True)
        try:
            objects = json.loads(r.stdout)['qpdf'][1]
        except (ValueError, KeyError, IndexError):
            continue
        for key, obj in objects.items():
            stream = obj.get('stream') if isinstance(obj, dict) else None
            if not stream:
                continue
            d = stream.get('dict', {})
            if d.get('/Filter') != '/JBIG2Decode':
                continue
            num = int(key.split(':')[1].split()[0])
            data = os.path.join(work, '%d.jb2' % n)
            raw(pdf, num, data)
            globals_path = '-'
            parms = d.get('/DecodeParms')
            g = parms.get('/JBIG2Globals') if isinstance(parms, dict) else None
            if isinstance(g, str) and g.endswith(' R'):
                globals_path = os.path.join(work, '%d.glob' % n)
                raw(pdf, int(g.split()[0]), globals_path)
            print(data, globals_path)
            n += 1


main()
