#!/usr/bin/env python3
"""Runs every sqlite3 query that the README shows against the main job's
databases: the host database for a host database's query, the staging table
of its step staging-review for a query of a "VARD.db". Each query must run
and find at least one row, so that the README's examples cannot rot.

    check_readme_queries.py README.md MAIN-JOB-FOLDER
"""
import shlex
import sqlite3
import sys
from pathlib import Path


def readme_queries(readme):
    """(line number, database file named, query) of each example line
    "sqlite3 FILE 'QUERY'" in the README's indented code blocks."""
    for number, line in enumerate(readme.read_text(encoding="utf-8").splitlines(), 1):
        if line.startswith("    ") and line.strip().startswith("sqlite3 "):
            words = shlex.split(line.strip())
            if len(words) != 3:
                raise SystemExit(f"README.md:{number}: not \"sqlite3 FILE 'QUERY'\": {line.strip()}")
            yield number, words[1], words[2]


def main():
    readme, work = Path(sys.argv[1]), Path(sys.argv[2])
    databases = {"VARD.db": work / "staging-root/User/Temp/VARD.db"}
    failed = 0
    queries = list(readme_queries(readme))
    if not queries:
        raise SystemExit(f"{readme}: no sqlite3 query found")
    for number, named, query in queries:
        file = databases.get(Path(named).name, work / "host.db")
        try:
            db = sqlite3.connect(f"file:{file}?mode=ro", uri=True)
            try:
                rows = db.execute(query).fetchall()
            finally:
                db.close()
        except sqlite3.Error as e:
            print(f"README.md:{number}: {query}\n  on {file}: {e}")
            failed = 1
            continue
        print(f"README.md:{number}: {len(rows)} row(s): {query}")
        if not rows:
            print(f"  on {file}: no row")
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
