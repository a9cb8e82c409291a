#!/usr/bin/env python3
"""Differential check of our Python parser against CPython on mutated
sources: small random edits of real files (deleted or inserted characters,
tokens and lines, changed indentation, truncation) give mostly invalid
programs, which the plain corpus lacks.

Usage: tools/pysource_mutations.py DRIVER ROOT [--files N] [--mutants M] [--seed S]
Prints every mutant on which the verdicts differ (first ones in full).
"""
import argparse
import ast
import io
import os
import random
import subprocess
import sys
import tempfile
import tokenize

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "pysource"))
from cpython_verdicts import accepts as cpython_accepts  # noqa: E402

SNIPPETS = ["(", ")", "[", "]", "{", "}", ":", ",", "=", "*", "**", "if", "else", "for", "in", "lambda",
            "not", "await", "yield", "async", "match", "case", "type", "f'", "'", '"', "\\", "\n", "\t",
            " ", ";", ".", "@", "->", ":=", "import", "from", "as", "del", "return", "_", "1", "0x",
            "pass", "try:", "except", "with", "global", "print", "!", "#", "u'", "b'", "'''",
            "!r", ":>", "{x}", "{{", "}}", "\\N{", "\\x", "\\u", "rb'", "f\"", "0o", "0b", "1e", "j",
            "\x0c", "\r", "\r\n", "\u00e9", "\u20ac", "else:", "elif", "finally:", "*", "nonlocal"]


def token_spans(text):
    """Byte-free (character) spans of the tokens of a text, or [] when it does not tokenize."""
    starts = [0]
    for line in text.splitlines(keepends=True):
        starts.append(starts[-1] + len(line))
    spans = []
    try:
        for tok in tokenize.generate_tokens(io.StringIO(text).readline):
            if tok.type in (tokenize.ENDMARKER, tokenize.INDENT, tokenize.DEDENT, tokenize.NL, tokenize.COMMENT):
                continue
            (r0, c0), (r1, c1) = tok.start, tok.end
            if r0 - 1 < len(starts) and r1 - 1 < len(starts):
                spans.append((starts[r0 - 1] + c0, starts[r1 - 1] + c1))
    except (tokenize.TokenError, SyntaxError, IndentationError):
        return []
    return spans


def mutate_tokens(text, rng):
    spans = token_spans(text)
    if len(spans) < 2:
        return text
    i = rng.randrange(len(spans) - 1)
    (a0, a1), (b0, b1) = spans[i], spans[i + 1]
    kind = rng.randrange(3)
    if kind == 0:  # drop a token
        return text[:a0] + text[a1:]
    if kind == 1:  # repeat a token
        return text[:a1] + " " + text[a0:a1] + text[a1:]
    return text[:a0] + text[b0:b1] + text[a1:b0] + text[a0:a1] + text[b1:]  # swap neighbours


def mutate(text, rng):
    if rng.random() < 0.4:
        return mutate_tokens(text, rng)
    lines = text.split("\n")
    kind = rng.randrange(7)
    if kind == 0 and text:
        i = rng.randrange(len(text))
        return text[:i] + text[i + rng.randint(1, 4):]
    if kind == 1:
        i = rng.randrange(len(text) + 1)
        return text[:i] + rng.choice(SNIPPETS) + text[i:]
    if kind == 2 and lines:
        i = rng.randrange(len(lines))
        del lines[i]
        return "\n".join(lines)
    if kind == 3 and lines:
        i = rng.randrange(len(lines))
        lines[i] = rng.choice([" ", "  ", "\t", "    "]) + lines[i]
        return "\n".join(lines)
    if kind == 4 and lines:
        i = rng.randrange(len(lines))
        lines[i] = lines[i].lstrip()
        return "\n".join(lines)
    if kind == 5:
        return text[: rng.randrange(len(text) + 1)]
    if lines:
        i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
        lines.insert(i, lines[j])
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("root")
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--mutants", type=int, default=10)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=15)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    paths = []
    for dirpath, dirnames, filenames in os.walk(args.root):
        dirnames.sort()
        paths += [os.path.join(dirpath, n) for n in sorted(filenames) if n.endswith(".py")]
    rng.shuffle(paths)
    texts = []
    for path in paths:
        if len(texts) >= args.files:
            break
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        if len(text) > 20000 or text.startswith("\ufeff") or not cpython_accepts(text):
            continue
        texts.append(text)
    with tempfile.TemporaryDirectory() as tmp:
        mutants = []
        for n, text in enumerate(texts):
            for m in range(args.mutants):
                mutant = text
                for _ in range(rng.randint(1, 2)):
                    mutant = mutate(mutant, rng)
                path = os.path.join(tmp, f"m{n}_{m}.py")
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(mutant)
                mutants.append((path, mutant))
        run = subprocess.run([args.driver, "check"], input="\n".join(p for p, _ in mutants) + "\n",
                             capture_output=True, text=True, check=True)
        ours = {line.split("\t")[0]: line.split("\t")[1:] for line in run.stdout.splitlines()}
        bad = 0
        for path, mutant in mutants:
            theirs = cpython_accepts(mutant)
            we = ours[path][0] == "ok"
            if we != theirs:
                bad += 1
                if bad <= args.show:
                    print(f"=== cpython={'ok' if theirs else 'error'} ours={ours[path]}")
                    try:
                        compile(mutant, "<m>", "exec", flags=ast.PyCF_ONLY_AST, dont_inherit=True)
                    except SyntaxError as e:
                        print(f"    cpython: line {e.lineno}: {e.msg}")
                    except Exception as e:
                        print(f"    cpython: {e}")
                    with open(path + ".keep", "w") as f:
                        f.write(mutant)
                    keep = f"/tmp/mutant_{bad}.py"
                    with open(keep, "w", encoding="utf-8", newline="") as f:
                        f.write(mutant)
                    print(f"    saved as {keep}")
        invalid = sum(1 for path, _ in mutants if ours[path][0] != "ok")
        print(f"{len(mutants)} mutants ({invalid} invalid), {bad} disagreements")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
