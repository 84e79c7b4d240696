#!/usr/bin/env python3
"""Imports a tester file with vard-host into a fresh host database and compares
the test reports, their items and their results, field by field, with a
golden file.

  check_import_golden.py --host VARD-HOST --file FILE --answers FILE
                         --golden GOLDEN [--work DIR] [--update]

Every column of TEST_REPORT, TEST_REPORT_ITEM and TEST_RSLT is listed, in the
table's order. What differs from run to run or only numbers rows is left out
or masked: the row ids themselves (items stand under their report and results
under their item instead), the device id (shown as the device's number) and
any other id (shown as "<id>"). Date-times are shown as calendar time.
--update writes the golden file from this run instead of comparing."""
import argparse
import datetime
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

DATE_COLUMN = re.compile(r"DATE|TIMESTAMP|CALIBRATION")
# Row ids and the links that the nesting shows.
LEFT_OUT = {"TEST_REPORT": {"REPORT_ID"}, "TEST_REPORT_ITEM": {"K_ID", "REPORT_ID"},
            "TEST_RSLT": {"K_ID", "K_TEST_REPORT_ITEM_ID"}}


def date_text(days):
    moment = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days)
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + f"{moment.microsecond // 1000:03d}"


def value_text(column, value, devices):
    if value is None:
        return "null"
    if column == "DEV_ID":
        return "device " + devices.get(value, f"? (id {value})")
    if column.endswith("_ID"):
        return "<id>"
    if isinstance(value, bytes):
        return "memo " + json.dumps(value.decode("cp1252"), ensure_ascii=False)
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    if isinstance(value, float) and DATE_COLUMN.search(column):
        return date_text(value)
    return repr(value)


def rows(db, table):
    cursor = db.execute(f'SELECT * FROM "{table}" ORDER BY rowid')
    names = [d[0] for d in cursor.description]
    return names, [dict(zip(names, r)) for r in cursor.fetchall()]


def summary(path):
    """The reports, items and results of the database, as lines of text."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    devices = {r[0]: r[1] for r in db.execute("SELECT DEV_ID, DEV_NO FROM DEVICE")}
    report_cols, reports = rows(db, "TEST_REPORT")
    item_cols, items = rows(db, "TEST_REPORT_ITEM")
    result_cols, results = rows(db, "TEST_RSLT")
    out = []

    def fields(table, names, row, indent):
        for name in names:
            if name not in LEFT_OUT[table]:
                out.append(f"{indent}{name} = {value_text(name, row[name], devices)}")

    placed_items, placed_results = set(), set()
    for r, report in enumerate(reports, 1):
        out.append(f"report {r}")
        fields("TEST_REPORT", report_cols, report, "  ")
        mine = [i for i in items if i["REPORT_ID"] == report["REPORT_ID"]]
        for i, item in enumerate(mine, 1):
            placed_items.add(item["K_ID"])
            out.append(f"  item {r}.{i}")
            fields("TEST_REPORT_ITEM", item_cols, item, "    ")
            theirs = [x for x in results if x["K_TEST_REPORT_ITEM_ID"] == item["K_ID"]]
            for x, result in enumerate(theirs, 1):
                placed_results.add(result["K_ID"])
                out.append(f"    result {r}.{i}.{x}")
                fields("TEST_RSLT", result_cols, result, "      ")
    # Rows that belong to nothing are findings of their own.
    for item in items:
        if item["K_ID"] not in placed_items:
            out.append("item without its report")
            fields("TEST_REPORT_ITEM", item_cols, item, "  ")
    for result in results:
        if result["K_ID"] not in placed_results:
            out.append("result without its item")
            fields("TEST_RSLT", result_cols, result, "  ")
    db.close()
    return out


def compare(golden, actual):
    """Names each field that differs, under the row it belongs to."""
    def keyed(lines):
        keyed_lines, row = {}, ""
        for line in lines:
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            if " = " not in text:
                row = text
                keyed_lines.setdefault((row, ""), text)
                continue
            name, value = text.split(" = ", 1)
            keyed_lines[(row, name)] = value
        return keyed_lines

    want, got = keyed(golden), keyed(actual)
    problems = []
    for key in want:
        if key not in got:
            problems.append(f"{key[0]}: {key[1] or 'the row'} is missing" if key[1] else f"{key[0]}: missing")
        elif want[key] != got[key]:
            problems.append(f"{key[0]}: {key[1]} is {got[key]}, expected {want[key]}")
    for key in got:
        if key not in want:
            problems.append(f"{key[0]}: {key[1]} = {got[key]} is not expected" if key[1] else
                            f"{key[0]}: not expected")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--answers", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--work")
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="vard-golden-")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    db = os.path.join(work, "host.db")
    run = subprocess.run([args.host, "--root", os.path.join(work, "root"), "--db", db,
                          "--answers", args.answers, "import", args.file],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(f"vard-host import failed ({run.returncode}):\n{run.stdout}{run.stderr}")
        return 1
    actual = summary(db)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)

    with open(args.golden, encoding="utf-8") as f:
        golden_text = f.read().splitlines()
    if args.update:
        head = [line for line in golden_text if line.startswith("#")]
        with open(args.golden, "w", encoding="utf-8") as f:
            f.write("\n".join(head + actual) + "\n")
        print(f"{args.golden} written")
        return 0
    problems = compare(golden_text, actual)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} fields differ from {args.golden}")
        return 1
    print("reports, items and results as in the golden file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
