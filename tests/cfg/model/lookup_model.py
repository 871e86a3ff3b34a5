#!/usr/bin/env python3
"""Differential test of the configuration look-up.

Random files are written in a plain form of the format: sections with
names of letters, digits and underscores, entries "key = value" (a key may
repeat), and "include = name" lines that name earlier sections.  An
independent model of the format's meaning gives the values of a key in a
section: the section's own values in file order, then, include by include
in file order, the values of the included section, depth first.  Every
(section, key) pair, and absent keys, are asked of lookup_dump and
compared with the model.  A section may take the name of an earlier one;
look-ups then find the later namesake, so includes can form cycles, and
the model skips an include of a section already on its path.  Files
without includes, namesakes and repeated keys are also read by Python's
configparser, whose value must be the first one.

usage: lookup_model.py LOOKUP_DUMP [COUNT] [SEED]
"""
import configparser
import os
import random
import subprocess
import sys
import tempfile

WORDS = ["alpha", "beta", "gamma", "delta", "x1", "42", "a_b", "q.r", "v-2", "z"]


def make_file(rng, plain):
    sections = []  # (name, [lines]) in file order
    names = []
    text = []
    for s in range(rng.randint(1, 8)):
        if not plain and names and rng.random() < 0.2:
            name = rng.choice(names)
        else:
            name = "s%d_%s" % (s, rng.choice(["a", "b", "cc", "Dd"]))
        entries = []
        includes = []
        text.append("[%s]\n" % name)
        for _ in range(rng.randint(0, 6)):
            others = [n for n in names if n != name]  # a section naming itself is refused
            if not plain and others and rng.random() < 0.3:
                inc = rng.choice(others)
                includes.append(inc)
                text.append("include = %s\n" % inc)
                continue
            key = rng.choice(["k", "key_1", "Key", "m"]) if not plain else "k%d" % len(entries)
            value = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))
            entries.append((key, value))
            text.append("%s = %s\n" % (key, value))
        sections.append((name, entries, includes))
        names.append(name)
    return "".join(text), sections


def model_values(sections, name, key):
    table = {n: (e, i) for n, e, i in sections}  # the later namesake wins
    def walk(n, path):
        entries, includes = table[n]
        out = [v for k, v in entries if k == key]
        for inc in includes:
            if inc not in path:
                out += walk(inc, path + [inc])
        return out
    return walk(name, [name])


def main():
    dump = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 18)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n in range(count):
            plain = n % 3 == 0
            text, sections = make_file(rng, plain)
            path = os.path.join(tmp, "f%d.cfg" % n)
            with open(path, "w") as f:
                f.write(text)
            queries = []
            for name, entries, _ in sections:
                for key in sorted({k for k, _ in entries} | {"k", "absent"}):
                    queries.append((name, key))
            stdin = "".join("%s\t%s\n" % q for q in queries)
            got = subprocess.run([dump, path], input=stdin.encode(), capture_output=True, check=True).stdout
            lines = got.decode().splitlines()
            if len(lines) != len(queries):
                print("file %d: %d answers for %d queries" % (n, len(lines), len(queries)))
                failures += 1
                continue
            cp = None
            if plain:
                cp = configparser.ConfigParser(interpolation=None, default_section="\x00none")
                cp.optionxform = str
                cp.read_string(text)
            for (name, key), line in zip(queries, lines):
                values_hex, _, code = line.rpartition("=")
                values = [bytes.fromhex(h).decode() for h in values_hex.split()]
                want = model_values(sections, name, key)
                if values != want or code != "-204":
                    print("file %d [%s] %s: got %r (%s), model %r\n%s" % (n, name, key, values, code, want, text))
                    failures += 1
                if cp is not None and cp.has_option(name, key) and (not values or values[0] != cp.get(name, key)):
                    print("file %d [%s] %s: got %r, configparser %r" % (n, name, key, values, cp.get(name, key)))
                    failures += 1
            if failures > 5:
                break
    if failures:
        sys.exit(1)
    print("%d files agree with the model" % count)


if __name__ == "__main__":
    main()
