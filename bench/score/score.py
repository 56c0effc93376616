#!/usr/bin/python3
"""Accuracy of a multiple alignment against a reference (true) alignment.

Usage:
  score.py REFERENCE TEST            prints "SP <sum-of-pairs> TC <total-column>"
  score.py --json REFERENCE TEST     the same figures and counts as one JSON object
  score.py --to-fasta IN OUT         rewrites an alignment file as aligned FASTA

Both files may be aligned FASTA, VERALIN format (the program's interleaved
output with a consensus line) or NBRF/PIR.  Residues are compared without
regard to case, so residue words written as "Atg" match "ATG"; '-' and '.'
are gaps.  Sequences are matched by name; both files must hold the same
names and, with gaps removed, the same residues.

Scores (both between 0 and 1):
  SP  the fraction of the residue pairs aligned in the reference (two residues
      of different sequences in one column) that the test aligns too;
  TC  the fraction of reference columns with at least two residues that the
      test reproduces whole: one test column holding exactly those residues.
A residue is identified by its sequence and its position in the ungapped
sequence, so the figures are the same whatever the order of the rows.
"""

import json
import sys

GAPS = frozenset("-.")


class AlignmentError(Exception):
    """A file that cannot be read as an alignment, or two that do not match."""


def _parse_fasta(lines, path):
    rows = []
    for line in lines:
        line = line.strip()
        if not line:
            continue
        if line.startswith(">"):
            name = line[1:].split()[0] if line[1:].split() else ""
            rows.append([name, []])
        elif not rows:
            raise AlignmentError(f"{path}: residues before the first '>' line")
        else:
            rows[-1][1].append("".join(line.split()))
    return [(name, "".join(parts)) for name, parts in rows]


def _parse_pir(lines, path):
    rows = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\n")
        if line.startswith(">") and len(line) > 4 and line[3] == ";":
            name = line[4:].split()[0] if line[4:].split() else ""
            i += 2  # the title line follows the name line
            parts = []
            while i < len(lines) and not lines[i].startswith(">"):
                text = "".join(lines[i].split())
                i += 1
                if text.endswith("*"):
                    parts.append(text[:-1])
                    break
                parts.append(text)
            rows.append((name, "".join(parts)))
        else:
            i += 1
    if not rows:
        raise AlignmentError(f"{path}: no NBRF/PIR entries")
    return rows


def _parse_veralin(lines, path):
    # Blocks of "name residues [count]" lines; consensus lines start with a
    # blank and gap penalty mask lines with "!"; both are skipped.
    order = []
    parts = {}
    for line in lines[1:]:
        if not line.strip() or line[0].isspace() or line.startswith("!"):
            continue
        fields = line.split()
        if len(fields) < 2:
            raise AlignmentError(f"{path}: cannot read the line {line.rstrip()!r}")
        name, residues = fields[0], fields[1]
        if len(fields) > 2 and not (len(fields) == 3 and fields[2].isdigit()):
            raise AlignmentError(f"{path}: cannot read the line {line.rstrip()!r}")
        if name not in parts:
            order.append(name)
            parts[name] = []
        parts[name].append(residues)
    return [(name, "".join(parts[name])) for name in order]


def read_alignment(path):
    """Rows (name, aligned text) of an alignment file, in file order."""
    try:
        with open(path, encoding="ascii", errors="replace") as handle:
            lines = handle.readlines()
    except OSError as err:
        raise AlignmentError(f"cannot read {path}: {err.strerror}") from err
    first = next((line for line in lines if line.strip()), "")
    if first.startswith("VERALIN"):
        rows = _parse_veralin(lines, path)
    elif first.startswith(">") and len(first) > 4 and first[3] == ";":
        rows = _parse_pir(lines, path)
    elif first.startswith(">"):
        rows = _parse_fasta(lines, path)
    else:
        raise AlignmentError(f"{path}: not an aligned FASTA, VERALIN or NBRF/PIR file")
    if not rows:
        raise AlignmentError(f"{path}: no sequences")
    names = set()
    width = len(rows[0][1])
    for name, text in rows:
        if not name:
            raise AlignmentError(f"{path}: a sequence without a name")
        if name in names:
            raise AlignmentError(f"{path}: the name {name} is used twice")
        names.add(name)
        if len(text) != width:
            raise AlignmentError(
                f"{path}: {name} has {len(text)} columns where {rows[0][0]} has {width}")
    return rows


def write_fasta(rows, path, width=60):
    with open(path, "w", encoding="ascii") as handle:
        for name, text in rows:
            handle.write(f">{name}\n")
            for start in range(0, len(text), width):
                handle.write(text[start:start + width] + "\n")


def _columns_of_residues(text):
    """Column index of each residue of an aligned row, and the ungapped residues."""
    columns = []
    residues = []
    for column, char in enumerate(text):
        if char not in GAPS:
            columns.append(column)
            residues.append(char)
    return columns, "".join(residues).upper()


def score(reference, test):
    """SP and TC of `test` against `reference` (lists of (name, aligned text))."""
    test_rows = dict(test)
    ref_names = [name for name, _ in reference]
    missing = [name for name in ref_names if name not in test_rows]
    extra = sorted(set(test_rows) - set(ref_names))
    if missing or extra:
        raise AlignmentError(
            "the alignments hold different sequences"
            + (f"; missing from the test: {' '.join(missing[:5])}" if missing else "")
            + (f"; not in the reference: {' '.join(extra[:5])}" if extra else ""))

    ref_count = {}      # reference column -> residues in it
    test_count = {}     # test column -> residues in it
    both = {}           # (reference column, test column) -> residues in both
    for name, ref_text in reference:
        ref_cols, ref_residues = _columns_of_residues(ref_text)
        test_cols, test_residues = _columns_of_residues(test_rows[name])
        if ref_residues != test_residues:
            at = next((k for k, (a, b) in enumerate(zip(ref_residues, test_residues)) if a != b),
                      min(len(ref_residues), len(test_residues)))
            raise AlignmentError(
                f"{name}: the residues differ from the reference at residue {at + 1} "
                f"({len(ref_residues)} residues in the reference, {len(test_residues)} in the test)")
        for r, t in zip(ref_cols, test_cols):
            ref_count[r] = ref_count.get(r, 0) + 1
            test_count[t] = test_count.get(t, 0) + 1
            key = (r, t)
            both[key] = both.get(key, 0) + 1

    ref_pairs = sum(n * (n - 1) // 2 for n in ref_count.values())
    shared_pairs = sum(n * (n - 1) // 2 for n in both.values())
    ref_columns = sum(1 for n in ref_count.values() if n >= 2)
    whole_columns = sum(1 for (r, t), n in both.items()
                        if n >= 2 and n == ref_count[r] and n == test_count[t])
    return {
        "sp": shared_pairs / ref_pairs if ref_pairs else 1.0,
        "tc": whole_columns / ref_columns if ref_columns else 1.0,
        "reference_pairs": ref_pairs,
        "shared_pairs": shared_pairs,
        "reference_columns": ref_columns,
        "whole_columns": whole_columns,
    }


def main(argv):
    try:
        if len(argv) == 3 and argv[0] == "--to-fasta":
            write_fasta(read_alignment(argv[1]), argv[2])
            return 0
        as_json = bool(argv) and argv[0] == "--json"
        files = argv[1:] if as_json else argv
        if len(files) != 2:
            sys.stderr.write(__doc__)
            return 2
        result = score(read_alignment(files[0]), read_alignment(files[1]))
    except AlignmentError as err:
        sys.stderr.write(f"score.py: {err}\n")
        return 1
    if as_json:
        print(json.dumps(result, sort_keys=True))
    else:
        print(f"SP {result['sp']:.4f} TC {result['tc']:.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
