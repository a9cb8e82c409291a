"""Answers version and specifier questions with the `packaging` library, the
reference for the differential test of our own PEP 440 code.

One query per input line, one answer per output line. Every text is written
as "x" followed by its UTF-8 bytes in hex, so that blanks and line breaks
survive the trip:

    V <version>            -> "OK x<normalised version>" or "ERR"
    S <specifier set>      -> "OK" or "ERR"
    C <specifier set> <v>  -> "OK <a><s>" or "ERR", each a 0 or 1:
        a: contains(v, prereleases=True)
        s: contains(v, prereleases=<does some specifier name a pre-release>)

A text that is not valid UTF-8 cannot be a Python string: its query gets
"SKIP". Exits with 77 when `packaging` cannot be imported.
"""
import sys

try:
    import packaging
    from packaging.specifiers import SpecifierSet
    from packaging.version import Version
except ImportError:
    sys.exit(77)

# Releases before 26.4 accept "===" with no version after it, which the
# grammar of specifiers does not allow; such a set is answered as newer
# releases answer it.
EMPTY_ARBITRARY_ACCEPTED = Version(packaging.__version__) < Version("26.4")


def specifier_set(text):
    if EMPTY_ARBITRARY_ACCEPTED and any(item.strip() == "===" for item in text.split(",")):
        raise ValueError(f"invalid specifier: {text!r}")
    return SpecifierSet(text)


def decode(field):
    return bytes.fromhex(field[1:]).decode("utf-8")


def answer(kind, fields):
    if kind == "V":
        return "OK x" + str(Version(decode(fields[0]))).encode().hex()
    if kind == "S":
        specifier_set(decode(fields[0]))
        return "OK"
    specifiers = specifier_set(decode(fields[0]))
    version = Version(decode(fields[1]))
    allow = specifiers.contains(version, prereleases=True)
    standard = specifiers.contains(version, prereleases=bool(specifiers.prereleases))
    return f"OK {int(allow)}{int(standard)}"


def main():
    out = []
    for line in sys.stdin:
        kind, *fields = line.split()
        try:
            [decode(f) for f in fields]
        except UnicodeDecodeError:
            out.append("SKIP")
            continue
        try:
            out.append(answer(kind, fields))
        except Exception:  # every refusal counts as invalid, ValueError or not
            out.append("ERR")
    sys.stdout.write("\n".join(out) + "\n")


main()
