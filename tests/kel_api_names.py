"""The exported names the public headers declare.

A name is exported when its declaration carries KEL_API, which kel_base.h
defines as the default-visibility attribute.  The headers are run through
the C preprocessor first, so that declarations made by macros (member lists
expanded by an X-macro) count like written ones; the line markers of the
output tell which header each declaration comes from.
"""
import os
import re
import subprocess

_EXPORT_MARK = 'visibility("default")'
_LINE_MARKER = re.compile(r'^#\s*(\d+)\s+"([^"]*)"')
_IDENT = re.compile(r"[A-Za-z_]\w*")


def _preprocess(cc, include_dir):
    headers = sorted(f for f in os.listdir(include_dir) if f.endswith(".h"))
    source = "".join(f'#include "{h}"\n' for h in headers)
    out = subprocess.run([cc, "-E", "-std=c99", "-x", "c", "-DKEL_BUILDING", "-I", os.path.realpath(include_dir), "-"],
                         input=source, check=True, capture_output=True, text=True).stdout
    return headers, out


def _chunks(text, include_dir):
    """Top-level declarations of the preprocessed text, each with its header
    (the file the declaration ends in, when that is a public header)."""
    include_dir = os.path.realpath(include_dir)
    current = None
    buf = []
    depth_brace = depth_paren = 0
    for line in text.splitlines():
        m = _LINE_MARKER.match(line)
        if m:
            path = os.path.realpath(m.group(2)) if m.group(2)[:1] != "<" else ""
            current = os.path.basename(path) if os.path.dirname(path) == include_dir else None
            continue
        for ch in line + "\n":
            buf.append(ch)
            if ch == "(":
                depth_paren += 1
            elif ch == ")":
                depth_paren -= 1
            elif ch == "{":
                depth_brace += 1
            elif ch == "}":
                depth_brace -= 1
                if depth_brace == 0 and depth_paren == 0:
                    text_so_far = "".join(buf)
                    head = text_so_far.split("{", 1)[0].rstrip()
                    if head.endswith(")"):  # a function definition ends here
                        yield "".join(buf), current
                        buf = []
            elif ch == ";" and depth_brace == 0 and depth_paren == 0:
                yield "".join(buf), current
                buf = []


def _strip_attributes(decl):
    out = []
    i = 0
    while i < len(decl):
        if decl.startswith("__attribute__", i):
            j = decl.index("(", i)
            depth = 0
            while True:
                if decl[j] == "(":
                    depth += 1
                elif decl[j] == ")":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            i = j + 1
            out.append(" ")
        else:
            out.append(decl[i])
            i += 1
    return "".join(out)


def _declared_name(decl):
    decl = _strip_attributes(decl).split("{", 1)[0].split("=", 1)[0]
    p = decl.find("(")
    if p < 0:  # an object: the last identifier before any array bounds
        names = _IDENT.findall(decl.split("[", 1)[0])
        return names[-1] if names else None
    rest = decl[p + 1:].lstrip()
    if rest.startswith("*"):  # a pointer declarator: (*name)(...)
        m = _IDENT.search(rest)
        return m.group(0) if m else None
    names = _IDENT.findall(decl[:p])
    return names[-1] if names else None


def api_names(cc, include_dir):
    """{name: header} of every KEL_API declaration of the public headers."""
    _, text = _preprocess(cc, include_dir)
    names = {}
    for decl, header in _chunks(text, include_dir):
        if header is None or _EXPORT_MARK not in decl:
            continue
        name = _declared_name(decl)
        if name:
            names.setdefault(name, header)
    return names


def public_headers(include_dir):
    return sorted(f for f in os.listdir(include_dir) if f.endswith(".h"))
