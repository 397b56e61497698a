#!/usr/bin/env python3
"""Compares, on scenario images, the files rebuilt from the pages alone (--no-fs-records), the files
rebuilt with the file-system records, and what The Sleuth Kit's tsk_recover rebuilds from the same
image. Prints one line per database file and the counts; lists files whose record was found but not
used, and files tsk_recover gets byte for byte that vorthal does not. Times both recoveries beside a
plain read of the image (dd bs=6M), after one untimed read that brings the image into the page cache:
with --rounds N, N paired rounds per image and the median of each.
fs_records_compare.py IMAGE_DIR WORK_DIR --mdf-dir DIR [--cli PATH] [--scorer PATH] [--rounds N]"""
import argparse, hashlib, json, os, re, shutil, statistics, subprocess, sys, time

def sha(path):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        for chunk in iter(lambda: f.read(1 << 20), b''):
            h.update(chunk)
    return h.hexdigest()

def score(scorer, outdir, truth, mdf_dir):
    """{source: (own_ok, sha_identical)} from score.py's lines."""
    result = {}
    out = subprocess.run([sys.executable, scorer, outdir, truth, '--mdf-dir', mdf_dir, '--need', '0'],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r'\S+ (\S+): own pages (\d+)/(\d+)(, sha identical)?', line)
        if m:
            result[m.group(1)] = (m.group(2) == m.group(3), bool(m.group(4)))
    return result

def tsk_hashes(image, truth, outdir):
    shutil.rmtree(outdir, ignore_errors=True)
    offset = truth.get('partition_offset_sectors') or 0
    cmd = ['tsk_recover', '-e'] + (['-o', str(offset)] if offset else []) + [image, outdir]
    subprocess.run(cmd, capture_output=True)
    hashes = set()
    for root, _, files in os.walk(outdir):
        for f in files:
            hashes.add(sha(os.path.join(root, f)))
    shutil.rmtree(outdir, ignore_errors=True)
    return hashes

def timed(cmd):
    start = time.monotonic()
    run = subprocess.run(cmd, capture_output=True, text=True)
    return time.monotonic() - start, run.stdout

def recover(cli, image, outdir, extra):
    shutil.rmtree(outdir, ignore_errors=True)
    return timed([cli, 'recover', image, '-o', outdir] + extra)

def read_plainly(image):
    return timed(['dd', 'if=' + image, 'of=/dev/null', 'bs=6M'])[0]

def timed_rounds(cli, image, before_dir, after_dir, rounds):
    """Medians of (dd, pages alone, with records) over paired rounds, and the last outputs' logs."""
    read_plainly(image)
    times = {'dd': [], 'pages': [], 'records': []}
    for _ in range(rounds):
        times['dd'].append(read_plainly(image))
        seconds, _ = recover(cli, image, before_dir, ['--no-fs-records'])
        times['pages'].append(seconds)
        seconds, log = recover(cli, image, after_dir, [])
        times['records'].append(seconds)
    return {k: statistics.median(v) for k, v in times.items()}, log

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('images'); ap.add_argument('work'); ap.add_argument('--mdf-dir', required=True)
    ap.add_argument('--cli', default=os.path.join(os.path.dirname(__file__), '..', 'build', 'cli', 'vorthal-cli'))
    ap.add_argument('--scorer', default=os.path.join(os.path.dirname(__file__), '..', '..', 'shared', 'scenarios', 'score.py'))
    ap.add_argument('--rounds', type=int, default=1)
    a = ap.parse_args()
    seconds = {'dd': 0.0, 'pages': 0.0, 'records': 0.0}
    os.makedirs(a.work, exist_ok=True)
    totals = dict(files=0, own_before=0, sha_before=0, own_after=0, sha_after=0, tsk=0, tsk_missed=0)
    notes = []
    for name in sorted(f[:-5] for f in os.listdir(a.images) if f.endswith('.json')):
        truth_path = os.path.join(a.images, name + '.json')
        image = os.path.join(a.images, name + '.img')
        truth = json.load(open(truth_path))
        if 'files' not in truth or not os.path.exists(image):
            continue  # not a scenario's ground truth (a report, say)
        before_dir, after_dir = os.path.join(a.work, name + '.pages'), os.path.join(a.work, name + '.records')
        medians, log = timed_rounds(a.cli, image, before_dir, after_dir, a.rounds)
        for key, value in medians.items():
            seconds[key] += value
        print('%-28s seconds: dd %.2f, pages alone %.2f, with records %.2f' % (
            name, medians['dd'], medians['pages'], medians['records']))
        with open(os.path.join(a.work, name + '.records.log'), 'w') as f:
            f.write(log)
        before = score(a.scorer, before_dir, truth_path, a.mdf_dir)
        after = score(a.scorer, after_dir, truth_path, a.mdf_dir)
        tsk = tsk_hashes(image, truth, os.path.join(a.work, name + '.tsk'))
        for f in truth['files']:
            if f.get('pages_intact', 0) < f['pages'] or f['source'] not in after:
                continue
            b, r, t = before[f['source']], after[f['source']], f['sha256'] in tsk
            totals['files'] += 1
            totals['own_before'] += b[0]; totals['sha_before'] += b[1]
            totals['own_after'] += r[0]; totals['sha_after'] += r[1]
            totals['tsk'] += t
            if t and not r[1]:
                totals['tsk_missed'] += 1
                notes.append('%s %s: tsk_recover byte for byte, vorthal not' % (name, f['source']))
            print('%-28s %-9s pages: own %-3s sha %-3s | records: own %-3s sha %-3s | tsk: %s' % (
                name, f['source'], 'yes' if b[0] else 'no', 'yes' if b[1] else 'no',
                'yes' if r[0] else 'no', 'yes' if r[1] else 'no', 'sha' if t else '-'))
        for line in log.splitlines():
            if 'placed by' in line or 'by pages' in line or 'not placed by the record' in line or 'file-system record:' in line:
                notes.append('%s: %s' % (name, line.strip()))
    print('files %(files)d: pages alone own-identical %(own_before)d, sha-identical %(sha_before)d; '
          'with records own-identical %(own_after)d, sha-identical %(sha_after)d; '
          'tsk_recover sha-identical %(tsk)d, of them not sha-identical here %(tsk_missed)d' % totals)
    print('seconds (sum of per-image medians): dd %.2f, pages alone %.2f (x%.2f of dd), with records %.2f '
          '(x%.2f of dd, x%.3f of pages alone)' % (
              seconds['dd'], seconds['pages'], seconds['pages'] / seconds['dd'], seconds['records'],
              seconds['records'] / seconds['dd'], seconds['records'] / seconds['pages']))
    for note in notes:
        print('  ' + note)

if __name__ == '__main__':
    main()
