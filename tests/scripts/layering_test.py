#!/usr/bin/env python3
"""The rules of the rooms and of errors, read from the sources.

- The web gallery includes nothing of the RPC handler (thriftservice/): it
  reaches the catalogue and the import through the application core.
- The application core (app/) includes no front: not the RPC handler, the
  gallery, the phone link or its page.
- No code decides by an error's words: an Error's message, a refusal's text
  or an RPC record's Error text is never compared, searched or cut; callers
  look at the code (ErrorCode) and show the reason.

Usage: layering_test.py <source folder>. Prints each breach as file:line.
"""
import pathlib
import re
import sys

SOURCES = ("src", "client")
CODE = (".cpp", ".h")

# (folder whose files are checked, include prefixes it may not use)
INCLUDE_RULES = [
    ("src/webgallery", ("thriftservice/",)),
    ("src/app", ("thriftservice/", "webgallery/", "restapi/", "phonepage/")),
]

# Reading an error's words to decide something.
WORD_CHECKS = [
    (re.compile(r"message\(\)\s*\.\s*(compare|rfind|find|substr|starts_with|ends_with|find_first_of)\s*\("),
     "an Error's message searched or cut"),
    (re.compile(r"message\(\)\s*[!=]=|[!=]=\s*\w+(\.|->)message\(\)"), "an Error's message compared"),
    (re.compile(r"\b(refused|why|Error|EndError)\s*\.\s*(compare|rfind|find|substr|starts_with)\s*\("),
     "a refusal's or a record's error text searched"),
    (re.compile(r"rfind\(\s*\":\s\"\s*\)"), "an error text cut at its last colon"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main(root):
    root = pathlib.Path(root)
    breaches = []
    for folder, banned in INCLUDE_RULES:
        for f in sorted((root / folder).rglob("*")):
            if f.suffix not in CODE:
                continue
            for n, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if m and m.group(1).startswith(banned):
                    breaches.append(f"{f.relative_to(root)}:{n}: {folder}/ includes {m.group(1)}")
    for top in SOURCES:
        for f in sorted((root / top).rglob("*")):
            if f.suffix not in CODE or "RPCService" in f.parts:
                continue
            for n, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
                code = line.split("//", 1)[0]
                for pattern, what in WORD_CHECKS:
                    if pattern.search(code):
                        breaches.append(f"{f.relative_to(root)}:{n}: {what}: {line.strip()}")
    for b in breaches:
        print(b)
    if breaches:
        print(f"{len(breaches)} breaches of the rules")
        return 1
    print("the rooms' includes and the error rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
