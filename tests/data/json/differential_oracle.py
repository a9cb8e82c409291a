"""Judges our JSON reader against Python's json module.

Usage: differential_oracle.py DIR. DIR holds N.json (a document, raw bytes)
and, when our reader accepted it, N.ours (our compact re-encoding, numbers
as their literal text). Prints one line per disagreement and exits 1 if
there is any.

Python's json is laxer than a strict reader in known ways, which are allowed
here: it accepts NaN and Infinity (refused below through parse_constant),
lone surrogates in \\u escapes, and nesting deeper than 128 levels.
"""

import json
import pathlib
import sys

MAX_DEPTH = 128


class Refused(Exception):
    pass


class Pairs(list):
    """Every (key, value) pair of an object, repeated keys included."""


def refuse_constant(name):
    raise Refused(name)


def theirs(raw):
    """Python's verdict, its value, and the value with every object pair kept
    (a repeated key may hide a lone surrogate or a deep value)."""
    try:
        text = raw.decode("utf-8")
        value = json.loads(text, parse_constant=refuse_constant)
        pairs = json.loads(text, object_pairs_hook=Pairs)
        return True, value, pairs
    except (UnicodeDecodeError, ValueError, RecursionError, Refused):
        return False, None, None


def children(item):
    if isinstance(item, Pairs):
        return [value for _, value in item]
    return item if isinstance(item, list) else []


def depth(value):
    deepest, stack = 0, [(value, 1)]
    while stack:
        item, level = stack.pop()
        if isinstance(item, list):
            deepest = max(deepest, level)
            stack.extend((child, level + 1) for child in children(item))
    return deepest


def has_lone_surrogate(value):
    stack = [value]
    while stack:
        item = stack.pop()
        texts = [item] if isinstance(item, str) else []
        if isinstance(item, Pairs):
            texts = [key for key, _ in item]
        stack.extend(children(item))
        for text in texts:
            try:
                text.encode("utf-8")
            except UnicodeEncodeError:
                return True
    return False


def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def keys_sorted_bytewise(value):
    stack = [value]
    while stack:
        item = stack.pop()
        if isinstance(item, dict):
            keys = [k.encode("utf-8") for k in item]
            if keys != sorted(set(keys)):
                return False
            stack.extend(item.values())
        elif isinstance(item, list):
            stack.extend(item)
    return True


def judge(doc_path):
    raw = doc_path.read_bytes()
    ours_path = doc_path.with_suffix(".ours")
    accepted, value, pairs = theirs(raw)
    if not ours_path.exists():
        if accepted and not (has_lone_surrogate(pairs) or depth(pairs) > MAX_DEPTH):
            return "we refused a document that Python reads"
        return None
    if not accepted:
        return "we accepted a document that Python refuses"
    ours = json.loads(ours_path.read_bytes().decode("utf-8"))
    if not same(ours, value):
        return "values differ"
    if not keys_sorted_bytewise(ours):
        return "object keys are not sorted bytewise"
    return None


def main():
    directory = pathlib.Path(sys.argv[1])
    failures = 0
    documents = sorted(directory.glob("*.json"))
    for doc_path in documents:
        verdict = judge(doc_path)
        if verdict:
            failures += 1
            print(f"{doc_path.name}: {verdict}")
    print(f"judged {len(documents)} documents, {failures} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
