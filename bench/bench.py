#!/usr/bin/python3
"""veralin side by side with other aligners: speed, peak memory and accuracy.

Run through bench/run.sh (which installs the tools and builds veralin first);
`bench/run.sh --help` lists the options.  Steps:
  1. generate the families with indelible from bench/indelible/*.txt (fixed
     seeds, so every run aligns the same data) into WORK/data;
  2. run every aligner on every set RUNS times, round robin, under
     /usr/bin/time -v (peak resident memory) with the wall time taken around
     it, in WORK/runs/<set>/<aligner>/;
  3. score the last output of each against the true alignment (score/score.py);
  4. time veralin's stages on the largest set from the moments its progress
     lines appear;
  5. print the tables and write them to WORK/results.md (all figures also to
     WORK/results.json).
"""

import argparse
import glob
import hashlib
import json
import os
import platform
import pty
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "score"))
import score  # noqa: E402

PROTEIN_SETS = [f"p{n}-{level}" for level in ("close", "far") for n in (10, 50, 200, 1000)]
DEFAULT_SETS = PROTEIN_SETS + ["codon100"]
QUICK_SETS = ["p10-close", "p10-far", "p50-close", "p50-far", "codon20"]


# ---------------------------------------------------------------- data

def generate_data(work):
    """Runs indelible on each control file (again only when the file changed)
    and writes <set>.fa (unaligned) and <set>.true.fa per family.  Returns
    {set name: {"kind": "protein" or "codon", "fasta", "true", "nseqs", "sha"}}."""
    sets = {}
    for control in sorted(glob.glob(os.path.join(HERE, "indelible", "*.txt"))):
        stem = os.path.splitext(os.path.basename(control))[0]
        folder = os.path.join(work, "data", stem)
        os.makedirs(folder, exist_ok=True)
        with open(control, encoding="ascii") as handle:
            text = handle.read()
        kind = "codon" if re.search(r"^\s*\[TYPE\]\s+CODON", text, re.M) else "protein"
        kept = os.path.join(folder, "control.txt")
        # Generated again when the control file changed or an earlier run
        # stopped before the simulator wrote its alignments.
        fresh = (not os.path.exists(kept) or open(kept, encoding="ascii").read() != text
                 or not glob.glob(os.path.join(folder, "*_TRUE.fas")))
        if fresh:
            for old in glob.glob(os.path.join(folder, "*")):
                os.remove(old)
            with open(kept, "w", encoding="ascii") as handle:
                handle.write(text)
            run = subprocess.run(["indelible"], cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if run.returncode != 0 or not glob.glob(os.path.join(folder, "*_TRUE.fas")):
                os.remove(kept)
                sys.exit(f"indelible failed on {control}:\n"
                         + run.stdout.decode(errors="replace")[-2000:])
        for true_path in sorted(glob.glob(os.path.join(folder, "*_TRUE.fas"))):
            name = os.path.basename(true_path)[:-len("_TRUE.fas")]
            rows = [("s" + n, t.upper()) for n, t in score.read_alignment(true_path)]
            fasta = os.path.join(work, "data", name + ".fa")
            true = os.path.join(work, "data", name + ".true.fa")
            score.write_fasta(rows, true)
            score.write_fasta([(n, t.replace("-", "")) for n, t in rows], fasta)
            with open(fasta, "rb") as handle:
                sha = hashlib.sha256(handle.read()).hexdigest()[:12]
            sets[name] = {"kind": kind, "fasta": fasta, "true": true,
                          "nseqs": len(rows), "sha": sha}
    return sets


def codon_matrix_name():
    """Name (as given to /matrix) of the bundled codon rule file, or None."""
    for path in sorted(glob.glob(os.path.join(ROOT, "data", "matrices", "*"))):
        if "codon" not in os.path.basename(path).lower() or not os.path.isfile(path):
            continue
        with open(path, encoding="ascii", errors="replace") as handle:
            for line in handle:
                if line.strip() and not line.startswith("#"):
                    if line.startswith("$matrix"):
                        return os.path.basename(path)
                    break
    return None


# ---------------------------------------------------------------- aligners

# Gap penalties that suit BLOSUM62 (the defaults' opening of 1.0 suits the
# identity matrix and opens too many gaps with BLOSUM62).
PROTEIN_GAPS = ["/gapopen=10", "/gapext=0.2", "/pwgapopen=10", "/pwgapext=0.1"]

class Aligner:
    """One aligner configuration: how to call it and where its output lands."""

    def __init__(self, name, label, kinds, command):
        self.name = name
        self.label = label
        self.kinds = kinds        # the kinds of set it runs on
        self.command = command    # (set info, run folder, threads) -> (argv, stdout file, output)


def make_aligners(args):
    codon_matrix = args.codon_matrix or codon_matrix_name()

    def veralin(quick, matrix, protein_gaps=False):
        def command(info, folder, _threads):
            base = os.path.basename(info["fasta"])
            argv = [args.veralin, base, "/align", "/batch"]
            if protein_gaps:
                argv += ["/matrix=blosum62", "/pwmatrix=blosum62"] + PROTEIN_GAPS
            elif info["kind"] == "codon":
                argv.append("/alphabet=3")
                if matrix:
                    argv += [f"/matrix={codon_matrix}", f"/pwmatrix={codon_matrix}"]
            elif matrix:
                argv += ["/matrix=blosum62", "/pwmatrix=blosum62"]
            if quick:
                argv.append("/quicktree")
            return argv, None, os.path.splitext(base)[0] + ".aln"
        return command

    def mafft(info, folder, threads_):
        return ["mafft", "--auto", "--thread", threads_, info["fasta"]], "out.fa", "out.fa"

    def muscle(info, folder, threads_):
        return (["muscle", "-align", info["fasta"], "-output", "out.fa", "-threads", threads_],
                None, "out.fa")

    def kalign(info, folder, threads_):
        return ["kalign", "-n", threads_, "-i", info["fasta"], "-o", "out.fa"], None, "out.fa"

    both = ("protein", "codon")
    matrix_kinds = ("protein", "codon") if codon_matrix else ("protein",)
    aligners = [
        Aligner("veralin", "veralin", both, veralin(False, False)),
        Aligner("veralin-quick", "veralin /quicktree", both, veralin(True, False)),
        Aligner("veralin-b62", "veralin B62", matrix_kinds, veralin(False, True)),
        Aligner("veralin-b62-quick", "veralin B62 /quicktree", matrix_kinds, veralin(True, True)),
        Aligner("veralin-b62-protein", "veralin B62 protein", ("protein",), veralin(False, True, True)),
        Aligner("mafft", "MAFFT --auto", both, mafft),
        Aligner("muscle", "MUSCLE -align", both, muscle),
        Aligner("kalign", "Kalign", both, kalign),
    ]
    return aligners, codon_matrix


# ---------------------------------------------------------------- running

def snapshot_binary(binary, work):
    """Copies the binary into the work folder, so a rebuild during the run
    cannot change what is measured; returns the copy and a description of
    the source it was built from."""
    folder = os.path.join(work, "bin")
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "veralin")
    shutil.copy2(binary, copy)
    # The copy reads its data files (matrices, help) as an installed program
    # does, from ../share/veralin beside it.
    data = os.path.join(work, "share", "veralin")
    shutil.rmtree(data, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "data"), data)
    with open(copy, "rb") as handle:
        sha = hashlib.sha256(handle.read()).hexdigest()[:12]
    described = f"binary sha256 {sha}"
    try:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--", "src"],
                               capture_output=True, text=True, check=True).stdout.strip()
        described = f"commit {commit}" + (" with uncommitted changes in src/" if dirty else "") \
            + f", {described}"
    except (OSError, subprocess.CalledProcessError):
        pass
    return copy, described


def parse_time_report(path):
    """Peak resident memory (KB), CPU seconds and exit status from time -v."""
    report = {"rss_kb": None, "cpu_s": None, "status": None}
    try:
        with open(path, encoding="ascii", errors="replace") as handle:
            text = handle.read()
    except OSError:
        return report
    rss = re.search(r"Maximum resident set size \(kbytes\):\s*(\d+)", text)
    user = re.search(r"User time \(seconds\):\s*([\d.]+)", text)
    system = re.search(r"System time \(seconds\):\s*([\d.]+)", text)
    status = re.search(r"Exit status:\s*(\d+)", text)
    if rss:
        report["rss_kb"] = int(rss.group(1))
    if user and system:
        report["cpu_s"] = float(user.group(1)) + float(system.group(1))
    if status:
        report["status"] = int(status.group(1))
    return report


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


STAGE_PATTERNS = [
    ("pairwise_start", re.compile(r"^Start of Pairwise alignments")),
    ("pair", re.compile(r"^Sequences \(")),
    ("tree_done", re.compile(r"^Guide tree\s+file created")),
    ("progressive_start", re.compile(r"^Start of Multiple Alignment")),
    ("progressive_done", re.compile(r"^Alignment Score")),
]


def read_marks(master, start, log):
    """Reads a terminal until the program ends, copying it to `log`; returns
    the moments (seconds after `start`) at which the stage lines appeared."""
    marks = {}
    pending = b""
    while True:
        try:
            data = os.read(master, 1 << 16)
        except OSError:  # the program has ended and closed the terminal
            break
        if not data:
            break
        now = time.perf_counter() - start
        log.write(data)
        pending += data
        lines = pending.split(b"\n")
        pending = lines.pop()
        for raw in lines:
            line = raw.decode("ascii", errors="replace").strip("\r")
            for key, pattern in STAGE_PATTERNS:
                if pattern.search(line):
                    if key == "pair":
                        marks["last_pair"] = now
                    else:
                        marks.setdefault(key, now)
    return marks


def stages_from(marks, wall):
    def span(a, b):
        return marks[b] - marks[a] if a in marks and b in marks else None

    stages = {"pairwise": span("pairwise_start", "last_pair"),
              "guide_tree": span("last_pair", "tree_done"),
              "progressive": span("progressive_start", "progressive_done"),
              "total": wall}
    parts = [stages[k] for k in ("pairwise", "guide_tree", "progressive")]
    stages["other"] = wall - sum(parts) if None not in parts else None
    return stages


def run_once(argv, folder, stdout_name, env, timeout, watch=False):
    """One timed run in `folder`; returns a dict with wall_s, rss_kb, cpu_s,
    ok, note.  With `watch` the program writes to a terminal (so each of its
    lines appears as soon as it is written) and the times of its stages are
    added as "stages"."""
    time_file = os.path.join(folder, "time.txt")
    log = open(os.path.join(folder, "log.txt"), "wb")
    out = open(os.path.join(folder, stdout_name), "wb") if stdout_name else log
    master = slave = None
    if watch:
        master, slave = pty.openpty()
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file] + argv, cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=slave if watch else out,
                               stderr=slave if watch else log, env=env, start_new_session=True)
    # A blocking wait, so the wall time is not rounded to a polling step; a
    # timer ends the run's process group when it takes too long.
    expired = threading.Event()

    def expire():
        expired.set()
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(timeout, expire)
    timer.start()
    marks = None
    if watch:
        os.close(slave)
        marks = read_marks(master, start, log)
        os.close(master)
    process.wait()
    wall = time.perf_counter() - start
    timer.cancel()
    note = f"timeout after {timeout:.0f} s" if expired.is_set() else ""
    log.close()
    if out is not log:
        out.close()
    report = parse_time_report(time_file)
    if not note and (process.returncode != 0 or report["status"] not in (0, None)):
        note = f"exit status {report['status'] if report['status'] is not None else process.returncode}"
    result = {"wall_s": wall, "rss_kb": report["rss_kb"], "cpu_s": report["cpu_s"],
              "ok": not note, "note": note}
    if watch:
        result["stages"] = stages_from(marks, wall)
    return result


def stage_set(sets, chosen_sets):
    """The largest protein set: veralin's stages are timed there."""
    return max((n for n in chosen_sets if sets[n]["kind"] == "protein"),
               key=lambda n: (sets[n]["nseqs"], n.endswith("far")), default=None)


def run_benchmark(args, sets, aligners, chosen_sets, log):
    """Round robin over repetitions; returns {(set, aligner): record}."""
    env = dict(os.environ, VERALIN_THREADS=str(args.threads))
    watched = stage_set(sets, chosen_sets) if args.stages else None
    records = {}
    plan = []
    for name in chosen_sets:
        info = sets[name]
        for aligner in aligners:
            record = {"set": name, "aligner": aligner.name, "runs": [], "skipped": ""}
            limit = args.max_seqs.get(aligner.name)
            if info["kind"] not in aligner.kinds:
                record["skipped"] = "no codon rule file" if aligner.name.startswith("veralin") \
                    else "not for this kind of set"
            elif limit is not None and info["nseqs"] > limit:
                record["skipped"] = f"over {limit} sequences"
            else:
                plan.append((name, aligner))
            records[(name, aligner.name)] = record
    for repetition in range(args.runs):
        for name, aligner in plan:
            record = records[(name, aligner.name)]
            runs = record["runs"]
            if repetition > 0 and (not runs[0]["ok"] or runs[0]["wall_s"] > args.repeat_limit):
                continue
            info = sets[name]
            folder = os.path.join(args.work, "runs", name, aligner.name)
            if repetition == 0:
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                shutil.copy(info["fasta"], folder)
            argv, stdout_name, output = aligner.command(info, folder, str(args.threads))
            output_path = os.path.join(folder, output)
            if os.path.exists(output_path):
                os.remove(output_path)
            watch = repetition == 0 and name == watched and aligner.name in STAGE_ALIGNERS
            result = run_once(argv, folder, stdout_name, env, args.timeout, watch)
            if result["ok"] and not os.path.exists(output_path):
                result.update(ok=False, note=f"no output {output}")
            runs.append(result)
            record["argv"] = argv
            record["output"] = output_path
            shown = f"{result['wall_s']:8.2f} s {(result['rss_kb'] or 0) / 1024:8.1f} MB"
            log(f"{name:12} {aligner.name:18} run {repetition + 1}/{args.runs} "
                + (shown if result["ok"] else "FAILED: " + result["note"]))
    return records


STAGE_ALIGNERS = ("veralin", "veralin-quick")


def score_outputs(sets, records, log):
    for (name, _), record in records.items():
        runs = record["runs"]
        if not runs or not runs[-1]["ok"]:
            continue
        try:
            rows = score.read_alignment(record["output"])
            fasta = os.path.join(os.path.dirname(record["output"]), "aligned.fa")
            score.write_fasta(rows, fasta)
            result = score.score(score.read_alignment(sets[name]["true"]), rows)
            record["sp"], record["tc"] = result["sp"], result["tc"]
        except score.AlignmentError as err:
            record["score_error"] = str(err)
            log(f"{name:12} {record['aligner']:18} cannot be scored: {err}")


# ---------------------------------------------------------------- tables

def median_wall(record):
    runs = [r for r in record["runs"] if r["ok"]]
    return statistics.median(r["wall_s"] for r in runs) if runs and record["runs"][0]["ok"] else None


def median_rss(record):
    runs = [r for r in record["runs"] if r["ok"] and r["rss_kb"] is not None]
    return statistics.median(r["rss_kb"] for r in runs) / 1024 if runs else None


def cell_state(record):
    if record["skipped"]:
        return "—"
    if not record["runs"]:
        return "—"
    if not record["runs"][0]["ok"]:
        return "fail"
    return None


def format_seconds(value):
    if value is None:
        return "n/a"
    return f"{value:.3f}" if value < 1 else f"{value:.2f}" if value < 100 else f"{value:.0f}"


def table(headers, rows):
    lines = ["| " + " | ".join(headers) + " |", "|" + "|".join("---" for _ in headers) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def make_report(args, sets, chosen_sets, aligners, records, codon_matrix, elapsed):
    out = []
    cores = os.cpu_count()
    usable = len(os.sched_getaffinity(0))
    out.append(f"Machine: {platform.machine()}, {cores} cores"
               + (f" ({usable} usable by this run)" if usable != cores else "")
               + f"; every aligner ran with {args.threads} thread(s); "
               + f"runs per measurement: {args.runs} (once when the first run took over "
               + f"{args.repeat_limit:.0f} s); whole benchmark {elapsed / 60:.1f} min."
               + (f"  veralin: {args.build}." if args.build else ""))
    names = [a.name for a in aligners]
    labels = {a.name: a.label for a in aligners}
    set_label = {n: f"{n} ({sets[n]['nseqs']})" for n in chosen_sets}

    def cells(value_of):
        rows = []
        for n in chosen_sets:
            row = [set_label[n]]
            for a in names:
                record = records[(n, a)]
                state = cell_state(record)
                row.append(state if state else value_of(record))
            rows.append(row)
        return rows

    header = ["set (sequences)"] + [labels[a] for a in names]
    out.append("\n### Wall time, seconds (median)\n")
    out.append(table(header, cells(lambda r: format_seconds(median_wall(r))
                                   + ("" if len(r["runs"]) >= args.runs else "¹"))))
    out.append("\n### Peak resident memory, MB (median)\n")
    out.append(table(header, cells(lambda r: "n/a" if median_rss(r) is None
                                   else f"{median_rss(r):.1f}")))
    out.append("\n### Accuracy against the true alignment: SP / TC\n")
    out.append(table(header, cells(lambda r: f"{r['sp']:.3f} / {r['tc']:.3f}" if "sp" in r
                                   else "n/a")))

    peers = [a for a in ("mafft", "muscle", "kalign") if a in names]
    mine = [a for a in ("veralin", "veralin-quick") if a in names]
    if peers and mine:
        out.append("\n### veralin ÷ peer, same run: wall time ×, peak memory ×\n")
        rows = []
        for n in chosen_sets:
            for m in mine:
                row = [set_label[n], labels[m]]
                mrec = records[(n, m)]
                for p in peers:
                    prec = records[(n, p)]
                    state = cell_state(mrec) or cell_state(prec)
                    if state:
                        row.append(state)
                        continue
                    tm, tp = median_wall(mrec), median_wall(prec)
                    rm, rp = median_rss(mrec), median_rss(prec)
                    time_ratio = f"{tm / tp:.2f}" if tm and tp else "n/a"
                    mem_ratio = f"{rm / rp:.2f}" if rm and rp else "n/a"
                    row.append(f"{time_ratio} / {mem_ratio}")
                rows.append(row)
        out.append(table(["set", "veralin"] + [labels[p] for p in peers], rows))

    watched = stage_set(sets, chosen_sets)
    staged = [(a, records[(watched, a)]["runs"][0]) for a in STAGE_ALIGNERS
              if watched and (watched, a) in records and records[(watched, a)]["runs"]
              and "stages" in records[(watched, a)]["runs"][0]
              and records[(watched, a)]["runs"][0]["ok"]]
    if staged:
        out.append(f"\n### veralin stages on {watched} ({sets[watched]['nseqs']} sequences), "
                   "seconds of its first run\n")
        rows = []
        for a, run in staged:
            stages = run["stages"]
            rows.append([labels[a]]
                        + [format_seconds(stages[k]) for k in ("pairwise", "guide_tree",
                                                               "progressive", "other", "total")])
        out.append(table(["run", "pairwise", "guide tree", "progressive", "rest", "total"], rows))

    limited = {r["aligner"] for r in records.values() if r["skipped"].startswith("over")}
    limits = "; ".join(f"{labels[a]} up to {n} sequences" for a, n in args.max_seqs.items()
                       if a in limited)
    notes = ["", "Notes:",
             "- `—`: not run" + (f" (to keep the run short: {limits}; `--all` runs them)"
                                 if limits else "")
             + "; `fail`: the aligner stopped with an error or timed out; "
             "`¹`: fewer runs than asked, because the first run was slow.",
             "- B62 protein: `/matrix=blosum62 /pwmatrix=blosum62 " + " ".join(PROTEIN_GAPS)
             + "`, protein sets only.",
             "- B62: `/matrix=blosum62 /pwmatrix=blosum62`; on codon sets the bundled codon "
             f"rule file `{codon_matrix}` instead, with `/alphabet=3`." if codon_matrix else
             "- B62: `/matrix=blosum62 /pwmatrix=blosum62` (no codon rule file is bundled, "
             "so not run on codon sets).",
             "- Data checksums (sha256 of the unaligned input, first 12 digits): "
             + ", ".join(f"{n} {sets[n]['sha']}" for n in chosen_sets) + "."]
    failures = [(k, r) for k, r in records.items() if r["runs"] and not r["runs"][0]["ok"]]
    for (n, a), r in failures:
        log_file = os.path.join(args.work, "runs", n, a, "log.txt")
        if log_file.startswith(ROOT + os.sep):
            log_file = os.path.relpath(log_file, ROOT)
        notes.append(f"- {a} on {n}: {r['runs'][0]['note']} (see {log_file}).")
    for (n, a), r in records.items():
        if "score_error" in r:
            notes.append(f"- {a} on {n}: output not scored: {r['score_error']}")
    out.append("\n".join(notes))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- main

def main():
    usable = len(os.sched_getaffinity(0))
    parser = argparse.ArgumentParser(prog="bench/run.sh", description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="small sets only, MUSCLE up to 10 sequences (about a minute)")
    parser.add_argument("--runs", type=int, default=3, help="timed runs per measurement (3)")
    parser.add_argument("--threads", type=int, default=usable,
                        help=f"threads given to every aligner (the usable cores, {usable})")
    parser.add_argument("--sets", help="comma-separated set names (default: all; see --list)")
    parser.add_argument("--aligners", help="comma-separated aligner names (default: all)")
    parser.add_argument("--repeat-limit", type=float, default=None,
                        help="a first run slower than this many seconds is not repeated "
                             "(60; 10 with --quick)")
    parser.add_argument("--muscle-max-seqs", type=int, default=None,
                        help="largest set MUSCLE runs on (50; 10 with --quick)")
    parser.add_argument("--b62-full-max-seqs", type=int, default=None,
                        help="largest set veralin B62 with full pairwise alignments runs on "
                             "(no limit)")
    parser.add_argument("--all", action="store_true",
                        help="run every aligner on every set (no size limits; hours on 2 cores)")
    parser.add_argument("--timeout", type=float, default=1200, help="seconds per run (1200)")
    parser.add_argument("--no-stages", dest="stages", action="store_false",
                        help="do not time veralin's stages")
    parser.add_argument("--codon-matrix", help="rule file for the codon sets "
                                               "(default: the bundled one named *codon*)")
    parser.add_argument("--veralin", default=os.path.join(ROOT, "build", "release", "veralin"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench"),
                        help="folder for data, runs and results (build/bench)")
    parser.add_argument("--list", action="store_true", help="list the sets and aligners")
    args = parser.parse_args()
    if args.repeat_limit is None:
        args.repeat_limit = 10 if args.quick else 60
    if args.muscle_max_seqs is None:
        args.muscle_max_seqs = 10 if args.quick else 50
    args.max_seqs = {} if args.all else {"muscle": args.muscle_max_seqs}
    if args.b62_full_max_seqs is not None and not args.all:
        args.max_seqs["veralin-b62"] = args.b62_full_max_seqs
        args.max_seqs["veralin-b62-protein"] = args.b62_full_max_seqs
    if args.runs < 1 or args.threads < 1:
        parser.error("--runs and --threads must be at least 1")
    args.work = os.path.abspath(args.work)
    args.veralin = os.path.abspath(args.veralin)

    began = time.perf_counter()

    def log(text):
        print(f"[{time.perf_counter() - began:7.1f}s] {text}", flush=True)

    os.makedirs(args.work, exist_ok=True)
    sets = generate_data(args.work)
    aligners, codon_matrix = make_aligners(args)
    if args.list:
        for n, info in sets.items():
            print(f"set {n}: {info['nseqs']} {info['kind']} sequences")
        for a in aligners:
            print(f"aligner {a.name}: {a.label}")
        return 0
    chosen_sets = args.sets.split(",") if args.sets else (QUICK_SETS if args.quick else DEFAULT_SETS)
    unknown = [n for n in chosen_sets if n not in sets]
    if unknown:
        parser.error(f"unknown set(s): {', '.join(unknown)}")
    if args.aligners:
        wanted = args.aligners.split(",")
        unknown = [w for w in wanted if w not in [a.name for a in aligners]]
        if unknown:
            parser.error(f"unknown aligner(s): {', '.join(unknown)}")
        aligners = [a for a in aligners if a.name in wanted]
    args.build = ""
    if any(a.name.startswith("veralin") for a in aligners):
        if not os.access(args.veralin, os.X_OK):
            parser.error(f"no veralin binary at {args.veralin}")
        args.veralin, args.build = snapshot_binary(args.veralin, args.work)

    log(f"{len(chosen_sets)} sets, {len(aligners)} aligners, {args.runs} runs, "
        f"{args.threads} threads; work folder {args.work}")
    records = run_benchmark(args, sets, aligners, chosen_sets, log)
    score_outputs(sets, records, log)

    elapsed = time.perf_counter() - began
    report = make_report(args, sets, chosen_sets, aligners, records, codon_matrix, elapsed)
    with open(os.path.join(args.work, "results.md"), "w", encoding="utf-8") as handle:
        handle.write(report)
    with open(os.path.join(args.work, "results.json"), "w", encoding="utf-8") as handle:
        json.dump({"veralin": args.build, "threads": args.threads, "cores": os.cpu_count(), "runs": args.runs,
                   "sets": {n: sets[n] for n in chosen_sets},
                   "records": [r for r in records.values()],
                   "elapsed_s": elapsed}, handle, indent=1, default=str)
    print()
    print(report)
    log(f"results in {os.path.join(args.work, 'results.md')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
