#!/usr/bin/env python3
"""Checks docs/json.md against the built tool: every example command is run
in a folder holding the sample ROM and its logo (examples/), one after
another, and must print the document shown below it (compared as JSON
values) with the exit code its "error" names (0 without one); every document
is valid against docs/zozo.schema.json; and every field the schema names is
described in docs/json.md.

Usage: docs_test.py ZOZO JSON_MD SCHEMA EXAMPLES_DIR [--update]
  --update writes the documents the tool prints into JSON_MD instead.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

EXAMPLE = re.compile(r"```console\n\$ (zozo [^\n]*)\n```\n\n```json\n(.*?)\n```", re.S)


def one_line(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def formatted(value, indent=0):
    """JSON with an object or array of plain values on one line where it fits."""
    pad = " " * indent
    if isinstance(value, (dict, list)) and value:
        flat = all(not isinstance(v, (dict, list)) for v in (value.values() if isinstance(value, dict) else value))
        if flat and indent + len(one_line(value)) <= 200:
            return one_line(value)
        if isinstance(value, dict):
            items = [f'{pad}  {json.dumps(k)}: {formatted(v, indent + 2)}' for k, v in value.items()]
            return "{\n" + ",\n".join(items) + "\n" + pad + "}"
        items = [pad + "  " + formatted(v, indent + 2) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return one_line(value)


def property_names(schema):
    """Every name under a "properties" of the schema."""
    names = set()
    if isinstance(schema, dict):
        for key, value in schema.items():
            if key == "properties":
                names.update(value)
            names |= property_names(value)
    elif isinstance(schema, list):
        for value in schema:
            names |= property_names(value)
    return names


def main():
    zozo, doc_path, schema_path, examples = sys.argv[1:5]
    update = "--update" in sys.argv[5:]
    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    try:
        import jsonschema
        validator = jsonschema.Draft202012Validator(schema)
    except ImportError:
        validator = None
        print("note: python3-jsonschema is not installed; the documents are not checked against the schema")

    failures = []
    examples_found = EXAMPLE.findall(doc)
    if len(examples_found) < 9:
        failures.append(f"only {len(examples_found)} examples found in {doc_path}")
    functions = set()
    with tempfile.TemporaryDirectory() as work:
        for name in ("sample.rom", "logo.bmp"):
            shutil.copy(os.path.join(examples, name), work)
        new_doc = doc
        for command, shown in examples_found:
            args = shlex.split(command)
            run = subprocess.run([zozo] + args[1:], cwd=work, capture_output=True, stdin=subprocess.DEVNULL)
            out = run.stdout.decode("utf-8")
            if out.count("\n") != 1 or not out.endswith("\n") or run.stderr:
                failures.append(f"{command}: not one line on standard output: {out!r} {run.stderr!r}")
                continue
            printed = json.loads(out)
            functions.add(printed["function"])
            code = printed["error"]["exit_code"] if "error" in printed else 0
            if run.returncode != code:
                failures.append(f"{command}: exit code {run.returncode}, the document says {code}")
            if validator:
                for error in validator.iter_errors(printed):
                    failures.append(f"{command}: not valid against the schema: {error.message[:200]}")
            if update:
                block = f"```console\n$ {command}\n```\n\n```json\n{shown}\n```"
                new_block = f"```console\n$ {command}\n```\n\n```json\n{formatted(printed)}\n```"
                new_doc = new_doc.replace(block, new_block, 1)
            elif json.loads(shown) != printed:
                failures.append(f"{command}: prints\n{formatted(printed)}\nwhere {doc_path} shows\n{shown}")
    if update:
        with open(doc_path, "w", encoding="utf-8") as f:
            f.write(new_doc)
        print(f"wrote the documents of {len(examples_found)} examples into {doc_path}")
        return 0

    missing = sorted(name for name in property_names(schema) if f"`{name}`" not in doc)
    if missing:
        failures.append(f"fields of the schema not described in {doc_path}: {', '.join(missing)}")
    expected = {"DARK", "LOGO", "VGA", "USER", "INFO", "GETLOGO", "GETVGA"}
    if not expected <= functions:
        failures.append(f"no example of {', '.join(sorted(expected - functions))}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"{len(examples_found)} examples of {doc_path} are what the tool prints; every field is described")
    return 0


sys.exit(main())
