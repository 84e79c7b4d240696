#!/usr/bin/env python3
"""Counts what the host database holds: customers, locations, devices,
test reports and results. Usage: host-db-summary.py HOST.DB"""
import sqlite3
import sys

TABLES = [("customers", "CUSTOMER"), ("locations", "LOCATION"), ("devices", "DEVICE"),
          ("reports", "TEST_REPORT"), ("report items", "TEST_REPORT_ITEM"),
          ("results", "TEST_RSLT")]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
    known = {row[0] for row in db.execute("select name from sqlite_master where type = 'table'")}
    for label, table in TABLES:
        count = db.execute(f'select count(*) from "{table}"').fetchone()[0] if table in known else 0
        print(f"{label}: {count}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
