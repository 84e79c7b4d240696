"""Makes the staging database's template: a new SQLite file with the schema.

    make_template.py SCHEMA.sql OUT.db
"""
import os
import sqlite3
import sys


def main(schema_path, out_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = f.read()
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    partial = out_path + ".part"
    if os.path.exists(partial):
        os.remove(partial)
    db = sqlite3.connect(partial)
    try:
        db.executescript(schema)
        db.commit()
    finally:
        db.close()
    os.replace(partial, out_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
