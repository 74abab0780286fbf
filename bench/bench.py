#!/usr/bin/env python3
"""Benchmark of incjoin against the plain copy of the same bytes.

Generates the data, then runs side by side, interleaved, for several rounds (the large set's
rounds first, then, after the disk has taken their output, the small set's):
  - incjoin on a large set (4 files x 8 MB of generated BI lines, about 30 %
    of them deferred, TYPE blocks included), and incjoin --modern on the same set, to one
    output and to a pair (--procedures);
  - dd bs=512 over the same files: each include read in 512-byte blocks and
    written in 512-byte blocks to one output of the same size (the limit when
    every transfer is a block of 512 bytes);
  - an awk program doing the same classification (mawk when installed);
  - incjoin and cat on a small set like a real library (40 files, 0.5 MB);
  - on both sets, bench/floor.cpp (built with the C++ compiler when there is one): the block
    transfers of a merge, the spill file's included, with no work on the lines, the floor that
    no per-line work can go below;
  - the letter-case lookup: 1,000 includes of one line each in a folder of 1,000 and of 20,000
    entries, listed in upper case while the names on disk are in lower case, against the same
    run with the names spelled exactly.
It prints the medians and the ratios, the user and system time of incjoin and
dd on the large set (incjoin's system time alone, its 512-byte transfers, is
the floor of its run), the start of incjoin in a folder without control file
beside cat of /dev/null, the peak resident size of incjoin at 32 MB and 512 MB
of input, and the write(2) calls on standard output per console print call
(with strace, when installed); then each target, met or missed.

With --baseline BINARY it also checks that BINARY and incjoin give the same
output file and the same standard output, byte for byte, on both sets and on
the bundled example.

  bench/bench.py --incjoin build/default/incjoin [--baseline OLD] [--rounds 7]
  bench/bench.py --incjoin build/default/incjoin --smoke   (tiny data, one round)
  bench/bench.py --incjoin build/default/incjoin --growth  (time by includes, folder size and
                                                            input size: is it linear?)
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")

# The awk program: the same classification as the tool, the deferred lines held
# in a spill file and appended after all declarations.
AWK_PROGRAM = r"""
BEGIN { RS = "\r\n"; ORS = "\r\n"; spill = out ".spill"
        print "'" > out; print "' " out > out
        print "' This BI File was automatically composed by:" > out
        print "'   incJoin.exe,  by Quorvath" > out; print "'\r\n" > out }
FNR == 1 && NR > 1 { print "" > out }
intype { print > out; n = toupper($0); sub(/^ +/, "", n)
         if (substr(n, 1, 8) == "END TYPE") intype = 0; next }
{ n = toupper($0); sub(/^ +/, "", n); sub(/ +$/, "", n); l = length(n)
  if (l == 0) print "" > out
  else if (substr(n, 1, 1) == "'") print > out
  else if (l > 7 && substr(n, 1, 7) == "DECLARE") print > out
  else if (l > 6 && index("DEFINTDEFLNGDEFSNGDEFDBLDEFSTR", substr(n, 1, 6)) > 0) print > out
  else if (l > 4 && substr(n, 1, 4) == "TYPE") { print > out; intype = 1 }
  else if (l > 5 && substr(n, 1, 5) == "CONST") print > out
  else print > spill }
END { print "" > out; close(spill)
      while ((getline line < spill) > 0) print line > out }
"""


def generate_lines(rng, target_bytes):
    """BI lines of a library, CR LF ends, until about target_bytes; about 30 % deferred."""
    names = ["Sprite", "Screen", "Sound", "Buffer", "Player", "Level", "Tile", "Font"]
    parts = []
    size = 0
    while size < target_bytes:
        kind = rng.random()
        name = rng.choice(names) + str(rng.randrange(1000))
        if kind < 0.22:
            line = "DECLARE SUB %s (x AS INTEGER, y AS INTEGER, c AS INTEGER)" % name
        elif kind < 0.34:
            line = "DECLARE FUNCTION %s%% (BYVAL v AS LONG)" % name
        elif kind < 0.46:
            line = "CONST %s = %d" % (name.upper(), rng.randrange(65536))
        elif kind < 0.56:
            line = "' %s: keeps the state of the %s" % (name, rng.choice(names).lower())
        elif kind < 0.60:
            line = ""
        elif kind < 0.62:
            line = "DEFINT A-Z"
        elif kind < 0.66:
            fields = ["    %s%d AS INTEGER" % (rng.choice(names).lower(), i)
                      for i in range(rng.randrange(2, 7))]
            line = "\r\n".join(["TYPE %sType" % name] + fields + ["END TYPE"])
        elif kind < 0.82:
            line = "DIM SHARED %s(%d) AS INTEGER" % (name, rng.randrange(256))
        elif kind < 0.92:
            line = "COMMON SHARED %s AS LONG" % name
        else:
            line = "  %s = %s + %d" % (name, rng.choice(names), rng.randrange(100))
        parts.append(line + "\r\n")
        size += len(line) + 2
    return "".join(parts).encode("ascii")


def make_set(directory, count, file_bytes, seed, repeat=1):
    """count include files of about file_bytes each, listed `repeat` times in incJoin.dat."""
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(seed)
    names = []
    for i in range(count):
        name = "lib%02d.bi" % i
        with open(os.path.join(directory, name), "wb") as f:
            f.write(generate_lines(rng, file_bytes))
        names.append(name)
    with open(os.path.join(directory, "incJoin.dat"), "wb") as f:
        f.write(b"outf=all.bi\r\n")
        for _ in range(repeat):
            for name in names:
                f.write(b"file=" + name.encode() + b"\r\n")
    return [os.path.join(directory, n) for n in names] * repeat


def make_case_set(directory, includes, entries, upper):
    """`entries` one-line include files named in lower case, and a control file for the first
    `includes` of them (see write_case_control)."""
    os.makedirs(directory, exist_ok=True)
    for i in range(entries):
        with open(os.path.join(directory, "inc%05d.bi" % i), "wb") as f:
            f.write(b"DECLARE SUB Draw%d ()\r\n" % i)
    write_case_control(directory, includes, upper)


def write_case_control(directory, includes, upper):
    """incJoin.dat listing the first `includes` files of a case set, in upper case when
    `upper`, else as they are named."""
    with open(os.path.join(directory, "incJoin.dat"), "wb") as f:
        f.write(b"outf=all.bi\r\n")
        for i in range(includes):
            name = "inc%05d.bi" % i
            f.write(b"file=" + (name.upper() if upper else name).encode() + b"\r\n")


def clean(directory):
    for name in ("all.bi", "procs.bi", "merging.ok", "dd.out", "cat.out", "awk.out", "awk.out.spill",
                 "floor.out", "floor.spill"):
        path = os.path.join(directory, name)
        if os.path.exists(path):
            os.remove(path)


def run(argv, cwd, stdout_path, shell=False, status=0, usage_out=None):
    """Runs one command, which must exit with `status`; returns (seconds, the child's ru_maxrss
    in KB). With `usage_out` (a list), appends the (user, system) seconds of the command and of
    the children it waited for."""
    if shell:
        argv = ["/bin/sh", "-c", argv]
    program = shutil.which(argv[0]) or argv[0]
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    # Every command writes to a new file: on ext4 a file cut to length 0 and written again is
    # written out when it is closed, which would fall into the time of whoever writes to it.
    if os.path.isfile(stdout_path):
        os.remove(stdout_path)
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(program, argv, os.environ, file_actions=actions)
        _, wait_status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.chdir(here)
    code = os.waitstatus_to_exitcode(wait_status)
    if code != status:
        sys.exit("failed (%d): %s" % (code, argv))
    if usage_out is not None:
        usage_out.append((usage.ru_utime, usage.ru_stime))
    return seconds, usage.ru_maxrss


def peak_rss(incjoin, cwd, sink):
    """The peak resident size of one incjoin run in KB, and its seconds.

    A child's ru_maxrss counts the memory of the process it was started from,
    so the run is started from GNU time (about 1 MB), not from Python."""
    report = os.path.join(cwd, "rss.txt")
    seconds, _ = run(["/usr/bin/time", "-f", "%M", "-o", report, incjoin], cwd, sink)
    with open(report) as f:
        kb = int(f.read().split()[-1])
    os.remove(report)
    return kb, seconds


def dd_command(files, output):
    # Each include read in 512-byte blocks and appended in 512-byte blocks to one output.
    return " && ".join("dd if=%s of=%s bs=512 oflag=append conv=notrunc status=none" %
                       (f, output) for f in files)


def awk_command(awk, directory):
    return [awk, "-v", "out=awk.out", AWK_PROGRAM] + read_includes(directory)


def read_includes(directory):
    with open(os.path.join(directory, "incJoin.dat"), "rb") as f:
        return [line[5:].decode() for line in f.read().split(b"\r\n") if line.startswith(b"file=")]


def build_floor(work):
    """Builds bench/floor.cpp into `work`; None without a C++ compiler."""
    compiler = shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")
    if compiler is None:
        return None
    binary = os.path.join(work, "floor")
    subprocess.run([compiler, "-O2", "-o", binary, os.path.join(HERE, "floor.cpp")], check=True)
    return binary


def deferred_share(awk, directory, total_bytes):
    """The share of the include bytes that go to the spill file, from one run of the awk program."""
    clean(directory)
    run(awk_command(awk, directory), directory, os.devnull)
    share = os.path.getsize(os.path.join(directory, "awk.out.spill")) / total_bytes
    clean(directory)
    return share


def median_ms(values):
    return statistics.median(values) * 1000.0


def count_console_writes(incjoin, directory, files):
    """write(2) calls on standard output, and the console print calls (4 per include file)."""
    if shutil.which("strace") is None:
        return None
    clean(directory)
    log = os.path.join(directory, "strace.log")
    with open(os.path.join(directory, "stdout.txt"), "wb") as out:
        subprocess.run(["strace", "-o", log, "-e", "trace=write", "-e", "signal=none", incjoin],
                       cwd=directory, stdout=out, check=True)
    with open(log) as f:
        writes = sum(1 for line in f if line.startswith("write(1,"))
    os.remove(log)
    return writes, 4 * len(files)


def compare(baseline, incjoin, directory, label):
    """Runs both binaries on the set; True when output file and standard output are equal."""
    results = []
    for binary in (baseline, incjoin):
        clean(directory)
        stdout_path = os.path.join(directory, "stdout.txt")
        subprocess.run([binary], cwd=directory, stdout=open(stdout_path, "wb"), check=False)
        with open(os.path.join(directory, "all.bi" if label != "example" else "game.bi"),
                  "rb") as f:
            merged = f.read()
        with open(stdout_path, "rb") as f:
            results.append((merged, f.read()))
    same = results[0] == results[1]
    print("byte comparison %-8s %s (output %d bytes, stdout %d bytes)" %
          (label, "same" if same else "DIFFERENT", len(results[1][0]), len(results[1][1])))
    return same


def growth(incjoin, work, rounds):
    """Medians of incjoin's time as one measure grows and the others stay: the number of
    includes (each of one line, names in another case), the folder's entries (100 includes
    in another case), the input's size (four files)."""
    def median_run(folder):
        values = []
        for _ in range(rounds):
            clean(folder)
            values.append(run([incjoin], folder, os.path.join(work, "stdout.txt"))[0])
        clean(folder)
        return median_ms(values)

    print("| includes (upper case, folder of 3,000) | ms | ms per include |")
    print("|---:|---:|---:|")
    folder = os.path.join(work, "growth-includes")
    for includes in (10, 100, 300, 1000, 3000):
        make_case_set(folder, includes, 3000, upper=True)
        ms = median_run(folder)
        print("| %d | %.2f | %.4f |" % (includes, ms, ms / includes))
    shutil.rmtree(folder)
    print()
    print("| folder entries (100 includes, upper case) | ms | us per entry |")
    print("|---:|---:|---:|")
    for entries in (10, 1000, 10000, 50000):
        folder = os.path.join(work, "growth-entries-%d" % entries)
        make_case_set(folder, min(100, entries), entries, upper=True)
        ms = median_run(folder)
        print("| %d | %.2f | %.3f |" % (entries, ms, ms * 1000 / entries))
        shutil.rmtree(folder)
    print()
    print("| input MB (4 files) | ms | ms per MB |")
    print("|---:|---:|---:|")
    for megabytes in (1, 8, 64, 512):
        folder = os.path.join(work, "growth-size-%d" % megabytes)
        make_set(folder, 4, megabytes * 1024 * 1024 // 4, seed=3)
        os.sync()
        ms = median_run(folder)
        print("| %d | %.1f | %.2f |" % (megabytes, ms, ms / megabytes))
        shutil.rmtree(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--incjoin", required=True, help="the incjoin binary to measure")
    parser.add_argument("--baseline", help="an older incjoin whose output must be the same")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", help="folder for the data (default: a temporary folder)")
    parser.add_argument("--smoke", action="store_true", help="tiny data, one round")
    parser.add_argument("--no-big", action="store_true", help="skip the 512 MB RSS run")
    parser.add_argument("--growth", action="store_true",
                        help="only the table of time by includes, folder size and input size")
    args = parser.parse_args()
    incjoin = os.path.abspath(args.incjoin)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    awk = shutil.which("mawk") or shutil.which("awk")
    rounds = 1 if args.smoke else args.rounds
    scale = 1 / 256 if args.smoke else 1

    work = args.work or tempfile.mkdtemp(prefix="incjoin-bench-")
    if args.growth:
        growth(incjoin, work, rounds)
        if not args.work:
            shutil.rmtree(work)
        return
    large = os.path.join(work, "large")
    small = os.path.join(work, "small")
    large_files = make_set(large, 4, int(8 * 1024 * 1024 * scale), seed=1)
    small_files = make_set(small, 40, int(12800 * max(scale, 1 / 16)), seed=2)
    large_bytes = sum(os.path.getsize(f) for f in large_files)
    small_bytes = sum(os.path.getsize(f) for f in small_files)
    print("data: large %d files, %.1f MB; small %d files, %.2f MB; %d rounds; awk: %s" %
          (len(large_files), large_bytes / 1e6, len(small_files), small_bytes / 1e6, rounds,
           os.path.basename(awk)))
    print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))

    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    times = {k: [] for k in ("incjoin", "modern", "modern pair", "dd", "awk", "incjoin small", "modern small",
                             "cat small", "incjoin start", "cat start", "floor", "floor small")}
    floor = build_floor(work)
    if floor is not None:
        large_share = deferred_share(awk, large, large_bytes)
        small_share = deferred_share(awk, small, small_bytes)
    usage = {"incjoin": [], "dd": []}
    sink = os.path.join(work, "stdout.txt")
    # The data and freshly built binaries may still be on their way to the disk: a program
    # started from a file with pages waiting to be written starts slower, and the writing
    # would fall into the runs.
    os.sync()
    for _ in range(rounds):
        # One run of each, in turn, so that a change of load touches all alike.
        clean(large)
        times["incjoin"].append(run([incjoin], large, sink, usage_out=usage["incjoin"])[0])
        clean(large)
        times["modern"].append(run([incjoin, "--modern"], large, sink)[0])
        clean(large)
        times["modern pair"].append(run([incjoin, "--modern", "--procedures", "procs.bi"], large,
                                        sink)[0])
        clean(large)
        times["dd"].append(run(dd_command(large_files, "dd.out"), large, sink, shell=True,
                               usage_out=usage["dd"])[0])
        clean(large)
        times["awk"].append(run(awk_command(awk, large), large, sink)[0])
        if floor is not None:
            clean(large)
            times["floor"].append(run([floor, "%.4f" % large_share, "floor.out"] + large_files,
                                      large, sink)[0])
    clean(large)
    # The runs on the large set leave tens of megabytes to be written to the disk; the runs of
    # a few milliseconds below would take turns with that writing, unevenly.
    os.sync()
    for _ in range(rounds):
        clean(small)
        times["incjoin small"].append(run([incjoin], small, sink)[0])
        clean(small)
        times["modern small"].append(run([incjoin, "--modern"], small, sink)[0])
        clean(small)
        times["cat small"].append(run(["cat"] + small_files, small, os.path.join(small, "cat.out"))[0])
        if floor is not None:
            clean(small)
            times["floor small"].append(run([floor, "%.4f" % small_share, "floor.out"] +
                                            small_files, small, sink)[0])
        # Starting alone: incjoin in a folder without control file (it says so, status 1).
        times["incjoin start"].append(run([incjoin], empty, sink, status=1)[0])
        times["cat start"].append(run(["cat", os.devnull], empty, sink)[0])
    # The letter-case lookup: the same run with the names in another case and as on disk.
    case_entries = (1000, 20000) if not args.smoke else (10, 200)
    case_includes = 1000 if not args.smoke else 10
    for entries in case_entries:
        folder = os.path.join(work, "case%d" % entries)
        make_case_set(folder, case_includes, entries, upper=False)
        os.sync()
        for _ in range(rounds):
            for upper in (False, True):
                write_case_control(folder, case_includes, upper)
                clean(folder)
                key = "case %d %s" % (entries, "upper" if upper else "exact")
                times.setdefault(key, []).append(run([incjoin], folder, sink)[0])
        clean(folder)
        shutil.rmtree(folder)
    print("load average after:  %s" % " ".join(open("/proc/loadavg").read().split()[:3]))

    med = {k: median_ms(v) for k, v in times.items() if v}
    cpu = {k: (median_ms([u for u, _ in v]), median_ms([s for _, s in v]))
           for k, v in usage.items()}
    targets = []  # (what, met)
    print()
    print("| what | median ms | ratio |")
    print("|---|---:|---|")
    ratio = med["incjoin"] / med["dd"]
    targets.append(("incjoin / dd, large set: %.2f (target <= 1.45)" % ratio, ratio <= 1.45))
    print("| incjoin, large set | %.1f | %.2f x dd (target <= 1.45) |" % (med["incjoin"], ratio))
    for key, what in (("modern", "incjoin --modern, large set"),
                      ("modern pair", "incjoin --modern, a pair of outputs, large set")):
        ratio = med[key] / med["incjoin"]
        targets.append(("%s / incjoin: %.2f (target <= 1.10)" % (what, ratio), ratio <= 1.10))
        print("| %s | %.1f | %.2f x incjoin (target <= 1.10) |" % (what, med[key], ratio))
    print("| dd bs=512, large set | %.1f | |" % med["dd"])
    if "floor" in med:
        print("| floor: the same block transfers, no line work, large set | %.1f | %.2f x dd |" %
              (med["floor"], med["floor"] / med["dd"]))
        ratio = med["incjoin"] / med["floor"]
        targets.append(("incjoin / floor, large set: %.2f (target <= 1.15)" % ratio,
                        ratio <= 1.15))
        print("| incjoin against the floor, large set | | %.2f x floor (target <= 1.15) |" % ratio)
    # The system time of incjoin's own transfers is a floor no per-line work can go below.
    print("| incjoin user / system time, large set | %.1f / %.1f | system alone %.2f x dd |" %
          (cpu["incjoin"][0], cpu["incjoin"][1], cpu["incjoin"][1] / med["dd"]))
    print("| dd user / system time, large set | %.1f / %.1f | |" % cpu["dd"])
    ratio = med["awk"] / med["incjoin"]
    targets.append(("%s / incjoin, large set: %.2f (target >= 3.5)" % (os.path.basename(awk),
                                                                       ratio), ratio >= 3.5))
    print("| %s, large set | %.1f | %.2f x incjoin (target >= 3.5) |" %
          (os.path.basename(awk), med["awk"], ratio))
    ratio = med["incjoin small"] / med["cat small"]
    targets.append(("incjoin / cat, small set: %.2f (target <= 2)" % ratio, ratio <= 2))
    print("| incjoin, small set | %.2f | %.2f x cat (target <= 2) |" % (med["incjoin small"], ratio))
    print("| incjoin --modern, small set | %.2f | %.2f x incjoin |" %
          (med["modern small"], med["modern small"] / med["incjoin small"]))
    print("| cat, small set | %.2f | |" % med["cat small"])
    if "floor small" in med:
        print("| floor: the same block transfers, no line work, small set | %.2f | %.2f x cat |" %
              (med["floor small"], med["floor small"] / med["cat small"]))
        ratio = med["incjoin small"] / med["floor small"]
        targets.append(("incjoin / floor, small set: %.2f (target <= 1.25)" % ratio,
                        ratio <= 1.25))
        print("| incjoin against the floor, small set | | %.2f x floor (target <= 1.25) |" % ratio)
    print("| incjoin start, no control file | %.2f | %.2f x cat /dev/null |" %
          (med["incjoin start"], med["incjoin start"] / med["cat start"]))
    print("| cat /dev/null | %.2f | |" % med["cat start"])
    for entries, target in zip(case_entries, (1.5, 2.0)):
        exact = med["case %d exact" % entries]
        upper = med["case %d upper" % entries]
        print("| %d includes in upper case, %d entries in the folder | %.2f | %.2f x as spelled "
              "on disk, %.2f ms (target <= %.1f) |" % (case_includes, entries, upper,
                                                     upper / exact, exact, target))
        targets.append(("upper / exact case, %d includes, %d entries: %.2f (target <= %.1f)" %
                        (case_includes, entries, upper / exact, target), upper / exact <= target))
    clean(large)
    rss_values = []
    if os.path.exists("/usr/bin/time"):
        rss, _ = peak_rss(incjoin, large, sink)
        rss_values.append(rss)
        print("| peak RSS of incjoin, %.0f MB input | %d KB | (target < 4096 KB) |" %
              (large_bytes / 1e6, rss))
        clean(large)

    if not args.no_big and not args.smoke and os.path.exists("/usr/bin/time"):
        # The same four files listed 16 times: 512 MB of input.
        big = os.path.join(work, "big")
        os.makedirs(big, exist_ok=True)
        with open(os.path.join(big, "incJoin.dat"), "wb") as f:
            f.write(b"outf=all.bi\r\n")
            for _ in range(16):
                for name in large_files:
                    f.write(b"file=" + name.encode() + b"\r\n")
        rss, t = peak_rss(incjoin, big, sink)
        rss_values.append(rss)
        print("| peak RSS of incjoin, %.0f MB input | %d KB | (one run: %.0f ms) |" %
              (16 * large_bytes / 1e6, rss, t * 1000))
        clean(big)
    if rss_values:
        # Flat: the larger input takes no more than a tenth above the smaller one.
        flat = len(rss_values) == 1 or rss_values[1] <= rss_values[0] * 1.1
        targets.append(("peak RSS: %s KB (target < 4096 KB%s)" %
                        (" / ".join(str(v) for v in rss_values),
                         ", flat" if len(rss_values) > 1 else ""),
                        max(rss_values) < 4096 and flat))

    writes = count_console_writes(incjoin, small, small_files)
    if writes is not None:
        print("| write(2) on stdout, small set | %d for %d print calls | %.2f per call |" %
              (writes[0], writes[1], writes[0] / writes[1]))
        targets.append(("write(2) per console print call: %.2f (target <= 1)" %
                        (writes[0] / writes[1]), writes[0] <= writes[1]))
    clean(small)

    print()
    for what, met in targets:
        print("%-6s %s" % ("met" if met else "MISSED", what))
    print("targets met: %d of %d" % (sum(1 for _, met in targets if met), len(targets)))

    if baseline:
        print()
        same = compare(baseline, incjoin, large, "large")
        same = compare(baseline, incjoin, small, "small") and same
        example = os.path.join(work, "example")
        shutil.copytree(EXAMPLES, example, dirs_exist_ok=True)
        same = compare(baseline, incjoin, example, "example") and same
        if not same:
            sys.exit(1)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
