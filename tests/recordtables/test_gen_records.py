#!/usr/bin/env python3
"""The record-class generator accepts the project's tables and rejects broken
copies of them with a message that names the file, the line and the fault.

    test_gen_records.py GENERATOR TABLE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None
TABLES = None


def edit(name, fn):
    """A mutation of one table file: fn maps the list of lines to a new list."""
    return (name, fn)


def replace_line(startswith, new):
    def fn(lines):
        out, hit = [], False
        for l in lines:
            if not hit and l.startswith(startswith):
                hit = True
                if new is not None:
                    out.append(new)
                continue
            out.append(l)
        assert hit, startswith
        return out
    return fn


def swap_lines(a, b):
    def fn(lines):
        i, j = lines.index(a), lines.index(b)
        lines[i], lines[j] = lines[j], lines[i]
        return lines
    return fn


def append(line):
    return lambda lines: lines + [line]


# name, mutation, text expected in the report
BROKEN = [
    ("field name missing", edit("fieldnames.txt", replace_line("ZIP", None)),
     "2395 field names, expected 2396"),
    ("field names out of order", edit("fieldnames.txt", swap_lines("C_WORK_STEP", "CID")),
     "field name \"C_WORK_STEP\" is out of order"),
    ("underscore sorts first", edit("fieldnames.txt", swap_lines("F_INTERVAL_7", "F_INTERVAL_UNIT_0")),
     "is out of order"),
    ("duplicate field name", edit("fieldnames.txt", replace_line("ZIP", "URL")),
     "field name \"URL\" occurs twice"),
    ("lower-case field name", edit("fieldnames.txt", replace_line("ZIP", "Zip")),
     "holds a character other than"),
    ("accessor field unknown",
     edit("accessors.tsv", replace_line("AwCCustomer\tGetCustId",
                                        "AwCCustomer\tGetCustIdent\tfield\tCUST_IDENT\tint64\tget\t-\t-")),
     "names field \"CUST_IDENT\", which is not in fieldnames.txt"),
    ("accessor name off the rule",
     edit("accessors.tsv", replace_line("AwCCustomer\tGetCustId",
                                        "AwCCustomer\tGetCustomerId\tfield\tCUST_ID\tint64\tget\t-\t-")),
     "accessor name GetCustomerId does not follow the naming rule for \"CUST_ID\": expected GetCustId"),
    ("prefix F_ kept in the name",
     edit("accessors.tsv", replace_line("AwCCustomer\tSetMobilePhone",
                                        "AwCCustomer\tSetFMobilePhone\tfield\tF_MOBILE_PHONE\twstring\tset\t-\t-")),
     "expected SetMobilePhone"),
    ("family longer than its fields",
     edit("accessors.tsv", replace_line("AwCDevType\tGetInterval\t",
                                        "AwCDevType\tGetInterval\tindexed\tF_INTERVAL_0\tint32\tget\t9\t-")),
     "field \"F_INTERVAL_8\" of the family of \"F_INTERVAL_0\" (9 fields) is not in fieldnames.txt"),
    ("accessor row lost", edit("accessors.tsv", replace_line("AwCTestRslt\tSetDscr", None)),
     "203 accessors, expected 204"),
    ("class row lost", edit("classes.tsv", replace_line("552\t", None)),
     "531 classes, expected 532"),
    ("list marked as record",
     edit("classes.tsv", replace_line("26\tAwCTestReportSet",
                                      "26\tAwCTestReportSet\trecord\tAW::CRoRecord\tdevice")),
     "146 list classes, expected 147"),
    ("class number past the table",
     edit("classes.tsv", replace_line("567\t", "568\tAwCRplConflictLog\trecord\tAW::CRoRecord\tcustomer")),
     "class number \"568\" is not one of 0 to 567"),
    ("base chain broken", edit("bases.tsv", replace_line("AwAEI_Circuit\t", "AwAEI_Circuit\tAwAEI_Objekt\tinstallation")),
     "base chain of \"AwAEI_Circuit\" reaches \"AwAEI_Objekt\""),
    ("base chain circular",
     edit("bases.tsv", replace_line("AwAScript\t", "AwAScript\tAwAFuncScript\tdevice")),
     "runs in a circle"),
    ("reference to a list as a record",
     edit("accessors.tsv", replace_line("AwCDevice\tGetDueDates",
                                        "AwCDevice\tGetDueDates\trecord\t15\t-\tget\t-\tAwCDeviceDueDates")),
     "of kind record leads to the list class \"AwCDeviceDueDates\""),
    ("getter for a type without one", edit("accessors.tsv", append("AwCTestRslt\tGetRsltValue\tfield\tRSLT_VALUE\tdouble\tget\t-\t-")),
     "value type double has no getter"),
    ("wrong column count", edit("bases.tsv", append("AwAExtra\tAW::CRoRecord")),
     "bases.tsv:39: 2 columns, expected 3"),
]


class GeneratorChecks(unittest.TestCase):
    def setUp(self):
        self.dirs = []

    def tearDown(self):
        for d in self.dirs:
            shutil.rmtree(d)

    def copy_tables(self):
        d = tempfile.mkdtemp()
        self.dirs.append(d)
        for f in os.listdir(TABLES):
            shutil.copy(os.path.join(TABLES, f), d)
        return d

    def check(self, tables):
        return subprocess.run([sys.executable, GENERATOR, "--check", tables],
                              capture_output=True, text=True)

    def test_project_tables_pass(self):
        r = self.check(self.copy_tables())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")

    def test_broken_tables_fail_with_a_clear_message(self):
        for name, (file, mutate), expected in BROKEN:
            with self.subTest(name):
                tables = self.copy_tables()
                path = os.path.join(tables, file)
                with open(path) as f:
                    lines = f.read().rstrip("\n").split("\n")
                with open(path, "w") as f:
                    f.write("\n".join(mutate(lines)) + "\n")
                r = self.check(tables)
                self.assertEqual(r.returncode, 1, f"{name}: accepted")
                self.assertIn(f"record tables in {tables} are broken", r.stderr)
                self.assertIn(expected, r.stderr)

    def test_broken_table_writes_nothing(self):
        tables = self.copy_tables()
        out = os.path.join(tables, "out")
        with open(os.path.join(tables, "fieldnames.txt"), "a") as f:
            f.write("AAA_LATE\n")
        r = subprocess.run([sys.executable, GENERATOR, tables, out], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("fieldnames.txt:2397: field name \"AAA_LATE\" is out of order", r.stderr)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    GENERATOR, TABLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
