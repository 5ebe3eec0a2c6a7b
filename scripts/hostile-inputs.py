#!/usr/bin/env python3
"""Feeds broken recordings to `sorvane --cli` and checks that each one is handled sanely.

Valid recordings of every accepted kind are made with ffmpeg and espeak-ng, then damaged
in many ways: cut short at many offsets, bits flipped and byte runs scribbled in the
header and the payload, regions zeroed, size fields (MP4 atoms, RIFF/AIFF chunks) set
huge or tiny, neighbouring chunks swapped. Each variant is run under a time limit
(best with a sanitizer build) and must:
  - not die of a signal, not hang, print no sanitizer report;
  - end with status 1 and exactly one "error: " line and no file left in the output
    folder, or with status 0 and a complete output file;
  - leave the input unchanged.

usage: scripts/hostile-inputs.py BINARY [--variants N] [--seed S] [--jobs J] [--keep DIR]
Failing variants are copied to DIR (default: "hostile-failures" in the current folder,
made only when something fails). The work folder is removed when the script ends, also
when it is interrupted (Ctrl-C, SIGTERM, SIGHUP).
"""

import argparse
import concurrent.futures
import hashlib
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20
MOST_MEMORY_KB = 1 << 20  # a run that needs more than 1 GB is a fault too
SLOW_SECONDS = 10

# Atoms whose numbers say how long samples last, where they are and how many there are.
SAMPLE_TABLES = {b"stts", b"ctts", b"stsz", b"stsc", b"stco", b"co64", b"elst", b"mdhd",
                 b"mvhd", b"tkhd", b"stss", b"sgpd", b"sbgp"}

# name -> ffmpeg output arguments (after the inputs). Speech comes first, video second.
KINDS = {
    "wav": (["-map", "0:a", "-c:a", "pcm_s16le"], "wav", False),
    "mp3": (["-map", "0:a", "-c:a", "libmp3lame", "-b:a", "64k"], "mp3", False),
    "mp3-noxing": (["-map", "0:a", "-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0"],
                   "mp3", False),
    "m4a": (["-map", "0:a", "-c:a", "aac", "-b:a", "64k"], "m4a", False),
    "adts": (["-map", "0:a", "-c:a", "aac", "-b:a", "64k", "-f", "adts"], "aac", False),
    "aiff": (["-map", "0:a", "-c:a", "pcm_s16be"], "aiff", False),
    "caf": (["-map", "0:a", "-c:a", "pcm_s16le"], "caf", False),
    "flac": (["-map", "0:a", "-c:a", "flac"], "flac", False),
    "ogg": (["-map", "0:a", "-c:a", "libvorbis"], "ogg", False),
    "h264-mp4": (["-map", "1:v", "-map", "0:a", "-c:v", "libx264", "-preset", "ultrafast",
                  "-g", "10", "-c:a", "aac", "-shortest"], "mp4", True),
    "mjpeg-mov": (["-map", "1:v", "-map", "0:a", "-c:v", "mjpeg", "-c:a", "pcm_s16le",
                   "-shortest"], "mov", True),
    "two-track-mp4": (["-map", "0:a", "-map", "0:a", "-c:a", "aac", "-b:a", "48k"], "mp4",
                      False),
    "mkv": (["-map", "1:v", "-map", "0:a", "-c:v", "mjpeg", "-c:a", "flac", "-shortest"],
            "mkv", True),
}


def make_fixtures(folder):
    speech = os.path.join(folder, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, "-s", "150",
                    "One sentence. [[_:]] Then a pause, and another sentence."],
                   check=True, capture_output=True)
    padded = os.path.join(folder, "padded.wav")
    # A second of silence in the middle makes sure there is a pause to cut.
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", speech, "-af",
                    "apad=pad_dur=1,atrim=0:4", "-ar", "22050", "-ac", "1", padded],
                   check=True)
    fixtures = {}
    for name, (args, ext, _video) in KINDS.items():
        path = os.path.join(folder, f"{name}.{ext}")
        cmd = ["ffmpeg", "-v", "error", "-y", "-i", padded, "-f", "lavfi", "-i",
               "testsrc=size=64x48:rate=10:duration=4"] + args + [path]
        if subprocess.run(cmd, capture_output=True).returncode == 0:
            fixtures[name] = path
        else:
            print(f"skipping {name}: ffmpeg could not make it", file=sys.stderr)
    return fixtures


def mp4_atoms(data):
    """Offsets of the size fields of the atoms found by walking the box tree."""
    found = []
    containers = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"udta", b"edts", b"dinf"}

    def walk(start, end):
        pos = start
        while pos + 8 <= end:
            size, kind = struct.unpack(">I4s", data[pos:pos + 8])
            found.append((pos, kind))
            if size < 8 or pos + size > end:
                return
            if kind in containers:
                walk(pos + 8, pos + size)
            pos += size

    walk(0, len(data))
    return found


def riff_chunks(data):
    """(offset of size field, big endian) for RIFF/AIFF/CAF chunks."""
    found = []
    if data[:4] == b"RIFF":
        pos, big, head = 12, False, 8
    elif data[:4] == b"FORM":
        pos, big, head = 12, True, 8
    elif data[:4] == b"caff":
        pos, big, head = 8, True, 12
    else:
        return found
    while pos + head <= len(data):
        if head == 12:
            size = struct.unpack(">q", data[pos + 4:pos + 12])[0]
        else:
            size = struct.unpack(">I" if big else "<I", data[pos + 4:pos + 8])[0]
        found.append((pos + 4, big, head))
        if size < 0:
            break
        pos += head + size + (size & 1 if head == 8 else 0)
    return found


def mutate(data, rng):
    """One damaged copy of `data` and a short description of the damage."""
    n = len(data)
    header = min(n, 4096)
    choice = rng.randrange(9)
    out = bytearray(data)
    if choice == 0:
        cut = rng.choice([rng.randrange(1, max(2, header)), rng.randrange(1, n)])
        return bytes(out[:cut]), f"truncate@{cut}"
    if choice == 1:
        for _ in range(rng.randint(1, 8)):
            i = rng.randrange(header)
            out[i] ^= 1 << rng.randrange(8)
        return bytes(out), "flip-header"
    if choice == 2:
        for _ in range(rng.randint(1, 32)):
            i = rng.randrange(n)
            out[i] ^= 1 << rng.randrange(8)
        return bytes(out), "flip-payload"
    if choice == 3:
        at = rng.randrange(n)
        length = rng.randint(1, 64)
        out[at:at + length] = bytes(rng.randrange(256) for _ in range(length))[:n - at]
        return bytes(out), f"scribble@{at}+{length}"
    if choice == 4:
        at = rng.randrange(n)
        length = rng.choice([16, 256, 4096, 65536])
        end = min(n, at + length)
        out[at:end] = bytes(end - at)
        return bytes(out), f"zero@{at}+{length}"
    if choice in (5, 6):
        fields = [(pos, True, 8) for pos, _ in mp4_atoms(data)] or \
                 [(pos - 4, big, 8) for pos, big, _ in riff_chunks(data)]
        if not fields:
            return mutate(data, rng)
        pos, big, _ = rng.choice(fields)
        value = rng.choice([0, 1, 7, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0xFFFFFFF0,
                            rng.randrange(1 << 32)])
        if choice == 6 and riff_chunks(data) == [] and mp4_atoms(data):
            # A 64-bit size: size field 1 and a huge largesize after the name.
            out[pos:pos + 4] = struct.pack(">I", 1)
            out[pos + 8:pos + 16] = struct.pack(">Q", rng.choice([1 << 62, (1 << 64) - 1]))
            return bytes(out), f"largesize@{pos}"
        if data[:4] in (b"RIFF", b"FORM"):
            pos += 4
        out[pos:pos + 4] = struct.pack(">I" if big else "<I", value)
        return bytes(out), f"size@{pos}={value:#x}"
    if choice == 7:
        atoms = mp4_atoms(data)
        tables = [a for a in atoms if a[1] in SAMPLE_TABLES]
        if tables and rng.random() < 0.7:
            atoms = [(0, b"")] + tables
        if len(atoms) >= 3 or (tables and len(atoms) >= 2):
            # Overwrite an atom's content with random large 32-bit numbers (counts,
            # offsets, durations in sample tables).
            pos, kind = rng.choice(atoms[1:])
            size = struct.unpack(">I", data[pos:pos + 4])[0]
            for _ in range(rng.randint(1, 6)):
                i = pos + 8 + 4 * rng.randrange(max(1, (min(size, n - pos) - 8) // 4))
                if i + 4 <= n:
                    out[i:i + 4] = struct.pack(">I", rng.choice(
                        [0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000000, rng.randrange(1 << 32)]))
            return bytes(out), f"table@{pos}:{kind.decode('latin1')}"
        return mutate(data, rng)
    # Swap two regions of equal length.
    length = rng.choice([64, 512, 4096])
    if n < 2 * length:
        return mutate(data, rng)
    a = rng.randrange(n - length)
    b = rng.randrange(n - length)
    out[a:a + length], out[b:b + length] = data[b:b + length], data[a:a + length]
    return bytes(out), f"swap@{a},{b}+{length}"


def check(binary, variant, ext, workdir):
    out_dir = tempfile.mkdtemp(dir=workdir)
    output = os.path.join(out_dir, "out.mp4")
    before = hashlib.sha256(open(variant, "rb").read()).hexdigest()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
               HOME=out_dir, XDG_CONFIG_HOME=out_dir, XDG_DATA_HOME=out_dir)
    supp = os.path.join(os.path.dirname(__file__), "..", "tests", "support", "lsan.supp")
    if os.path.exists(supp):
        env["LSAN_OPTIONS"] = "suppressions=" + os.path.abspath(supp)
    problems = []
    usage = os.path.join(workdir, os.path.basename(out_dir) + ".rss")
    started = time.monotonic()
    # Its own session, so that a run that does not end is stopped with all it started.
    run = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", usage, binary, "--cli",
                            variant, output], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, start_new_session=True)
    try:
        raw_out, raw_err = run.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        shutil.rmtree(out_dir, ignore_errors=True)
        return "hang", ["no end within %d s" % TIMEOUT], ""
    took = time.monotonic() - started
    try:
        peak_kb = int(open(usage).read().split()[-1])
        os.remove(usage)
    except (OSError, ValueError, IndexError):
        peak_kb = 0
    if peak_kb > MOST_MEMORY_KB:
        problems.append(f"peak memory {peak_kb // 1024} MB")
    if took > SLOW_SECONDS:
        problems.append(f"took {took:.1f} s")
    stdout = raw_out.decode("utf-8", "replace")
    stderr = raw_err.decode("utf-8", "replace")
    if run.returncode < 0 or run.returncode >= 128 or "Command terminated by signal" in stderr:
        problems.append(f"signal (status {run.returncode})")
    if "Sanitizer" in stderr or "runtime error:" in stderr:
        problems.append("sanitizer report")
    errors = [line for line in stdout.split("\n") if "error: " in line]
    left = os.listdir(out_dir)
    if run.returncode == 1:
        outcome = "error"
        if len(errors) != 1:
            problems.append(f"{len(errors)} error lines")
        if left:
            problems.append(f"left behind: {left}")
    elif run.returncode == 0:
        outcome = "written"
        if left != ["out.mp4"] or os.path.getsize(output) == 0:
            problems.append(f"output folder holds {left}")
        elif subprocess.run(["ffmpeg", "-v", "error", "-i", output, "-f", "null", "-"],
                            capture_output=True).returncode != 0:
            problems.append("output does not decode")
    else:
        outcome = f"status {run.returncode}"
        if run.returncode > 0:
            problems.append(f"exit status {run.returncode}")
    if hashlib.sha256(open(variant, "rb").read()).hexdigest() != before:
        problems.append("input changed")
    shutil.rmtree(out_dir, ignore_errors=True)
    return outcome, problems, (errors[0] if errors else "") + "\n" + stderr[-3000:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--variants", type=int, default=40, help="per kind")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep")
    parser.add_argument("--kinds", help="comma-separated subset")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)

    # A terminating signal ends the run like Ctrl-C does, so that the work folder goes too.
    def stop(signum, _frame):
        raise SystemExit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    workdir = tempfile.mkdtemp(prefix="sorvane-hostile-")
    try:
        return run(args, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def run(args, workdir):
    keep = os.path.abspath(args.keep or "hostile-failures")
    fixtures = make_fixtures(workdir)
    if args.kinds:
        fixtures = {k: v for k, v in fixtures.items() if k in args.kinds.split(",")}
    rng = random.Random(args.seed)
    jobs = []
    for name, path in fixtures.items():
        data = open(path, "rb").read()
        ext = os.path.splitext(path)[1]
        for i in range(args.variants):
            variant, how = mutate(data, rng)
            vpath = os.path.join(workdir, f"{name}-{i:04d}{ext}")
            with open(vpath, "wb") as f:
                f.write(variant)
            jobs.append((name, how, vpath, ext))

    tally = {}
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        try:
            futures = {pool.submit(check, args.binary, v, ext, workdir): (name, how, v)
                       for name, how, v, ext in jobs}
            for future in concurrent.futures.as_completed(futures):
                name, how, vpath = futures[future]
                outcome, problems, detail = future.result()
                tally.setdefault(name, {}).setdefault(outcome, 0)
                tally[name][outcome] += 1
                if problems or outcome == "hang":
                    failures += 1
                    os.makedirs(keep, exist_ok=True)
                    saved = os.path.join(keep, os.path.basename(vpath))
                    shutil.copy(vpath, saved)
                    print(f"FAIL {saved} ({how}): {outcome}; {'; '.join(problems)}\n{detail}",
                          flush=True)
                os.remove(vpath)
        except BaseException:
            # Interrupted: the checks under way end before the work folder goes.
            pool.shutdown(wait=True, cancel_futures=True)
            raise
    for name, outcomes in sorted(tally.items()):
        print(f"{name:14} " + ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items())))
    kept = f"; failures kept in {keep}" if failures else ""
    print(f"{len(jobs)} variants, {failures} failing{kept}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
