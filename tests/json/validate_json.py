#!/usr/bin/env python3
"""Validates zozo's JSON documents against docs/zozo.schema.json (Debian's
python3-jsonschema, JSON Schema draft 2020-12).

Usage: validate_json.py SCHEMA < documents   (one document per line)

Prints a line for every document that is not valid JSON or not valid
against the schema, and exits with 1 then; 0 when all are valid. Exits with
77 when the jsonschema module is missing, so that a caller can tell "not
checked" from "invalid". The schema itself is checked first.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed", file=sys.stderr)
    sys.exit(77)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failed = False
    count = 0
    for number, line in enumerate(sys.stdin.buffer.read().decode("utf-8").splitlines(), 1):
        if not line.strip():
            continue
        count += 1
        try:
            document = json.loads(line)
        except ValueError as error:
            print(f"document {number}: not JSON: {error}: {line[:200]}")
            failed = True
            continue
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors:
            where = "/".join(str(part) for part in error.absolute_path) or "(the document)"
            print(f"document {number}: {where}: {error.message[:300]}: {line[:200]}")
            failed = True
    if count == 0:
        print("no document given")
        failed = True
    sys.exit(1 if failed else 0)


main()
