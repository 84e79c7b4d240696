#!/usr/bin/env python3
"""Generates the typed host record classes from the tables in tables/.

    gen_records.py TABLE_DIR OUT_DIR     check the tables, then write the sources
    gen_records.py --check TABLE_DIR     check the tables only

The tables are checked before anything is written: the counts, the order of
the field names, the base chains, that every accessor names a known field and
follows the naming rule. Any fault ends the run with exit code 1 and one line
per fault on stderr, "<file>:<line>: <what is wrong>".
"""
import os
import re
import sys

# Fixed by the host's database definition 11000.
CLASS_NUMBERS = 568
CLASSES = 532
LISTS = 147
EMPTY_NUMBERS = 36
BASES = 36
FIELD_NAMES = 2396
FIELD_NAME_MAX = 31
ACCESSORS = 204
UNITS = {"customer": 210, "device": 180, "installation": 142}
UNIT_FILES = {"customer": "ZQRO_CustomerUnit", "device": "ZQRO_DeviceUnit",
              "installation": "ZQRO_InstallationUnit"}
UNIT_ORDER = ["customer", "device", "installation"]

RECORD_ROOT = "AW::CRoRecord"
LIST_ROOT = "AW::CRoContainer"

# value type: C++ type, getter, setter of AW::ARoObject
TYPES = {
    "int64": ("std::int64_t", "GetInt64", "SetInt64"),
    "int32": ("std::int32_t", "GetInteger", "SetInteger"),
    "int16": ("std::int16_t", None, "SetInteger"),
    "bool": ("bool", "GetBoolean", "SetBoolean"),
    "wstring": ("System::UnicodeString", "GetWString", "SetWString"),
    "amemo": ("System::AnsiString", "GetAMemo", "SetAMemo"),
    "double": ("double", None, "SetFloat"),
    "date": ("System::TDateTime", "GetDate", "SetDateTimeOrClear"),
    "timestamp": ("System::TDateTime", "GetDateTime", "SetDateTime"),
}
BY_REFERENCE = {"wstring", "amemo", "date", "timestamp"}

NAME_RE = re.compile(r"^[A-Z][A-Z0-9_]*$")
IDENT_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class Faults:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append(f"{where}: {text}")


def read_rows(path, columns, faults):
    rows = []
    name = os.path.basename(path)
    try:
        with open(path, encoding="ascii") as f:
            lines = f.read().split("\n")
    except (OSError, UnicodeDecodeError) as e:
        faults.add(name, f"cannot read: {e}")
        return rows
    for no, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != columns:
            faults.add(f"{name}:{no}", f"{len(cells)} columns, expected {columns}")
            continue
        rows.append((f"{name}:{no}", [c.strip() for c in cells]))
    return rows


def sort_key(name):
    # "_" sorts before digits and letters.
    return name.replace("_", "\x01")


def camel(name):
    return "".join(w[:1].upper() + w[1:].lower() for w in name.split("_") if w)


def accessor_stem(field, indexed):
    stem = field
    if stem.startswith("F_") or stem.startswith("K_"):
        stem = stem[2:]
    if indexed:
        stem = re.sub(r"_?\d+$", "", stem)
    return camel(stem)


def family_members(first, size):
    m = re.match(r"^(.*?)(\d+)$", first)
    if not m:
        return None
    prefix, digits = m.group(1), m.group(2)
    start = int(digits)
    return [f"{prefix}{start + i:0{len(digits)}d}" for i in range(size)]


def load(table_dir):
    faults = Faults()
    t = {}

    # --- field names -----------------------------------------------------------
    names = []
    path = os.path.join(table_dir, "fieldnames.txt")
    for where, cells in read_rows(path, 1, faults):
        names.append((where, cells[0]))
    if len(names) != FIELD_NAMES:
        faults.add("fieldnames.txt", f"{len(names)} field names, expected {FIELD_NAMES}")
    seen = {}
    for where, n in names:
        if not NAME_RE.match(n):
            faults.add(where, f"field name \"{n}\" holds a character other than A-Z, 0-9 and \"_\"")
        if len(n) > FIELD_NAME_MAX:
            faults.add(where, f"field name \"{n}\" is longer than {FIELD_NAME_MAX} characters")
        if n in seen:
            faults.add(where, f"field name \"{n}\" occurs twice (first at {seen[n]})")
        else:
            seen[n] = where
    for (w1, a), (w2, b) in zip(names, names[1:]):
        if a != b and sort_key(a) > sort_key(b):
            faults.add(w2, f"field name \"{b}\" is out of order: it must sort before \"{a}\" "
                           "(character code, \"_\" before digits and letters)")
    t["names"] = [n for _, n in names]
    known_names = set(t["names"])

    # --- bases -----------------------------------------------------------------
    bases = {}
    base_rows = read_rows(os.path.join(table_dir, "bases.tsv"), 3, faults)
    for where, (base, parent, unit) in base_rows:
        if not base.startswith("AwA") or not IDENT_RE.match(base):
            faults.add(where, f"base \"{base}\" is not an AwA class name")
        if base in bases:
            faults.add(where, f"base \"{base}\" is listed twice")
        if unit not in UNITS:
            faults.add(where, f"unknown source unit \"{unit}\"")
        bases[base] = (where, parent, unit)
    if len(bases) != BASES:
        faults.add("bases.tsv", f"{len(bases)} bases, expected {BASES}")
    for base, (where, parent, unit) in bases.items():
        chain, cur = [base], parent
        while cur != RECORD_ROOT:
            if cur not in bases:
                faults.add(where, f"base chain of \"{base}\" reaches \"{cur}\", which is neither a "
                                  f"listed base nor {RECORD_ROOT}")
                break
            if cur in chain:
                faults.add(where, f"base chain of \"{base}\" runs in a circle through \"{cur}\"")
                break
            chain.append(cur)
            cur = bases[cur][1]
        if parent in bases and UNIT_ORDER.index(bases[parent][2]) > UNIT_ORDER.index(unit):
            faults.add(where, f"base \"{base}\" ({unit} unit) derives from \"{parent}\" of a later unit")
    t["bases"] = bases

    # --- classes ---------------------------------------------------------------
    classes = {}
    by_name = {}
    for where, (num, name, kind, base, unit) in read_rows(
            os.path.join(table_dir, "classes.tsv"), 5, faults):
        if not num.isdigit() or int(num) >= CLASS_NUMBERS:
            faults.add(where, f"class number \"{num}\" is not one of 0 to {CLASS_NUMBERS - 1}")
            continue
        num = int(num)
        if num in classes:
            faults.add(where, f"class number {num} is listed twice")
        if not IDENT_RE.match(name) or not name.startswith("Aw"):
            faults.add(where, f"class name \"{name}\" is not an Aw class name")
        if name in by_name:
            faults.add(where, f"class \"{name}\" is listed twice")
        if name in bases:
            faults.add(where, f"class \"{name}\" is also listed as an abstract base")
        if kind not in ("record", "list"):
            faults.add(where, f"kind \"{kind}\" is neither record nor list")
        elif kind == "list" and base != LIST_ROOT:
            faults.add(where, f"list class \"{name}\" must derive from {LIST_ROOT}, not \"{base}\"")
        elif kind == "record" and base != RECORD_ROOT and base not in bases:
            faults.add(where, f"record class \"{name}\" derives from \"{base}\", which is no listed base")
        if unit not in UNITS:
            faults.add(where, f"unknown source unit \"{unit}\"")
        elif base in bases and UNIT_ORDER.index(bases[base][2]) > UNIT_ORDER.index(unit):
            faults.add(where, f"class \"{name}\" ({unit} unit) derives from \"{base}\" of a later unit")
        classes[num] = (where, name, kind, base, unit)
        by_name[name] = num
    if len(classes) != CLASSES:
        faults.add("classes.tsv", f"{len(classes)} classes, expected {CLASSES}")
    lists = sum(1 for c in classes.values() if c[2] == "list")
    if lists != LISTS:
        faults.add("classes.tsv", f"{lists} list classes, expected {LISTS}")
    empty = CLASS_NUMBERS - len(classes)
    if empty != EMPTY_NUMBERS:
        faults.add("classes.tsv", f"{empty} class numbers without a class, expected {EMPTY_NUMBERS}")
    for unit, expected in UNITS.items():
        got = sum(1 for c in classes.values() if c[4] == unit)
        if got != expected:
            faults.add("classes.tsv", f"{got} classes in the {unit} unit, expected {expected}")
    used_bases = {c[3] for c in classes.values()} | {b[1] for b in bases.values()}
    for base, (where, _, _) in bases.items():
        if base not in used_bases:
            faults.add(where, f"base \"{base}\" has no derived class")
    t["classes"] = classes
    t["by_name"] = by_name

    # --- accessors ---------------------------------------------------------------
    accessors = []
    declared = {}
    for where, cells in read_rows(os.path.join(table_dir, "accessors.tsv"), 8, faults):
        cls, acc, kind, field, vtype, access, size, target = cells
        owner_ok = cls in by_name or cls in bases
        if not owner_ok:
            faults.add(where, f"accessor {acc} belongs to \"{cls}\", which is no listed class or base")
        if access not in ("get", "set"):
            faults.add(where, f"access \"{access}\" is neither get nor set")
            continue
        if (cls, acc) in declared:
            faults.add(where, f"accessor {cls}::{acc} is listed twice (first at {declared[(cls, acc)]})")
        declared[(cls, acc)] = where
        prefix = "Get" if access == "get" else "Set"
        row = {"where": where, "cls": cls, "acc": acc, "kind": kind, "access": access}
        if kind in ("field", "indexed"):
            if field not in known_names:
                faults.add(where, f"accessor {cls}::{acc} names field \"{field}\", which is not in "
                                  "fieldnames.txt")
            if vtype not in TYPES:
                faults.add(where, f"unknown value type \"{vtype}\"")
            elif TYPES[vtype][1 if access == "get" else 2] is None:
                faults.add(where, f"value type {vtype} has no {access}ter")
            expected = prefix + accessor_stem(field, kind == "indexed")
            if acc != expected:
                faults.add(where, f"accessor name {acc} does not follow the naming rule for "
                                  f"\"{field}\": expected {expected}")
            row.update(field=field, vtype=vtype)
            if kind == "indexed":
                members = family_members(field, int(size)) if size.isdigit() and int(size) > 0 else None
                if members is None:
                    faults.add(where, f"indexed accessor {acc} needs a family size above 0 and a first "
                                      "field that ends in a number")
                else:
                    for m in members:
                        if m not in known_names:
                            faults.add(where, f"field \"{m}\" of the family of \"{field}\" "
                                              f"({size} fields) is not in fieldnames.txt")
                    row["size"] = int(size)
            elif size != "-":
                faults.add(where, f"family size given for the plain field accessor {acc}")
        elif kind in ("record", "list", "item"):
            if target not in by_name:
                faults.add(where, f"accessor {cls}::{acc} leads to \"{target}\", which is no listed class")
            else:
                tkind = classes[by_name[target]][2]
                want = "list" if kind == "list" else "record"
                if tkind != want:
                    faults.add(where, f"accessor {cls}::{acc} of kind {kind} leads to the {tkind} "
                                      f"class \"{target}\"")
            if kind == "item":
                if acc != "GetItem" or access != "get":
                    faults.add(where, f"an item accessor is named GetItem, not {acc}")
                if cls in by_name and classes[by_name[cls]][2] != "list":
                    faults.add(where, f"item accessor on \"{cls}\", which is not a list class")
            else:
                if not field.isdigit():
                    faults.add(where, f"reference index \"{field}\" is not a number")
                if kind == "list" and access != "get":
                    faults.add(where, f"list reference {acc} can only be read")
                if not acc.startswith(prefix) or len(acc) == 3 or not IDENT_RE.match(acc):
                    faults.add(where, f"accessor name {acc} does not follow the naming rule: "
                                      f"{prefix} and the name of what the reference leads to")
                row["index"] = field
            row["target"] = target
        else:
            faults.add(where, f"unknown accessor kind \"{kind}\"")
            continue
        accessors.append(row)
    if len(accessors) != ACCESSORS:
        faults.add("accessors.tsv", f"{len(accessors)} accessors, expected {ACCESSORS}")
    t["accessors"] = accessors
    return t, faults


# --- emission ---------------------------------------------------------------------

HEADER_NOTE = "// Generated by hostrecords/gen_records.py from hostrecords/tables; do not edit.\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def emit_field_names(t, out):
    names = t["names"]
    h = [HEADER_NOTE, "// The field names of the host database definition 11000, in table order.\n",
         "#pragma once\n\n", "namespace ZQRO {\n\n",
         f"inline constexpr int FieldNameCount = {len(names)};\n",
         "// Sorted by character code, \"_\" before digits and letters.\n",
         "extern const char* const FieldNames[FieldNameCount];\n\n",
         "// One constant per name; the prefix keeps them clear of system macros (LC_NAME).\n"]
    h += [f"inline constexpr char fn{n}[] = \"{n}\";\n" for n in names]
    h += ["\n}  // namespace ZQRO\n"]
    c = [HEADER_NOTE, "#include \"ZQRO_FieldNames.h\"\n\n", "namespace ZQRO {\n\n",
         "const char* const FieldNames[FieldNameCount] = {\n"]
    c += [f"    fn{n},\n" for n in names]
    c += ["};\n\n", "}  // namespace ZQRO\n"]
    write_if_changed(os.path.join(out, "ZQRO_FieldNames.h"), "".join(h))
    write_if_changed(os.path.join(out, "ZQRO_FieldNames.cpp"), "".join(c))


def decl_of(a):
    """Declaration inside the class and the definition's signature."""
    kind = a["kind"]
    if kind in ("field", "indexed"):
        ctype = TYPES[a["vtype"]][0]
        param = f"const {ctype}& value" if a["vtype"] in BY_REFERENCE else f"{ctype} value"
        args = []
        if kind == "indexed":
            args.append("std::int32_t index")
        if a["access"] == "set":
            args.append(param)
            ret = "void"
        else:
            ret = ctype
        return ret, ", ".join(args)
    target = a["target"]
    if kind == "item":
        return f"{target}*", "std::int32_t index"
    if a["access"] == "get":
        return f"{target}*", ""
    return "void", f"{target}* object"


def body_of(a, cls):
    kind = a["kind"]
    label = f"ZQRO::{cls}::{a['acc']}"
    if kind in ("field", "indexed"):
        _, getter, setter = TYPES[a["vtype"]]
        if kind == "indexed":
            no = (f"detail::FamilyFieldNo(cache, *this, fn{a['field']}, index, {a['size']}, "
                  f"\"{label}\")")
        else:
            no = f"detail::FieldNo(cache, *this, fn{a['field']}, \"{label}\")"
        lines = ["  static detail::FieldCache cache;\n"]
        if a["access"] == "get":
            lines.append(f"  return {getter}({no});\n")
        elif a["vtype"] == "int16":
            lines.append(f"  {setter}({no}, static_cast<std::int32_t>(value));\n")
        else:
            lines.append(f"  {setter}({no}, value);\n")
        return lines
    target = a["target"]
    if kind == "item":
        return [f"  return static_cast<{target}*>(AW::CRoContainer::GetItem(index));\n"]
    if kind == "list":
        return [f"  return static_cast<{target}*>(GetContainer({a['index']}));\n"]
    if a["access"] == "get":
        return [f"  return static_cast<{target}*>(GetRecord({a['index']}));\n"]
    return [f"  SetRecord({a['index']}, object);\n"]


def emit_units(t, out):
    classes, bases, accessors = t["classes"], t["bases"], t["accessors"]
    by_owner = {}
    for a in accessors:
        by_owner.setdefault(a["cls"], []).append(a)

    for unit in UNIT_ORDER:
        fname = UNIT_FILES[unit]
        unit_bases = [b for b in order_bases(bases) if bases[b][2] == unit]
        unit_classes = [classes[n] for n in sorted(classes) if classes[n][4] == unit]
        prev = UNIT_ORDER[UNIT_ORDER.index(unit) - 1] if unit != UNIT_ORDER[0] else None
        h = [HEADER_NOTE, "#pragma once\n"]
        h.append(f"#include \"{UNIT_FILES[prev]}.h\"\n" if prev else
                 "#include \"ZQRO_Access.h\"\n#include \"ZQRO_FieldNames.h\"\n")
        h.append("\nnamespace ZQRO {\n\n")
        if unit == UNIT_ORDER[0]:
            h.append("// Every record and list class, so that references can name classes of any unit.\n")
            for b in order_bases(bases):
                h.append(f"class {b};\n")
            for n in sorted(classes):
                h.append(f"class {classes[n][1]};\n")
            h.append("\n")
        c = [HEADER_NOTE, f"#include \"{fname}.h\"\n\n", "namespace ZQRO {\n"]

        for b in unit_bases:
            parent = bases[b][1]
            h += class_decl(b, parent, by_owner.get(b, []), abstract=True)
            c += class_defs(b, parent, by_owner.get(b, []))
        for _, name, _, base, _ in unit_classes:
            h += class_decl(name, base, by_owner.get(name, []), abstract=False)
            c += class_defs(name, base, by_owner.get(name, []))
        h.append("}  // namespace ZQRO\n")
        c.append("\n}  // namespace ZQRO\n")
        write_if_changed(os.path.join(out, fname + ".h"), "".join(h))
        write_if_changed(os.path.join(out, fname + ".cpp"), "".join(c))


def order_bases(bases):
    done, out = set(), []

    def visit(b):
        if b in done:
            return
        parent = bases[b][1]
        if parent in bases:
            visit(parent)
        done.add(b)
        out.append(b)
    for b in bases:
        visit(b)
    return out


def class_decl(name, base, accs, abstract):
    out = [f"class {name} : public {base} {{\n", " public:\n"]
    out.append(f"  static constexpr const char kTypeName[] = \"ZQRO::{name}\";\n")
    if abstract:
        out.append(" protected:\n")
    out.append(f"  {name}();\n")
    if abstract:
        out.append(" public:\n")
    out.append(f"  ~{name}() override;\n")
    for a in accs:
        ret, args = decl_of(a)
        out.append(f"  {ret} {a['acc']}({args});\n")
    out.append("};\n\n")
    return out


def class_defs(name, base, accs):
    init = f"{base}(0, 1)" if base.startswith("AW::") else f"{base}()"
    out = [f"\n{name}::{name}() : {init} {{}}\n", f"{name}::~{name}() = default;\n"]
    for a in accs:
        ret, args = decl_of(a)
        out.append(f"{ret} {name}::{a['acc']}({args}) {{\n")
        out += body_of(a, name)
        out.append("}\n")
    return out


def emit_class_table(t, out):
    classes = t["classes"]
    h = [HEADER_NOTE, "// Host class numbers of the record classes.\n", "#pragma once\n",
         "#include <cstdint>\n\n", "namespace ZQRO {\n\n",
         "enum class EClass : std::int32_t {\n"]
    h += [f"  {classes[n][1]} = {n},\n" for n in sorted(classes)]
    h += ["};\n\n", f"inline constexpr std::int32_t ClassNumberCount = {CLASS_NUMBERS};\n\n",
          "}  // namespace ZQRO\n"]
    c = [HEADER_NOTE, "#include <new>\n\n", "#include \"ZQRO_ClassTable.h\"\n",
         "#include \"ZQRO_Database.h\"\n", "#include \"ZQRO_RecordClasses.h\"\n\n",
         "namespace ZQRO {\nnamespace {\n",
         "template <class T>\nAW::ARoObject* Make() {\n  return new (std::nothrow) T();\n}\n",
         "AW::ARoObject* MakeNone() { return nullptr; }\n}  // namespace\n\n",
         "namespace detail {\n\n",
         "void FillFactoryTable(RecordFactory (&table)[ClassNumberCount]) {\n"]
    for n in range(CLASS_NUMBERS):
        if n in classes:
            c.append(f"  table[{n}] = &Make<{classes[n][1]}>;\n")
        else:
            c.append(f"  table[{n}] = &MakeNone;\n")
    c += ["}\n\n}  // namespace detail\n}  // namespace ZQRO\n"]
    write_if_changed(os.path.join(out, "ZQRO_ClassTable.h"), "".join(h))
    write_if_changed(os.path.join(out, "ZQRO_ClassTable.cpp"), "".join(c))

    u = [HEADER_NOTE, "// Every generated record class.\n", "#pragma once\n",
         "#include \"ZQRO_ClassTable.h\"\n", f"#include \"{UNIT_FILES[UNIT_ORDER[-1]]}.h\"\n"]
    write_if_changed(os.path.join(out, "ZQRO_RecordClasses.h"), "".join(u))


def main(argv):
    check_only = len(argv) == 3 and argv[1] == "--check"
    if not check_only and len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    table_dir = argv[2] if check_only else argv[1]
    t, faults = load(table_dir)
    if faults.items:
        sys.stderr.write(f"record tables in {table_dir} are broken ({len(faults.items)} faults):\n")
        for f in faults.items:
            sys.stderr.write(f"  {f}\n")
        return 1
    if check_only:
        return 0
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    emit_field_names(t, out)
    emit_units(t, out)
    emit_class_table(t, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
