#!/usr/bin/python3
"""Tests of the benchmark's alignment scorer on small hand-made alignments."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

# Reference columns (residues named by sequence and ungapped position):
#   c0 {A1 B1 C1}  c1 {A2 C2}  c2 {B2 C3}  c3 {A3 B3 C4}  c4 {A4 B4}
# 3 + 1 + 1 + 3 + 1 = 9 aligned pairs in 5 columns of two or more residues.
REFERENCE = [("A", "AC-GT"), ("B", "A-CGT"), ("C", "ACCG-")]

# Test columns: t0 {A1 B1 C1}  t1 {A2 B2 C2}  t2 {A3 C3}  t3 {B3 C4}  t4 {A4 B4}
# Shared pairs: c0 3, c1 1 (A2-C2), c2 0, c3 1 (B3-C4), c4 1 = 6 of 9.
# Whole columns: c0 (t0) and c4 (t4); c1 is inside t1 but t1 also holds B2.
TEST = [("C", "accg-"), ("A", "ACG-T"), ("B", "AC-GT")]


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w", encoding="ascii") as handle:
        handle.write(text)
    return path


class ScoreTest(unittest.TestCase):
    def test_hand_made_case(self):
        result = score.score(REFERENCE, TEST)
        self.assertEqual(result["reference_pairs"], 9)
        self.assertEqual(result["shared_pairs"], 6)
        self.assertEqual(result["reference_columns"], 5)
        self.assertEqual(result["whole_columns"], 2)
        self.assertAlmostEqual(result["sp"], 6 / 9)
        self.assertAlmostEqual(result["tc"], 2 / 5)

    def test_perfect_and_extreme_alignments(self):
        cases = [
            # (test alignment, SP, TC)
            (REFERENCE, 1.0, 1.0),
            # Extra all-gap columns change nothing.
            ([("A", "-AC--GT"), ("B", "-A-C-GT"), ("C", "-ACC-G-")], 1.0, 1.0),
            # Every residue in a column of its own: nothing aligned.
            ([("A", "ACGT" + "-" * 8), ("B", "----ACGT----"), ("C", "--------ACCG")], 0.0, 0.0),
        ]
        for test, sp, tc in cases:
            with self.subTest(test=test):
                result = score.score(REFERENCE, test)
                self.assertAlmostEqual(result["sp"], sp)
                self.assertAlmostEqual(result["tc"], tc)

    def test_columns_with_one_residue_do_not_count(self):
        reference = [("x", "AB-"), ("y", "A-C")]
        result = score.score(reference, [("x", "AB"), ("y", "AC")])
        self.assertEqual(result["reference_columns"], 1)
        self.assertEqual(result["whole_columns"], 1)
        self.assertAlmostEqual(result["sp"], 1.0)

    def test_mismatched_inputs_are_errors(self):
        cases = [
            ([("A", "AC-GT"), ("B", "A-CGT")], "missing from the test: C"),
            (TEST + [("D", "ACGT-")], "not in the reference: D"),
            ([("A", "AC-GA"), ("B", "A-CGT"), ("C", "ACCG-")], "A: the residues differ"),
            ([("A", "AC-G-"), ("B", "A-CGT"), ("C", "ACCG-")], "A: the residues differ"),
        ]
        for test, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(score.AlignmentError) as caught:
                    score.score(REFERENCE, test)
                self.assertIn(message, str(caught.exception))


class ReadTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_formats(self):
        # Residue words of three characters, two blocks, sequence numbers, a
        # gap penalty mask line and consensus lines; a row whose block holds
        # only gaps has no number.
        veralin = ("VERALIN (1.1) multiple sequence alignment\n\n\n"
                   "!GM_mask       --xx\n"
                   "alpha          AtgCcc--- 2\n"
                   "beta           Atg---Ggg 2\n"
                   "                #  .  .  \n"
                   "\n"
                   "alpha          Ttt 3\n"
                   "beta           ---\n"
                   "                .  \n")
        pir = (">P1;alpha\nfirst title\nATGCCC---\nTTT\n*\n"
               ">P1;beta\n\nATG---GGG---\n*\n")
        fasta = ">alpha some title\nATGCCC---\nTTT\n\n>beta\nATG---GGG---\n"
        expected = [("alpha", "AtgCcc---Ttt"), ("beta", "Atg---Ggg---")]
        for name, text in [("veralin", veralin), ("pir", pir), ("fasta", fasta)]:
            with self.subTest(format=name):
                rows = score.read_alignment(write(self.dir.name, name, text))
                self.assertEqual([n for n, _ in rows], ["alpha", "beta"])
                self.assertEqual([t.upper() for _, t in rows], [t.upper() for _, t in expected])

    def test_unreadable_files(self):
        cases = [
            ("empty", "", "not an aligned FASTA"),
            ("ragged", ">a\nAC-\n>b\nAC\n", "b has 2 columns where a has 3"),
            ("twice", ">a\nAC\n>a\nAC\n", "the name a is used twice"),
            ("headless", "ACGT\n>a\nAC\n", "not an aligned FASTA"),
            ("badline", "VERALIN (1.1) multiple sequence alignment\n\nonlyname\n",
             "cannot read the line"),
        ]
        for name, text, message in cases:
            with self.subTest(case=name):
                with self.assertRaises(score.AlignmentError) as caught:
                    score.read_alignment(write(self.dir.name, name, text))
                self.assertIn(message, str(caught.exception))
        with self.assertRaises(score.AlignmentError):
            score.read_alignment(os.path.join(self.dir.name, "absent"))

    def run_main(self, args):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = score.main(args)
        return status, out.getvalue(), err.getvalue()

    def test_command_line(self):
        ref = write(self.dir.name, "ref.fa", "".join(f">{n}\n{t}\n" for n, t in REFERENCE))
        test = write(self.dir.name, "test.fa", "".join(f">{n}\n{t}\n" for n, t in TEST))
        self.assertEqual(self.run_main([ref, test]), (0, "SP 0.6667 TC 0.4000\n", ""))

        status, out, _ = self.run_main(["--json", ref, test])
        self.assertEqual(status, 0)
        self.assertIn('"shared_pairs": 6', out)

        converted = os.path.join(self.dir.name, "out.fa")
        self.assertEqual(self.run_main(["--to-fasta", test, converted])[0], 0)
        self.assertEqual(score.read_alignment(converted), TEST)

        bad = write(self.dir.name, "bad.fa", ">A\nAC-GT\n>B\nA-CGT\n")
        status, out, err = self.run_main([ref, bad])
        self.assertEqual((status, out), (1, ""))
        self.assertIn("missing from the test: C", err)


if __name__ == "__main__":
    unittest.main()
