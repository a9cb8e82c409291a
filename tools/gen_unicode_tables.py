#!/usr/bin/env python3
"""Writes src/pysource/detail/unicode_tables.cpp (code point properties) and
src/pysource/detail/unicode_names.cpp (hashes of the character names that
"\\N{...}" escapes accept).

The tables follow Unicode 16.0.0, the version of the CPython release whose
grammar the Python source reader follows (3.14). The data comes from two
PyPI packages pinned to that version, needed by this script only (never at
build or run time):

    python3 -m venv /tmp/ucd
    /tmp/ucd/bin/pip install regex==2024.11.6 unicodedata2==16.0.0
    /tmp/ucd/bin/python tools/gen_unicode_tables.py    (from the repository root)

- regex 2024.11.6 carries Unicode 16.0.0 property data: Alphabetic,
  XID_Start, XID_Continue and the general categories come from it.
- unicodedata2 16.0.0 is CPython's own unicodedata module built on 16.0.0:
  the character names come from its name(). No function of it lists the
  name aliases, so they are decoded from the name table in its source
  distribution, which the script fetches with `pip download` (the decoder
  is checked against name() for every character before its aliases are
  trusted, and every alias against lookup()).

The script refuses to run when the two packages disagree on which code
points are assigned, so a regex release on another Unicode version cannot
slip in.
"""
import glob
import os
import re
import subprocess
import sys
import tarfile
import tempfile

import regex
import unicodedata2

UNICODE_VERSION = "16.0.0"
UNICODEDATA2_PIN = "unicodedata2==16.0.0"
ALL_CODE_POINTS = "".join(map(chr, range(0x110000)))


def fail(message):
    sys.exit(f"gen_unicode_tables: {message}")


def property_ranges(expression):
    """Closed ranges of the code points that the regex class `expression` matches."""
    pattern = regex.compile(f"[{expression}]+", regex.VERSION1)
    return [(m.start(), m.end() - 1) for m in pattern.finditer(ALL_CODE_POINTS)]


def check_versions():
    if unicodedata2.unidata_version != UNICODE_VERSION:
        fail(f"unicodedata2 has Unicode {unicodedata2.unidata_version}, want {UNICODE_VERSION} ({UNICODEDATA2_PIN})")
    assigned = [(m.start(), m.end() - 1) for m in regex.finditer(r"\P{Cn}+", ALL_CODE_POINTS)]
    expected = []
    for cp, ch in enumerate(ALL_CODE_POINTS):
        if unicodedata2.category(ch) == "Cn":
            continue
        if expected and expected[-1][1] + 1 == cp:
            expected[-1] = (expected[-1][0], cp)
        else:
            expected.append((cp, cp))
    if assigned != expected:
        fail("regex and unicodedata2 disagree on the assigned code points: install regex==2024.11.6")


def c_arrays(header):
    arrays = {}
    for m in re.finditer(r"static const unsigned (?:char|short|int) (\w+)\[\] = \{(.*?)\};", header, re.S):
        arrays[m.group(1)] = [int(v, 0) for v in m.group(2).replace(",", " ").split()]
    scalars = {}
    for m in re.finditer(r"(?:#define (\w+) (\w+)|static const unsigned int (\w+) = (\w+);)", header):
        name, value = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
        scalars[name] = int(value, 0)
    return arrays, scalars


def name_aliases():
    """Every name alias of Unicode 16.0.0 as (alias, code point)."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--no-deps", "--no-binary", ":all:",
                        "-d", tmp, UNICODEDATA2_PIN], check=True)
        (archive,) = glob.glob(os.path.join(tmp, "*.tar.gz"))
        with tarfile.open(archive) as tar:
            member = next(m for m in tar.getmembers() if m.name.endswith("/unicodename_db.h"))
            header = tar.extractfile(member).read().decode("ascii")
    arrays, scalars = c_arrays(header)
    lexicon, lexicon_offset = arrays["lexicon"], arrays["lexicon_offset"]
    phrasebook, offset1, offset2 = arrays["phrasebook"], arrays["phrasebook_offset1"], arrays["phrasebook_offset2"]
    shift, short = scalars["phrasebook_shift"], scalars["phrasebook_short"]

    # A name is a sequence of words; a word index takes one byte below
    # `short` and two bytes from there on. In the lexicon, a word's last
    # letter has bit 7 set; the name's last word is followed by 0x80.
    def decode(cp):
        offset = offset2[(offset1[cp >> shift] << shift) + (cp & ((1 << shift) - 1))]
        if not offset:
            return None
        words = []
        while True:
            word = phrasebook[offset] - short
            if word >= 0:
                word = (word << 8) + phrasebook[offset + 1]
                offset += 2
            else:
                word = phrasebook[offset]
                offset += 1
            pos = lexicon_offset[word]
            letters = []
            while lexicon[pos] < 128:
                letters.append(chr(lexicon[pos]))
                pos += 1
            if lexicon[pos] == 128:
                words.append("".join(letters))
                return " ".join(words)
            letters.append(chr(lexicon[pos] & 127))
            words.append("".join(letters))

    for cp, ch in enumerate(ALL_CODE_POINTS):
        name = unicodedata2.name(ch, None)
        if name and not name.startswith(("CJK UNIFIED IDEOGRAPH-", "HANGUL SYLLABLE ")) and decode(cp) != name:
            fail(f"name table decoded wrongly at U+{cp:04X}")
    start, end, targets = scalars["aliases_start"], scalars["aliases_end"], arrays["name_aliases"]
    aliases = [(decode(cp), targets[cp - start]) for cp in range(start, end)]
    for alias, target in aliases:
        if unicodedata2.lookup(alias) != chr(target):
            fail(f"alias {alias} does not resolve to U+{target:04X}")
    return aliases


def names_and_ideograph_ranges():
    """Character names that a lookup table must hold, and the ranges of the
    ideographs named algorithmically "CJK UNIFIED IDEOGRAPH-<hex>" (Hangul
    syllables are composed by the reader itself)."""
    names = set()
    ideographs = []
    for cp, ch in enumerate(ALL_CODE_POINTS):
        name = unicodedata2.name(ch, None)
        if name is None or name.startswith("HANGUL SYLLABLE "):
            continue
        if name.startswith("CJK UNIFIED IDEOGRAPH-"):
            if ideographs and ideographs[-1][1] + 1 == cp:
                ideographs[-1] = (ideographs[-1][0], cp)
            else:
                ideographs.append((cp, cp))
            continue
        names.add(name)
    names.update(alias for alias, _ in name_aliases())
    return names, ideographs


def emit(out, name, ranges):
    out.append(f"extern const CodeRange {name}[] = {{")
    out.extend(f"    {{0x{lo:X}, 0x{hi:X}}}," for lo, hi in ranges)
    out.append("};")
    out.append(f"extern const std::size_t {name}_size = {len(ranges)};")
    out.append("")


def fnv1a64(text):
    h = 0xCBF29CE484222325
    for byte in text.encode("ascii"):
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def write(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    check_versions()
    names, ideographs = names_and_ideograph_ranges()

    out = [
        f"// Generated by tools/gen_unicode_tables.py from Unicode {UNICODE_VERSION}. Do not edit by hand.",
        '#include "pysource/detail/unicode_tables.h"',
        "",
        "namespace vossik::pysource::detail {",
        "",
    ]
    emit(out, "kAlphabetic", property_ranges(r"\p{Alphabetic}"))
    emit(out, "kNumber", property_ranges(r"\p{Nd}\p{Nl}\p{No}"))
    emit(out, "kXidStart", property_ranges(r"\p{XID_Start}"))
    emit(out, "kXidContinue", property_ranges(r"\p{XID_Continue}"))
    # Characters that Python's str.isprintable() rejects besides the ASCII
    # controls (unassigned code points are left out: only error messages
    # depend on this table).
    emit(out, "kNonPrintable", property_ranges(r"[\p{Cc}\p{Cf}\p{Cs}\p{Co}\p{Zl}\p{Zp}\p{Zs}]--[\x20]"))
    emit(out, "kUnifiedIdeographs", ideographs)
    out.append("}  // namespace vossik::pysource::detail")
    write("src/pysource/detail/unicode_tables.cpp", out)

    hashes = sorted({fnv1a64(name.upper()) for name in names})
    if len(hashes) != len(names):
        fail("two character names share a hash")
    out = [
        f"// Generated by tools/gen_unicode_tables.py from Unicode {UNICODE_VERSION}: FNV-1a 64-bit hashes",
        "// of every character name and alias, upper case, sorted. Do not edit by hand.",
        '#include "pysource/detail/unicode_tables.h"',
        "",
        "namespace vossik::pysource::detail {",
        "",
        "extern const std::uint64_t kCharacterNameHashes[] = {",
    ]
    out.extend("    " + " ".join(f"0x{h:016X}u," for h in hashes[i:i + 4]) for i in range(0, len(hashes), 4))
    out.append("};")
    out.append(f"extern const std::size_t kCharacterNameHashes_size = {len(hashes)};")
    out.append("")
    out.append("}  // namespace vossik::pysource::detail")
    write("src/pysource/detail/unicode_names.cpp", out)


if __name__ == "__main__":
    main()
