#!/usr/bin/python3
"""The sanitiser's visible text and link targets, held against html5lib.

html5lib (Debian's python3-html5lib, written by nobody here) parses each
input as the children of a div, the way the message frame would parse the
markup if it were shown raw; what the sanitiser removes on purpose is then
taken out of that tree (below). The sanitiser's output, parsed by html5lib
the same way, must show the same text, each piece of it under the same link.

Inputs: the newsletter corpus (../shared/corpus beside the source tree, or
$OV_CORPUS), and documents of the structure fuzzer's kind made from fixed
seeds by the probe. A missing corpus is skipped (exit 77), and fails under
CI=true. Usage: check.py PATH-OF-html-diff-probe
"""

import io
import multiprocessing
import os
import re
import struct
import subprocess
import sys
import tarfile

import html5lib

# (seed, count): documents of the structure fuzzer's kind. The first seeds
# held the faults this check was written for (HTML that breaks out of svg or
# math lost with all that followed it, a link inside a table's link).
SEEDS = [(1, 200), (2, 200), (3, 200), (85, 200)]

# Written out: each a way the sanitiser once showed otherwise than a browser.
FIXTURES = [
    "<math><mi>x</mi><p>para one</p><p>para two</p>",
    '<svg><path d="M0"><table><tr><td>cell</td></tr></table>tail',
    "<p>x<svg><font color=red>f</font></svg>y",
    "<a href=A><table><a href=B>text",
    "<a href=A><b><table><tr><td>cell</td></tr><a href=B>text</a></table>more</b></a>",
    "<a href=A><object><a href=B>t</a>u</object>v",
    "<table><select><style>p{color:red}</style></select></table>after",
]

# Generated documents on which html5lib 1.1 reads otherwise than the HTML
# standard (and gumbo, and browsers) on purpose-free ground, each with the
# rule html5lib misses. Text inside a template is never shown either way.
TEMPLATE_MODES = (
    "html5lib 1.1 reads template tags in a few insertion modes only: where the standard opens or ends a "
    "template from a select, column group, table, row or cell, html5lib goes on otherwise"
)
HTML5LIB_DIFFERS = {
    "seed 1 document 8": TEMPLATE_MODES,
    "seed 1 document 67": TEMPLATE_MODES,
    "seed 1 document 160": TEMPLATE_MODES,
    "seed 1 document 197": TEMPLATE_MODES,
    "seed 2 document 104": TEMPLATE_MODES,
    "seed 3 document 95": "an end tag from inside MathML stops at a MathML text integration point, which is "
    "special; html5lib walks past it and closes an option below",
    "seed 3 document 155": TEMPLATE_MODES,
    "seed 3 document 166": TEMPLATE_MODES,
    "seed 85 document 5": TEMPLATE_MODES,
    "seed 85 document 83": TEMPLATE_MODES,
}

# Removed with everything in them, by rule: their content is never shown
# (script, style, title), is parsed by other rules and would come out as
# other markup when read again (svg and math), or is inert until a script
# uses it (template).
DROPPED = {"script", "style", "title", "template"}

ALLOWED_SCHEMES = {"http", "https", "mailto", "tel", "cid", "data"}
PART_ADDRESS = re.compile(
    r"(?:https?://[^\"'\t\n\f\r /]+)?(?:/v1)?/(?:mailbox/)?messages/([0-9a-fA-F-]{36})/parts/([0-9a-fA-F-]{36})"
)
UNICODE_SPACES = "\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff"


def url_scheme(value):
    """The lower-case scheme the URL parser reads in an address, or ""."""
    stripped = value.strip("".join(chr(c) for c in range(0x21)))
    stripped = stripped.replace("\t", "").replace("\n", "").replace("\r", "")
    m = re.match(r"([A-Za-z][A-Za-z0-9+.-]*):", stripped)
    return m.group(1).lower() if m else ""


def reference_href(value):
    """The link a browser follows once the sanitiser has filtered it, or None
    when the sanitiser removes it (another scheme, any data: link)."""
    for candidate in (value, value.lstrip("".join(chr(c) for c in range(0x21)) + UNICODE_SPACES)):
        scheme = url_scheme(candidate)
        if scheme and scheme not in ALLOWED_SCHEMES:
            return None
    if url_scheme(value) == "data":
        return None
    return PART_ADDRESS.sub(r"ov-part://\1/\2", value)


def is_dropped(node):
    # Elements of another namespace (svg, math and what is inside them) carry
    # it; HTML elements have none with namespaceHTMLElements off.
    return node.tagName in DROPPED or node.namespaceURI is not None


def segments(markup, reference):
    """[(link, text)]: the visible text in order, white space taken out, each
    piece under the link a click on it follows (the innermost a with an
    address), consecutive pieces of one link joined."""
    # The DOM tree builder: html5lib's etree builder loses what the parser
    # places before a table at the top of a fragment.
    root = html5lib.parseFragment(markup, container="div", treebuilder="dom", namespaceHTMLElements=False)
    out = []

    def add(text, href):
        if reference:
            text = PART_ADDRESS.sub(r"ov-part://\1/\2", text)
        text = "".join(text.split())
        if not text:
            return
        if out and out[-1][0] == href:
            out[-1] = (href, out[-1][1] + text)
        else:
            out.append((href, text))

    # Iterative: some mail nests deeper than Python's recursion allows.
    stack = [(child, None) for child in reversed(root.childNodes)]
    while stack:
        node, href = stack.pop()
        if node.nodeType == node.TEXT_NODE:
            add(node.data, href)
            continue
        if node.nodeType != node.ELEMENT_NODE or is_dropped(node):
            continue  # comments, and what is removed by rule
        if node.tagName == "a" and node.hasAttribute("href"):
            value = node.getAttribute("href")
            target = reference_href(value) if reference else value
            if target is not None:
                href = target
        # A select shows its options only: text beside them (a style or a
        # script the select ignored leaves its content there) is not shown.
        stack.extend(
            (child, href)
            for child in reversed(node.childNodes)
            if not (node.tagName == "select" and child.nodeType == child.TEXT_NODE)
        )
    return out


def compare(pair):
    name, source, cleaned = pair
    want = segments(source, reference=True)
    got = segments(cleaned, reference=False)
    if want == got:
        return None
    at = next((i for i, (w, g) in enumerate(zip(want, got)) if w != g), min(len(want), len(got)))
    return (
        f"{name}: the sanitised markup shows otherwise than the parse of its input, from piece {at}\n"
        f"  expected: {want[at:at + 3]}\n"
        f"  shown:    {got[at:at + 3]}\n"
        f"  input:    {source[:600]!r}\n"
        f"  output:   {cleaned[:600]!r}"
    )


def frames(data):
    out, at = [], 0
    while at < len(data):
        (n,) = struct.unpack_from("<I", data, at)
        out.append(data[at + 4 : at + 4 + n])
        at += 4 + n
    return out


def framed(docs):
    return b"".join(struct.pack("<I", len(d)) + d for d in docs)


def run_probe(probe, args, docs=None):
    done = subprocess.run([probe, *args], input=framed(docs) if docs is not None else None, capture_output=True)
    if done.returncode != 0:
        sys.exit(f"html-diff-probe {' '.join(args)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return frames(done.stdout)


def newsletters():
    """The corpus's mails by name, or None and where it was looked for. By
    default every fifth mail of html/ (html5lib reads about 2 MB/s, and the
    whole corpus twice is half a minute of two cores); all of html/ and
    html-large/ with OV_HTML_DIFF_ALL=1."""
    root = os.environ.get("OV_CORPUS") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus"
    )
    tar = os.path.join(root, "newsletters", "newsletters.tar.xz")
    if not os.path.exists(tar):
        return None, tar
    every = os.environ.get("OV_HTML_DIFF_ALL") == "1"
    docs = []
    # Read as a stream: a compressed archive read member by member out of
    # order is decompressed again from its start for each.
    with tarfile.open(tar, "r|xz") as t:
        for m in t:
            if m.isfile() and m.name.endswith(".html"):
                docs.append((m.name, t.extractfile(m).read()))
    docs.sort()
    if not every:
        small = [d for d in docs if "html-large/" not in d[0]]
        docs = small[::5]
    return docs, tar


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check.py PATH-OF-html-diff-probe")
    probe = sys.argv[1]
    named = [(f"fixture {i}", doc.encode()) for i, doc in enumerate(FIXTURES)]
    for seed, count in SEEDS:
        for i, doc in enumerate(run_probe(probe, ["generate", str(seed), str(count)])):
            named.append((f"seed {seed} document {i}", doc))
    corpus, where = newsletters()
    if corpus is not None:
        named += corpus
    cleaned = run_probe(probe, ["sanitise"], [doc for _, doc in named])
    if len(cleaned) != len(named):
        sys.exit(f"the probe answered {len(cleaned)} documents for {len(named)}")
    # Both sides as the frame reads them: bytes that are not UTF-8 become
    # U+FFFD on the way in, as the sanitiser's own reading makes them.
    pairs = [
        (name, doc.decode("utf-8", errors="replace"), out.decode("utf-8"))
        for (name, doc), out in zip(named, cleaned)
    ]
    workers = max(1, min(4, os.cpu_count() or 1))
    with multiprocessing.Pool(workers) as pool:
        found = [f for f in pool.imap(compare, pairs, chunksize=4) if f]
    faults = [f for f in found if f.split(":", 1)[0] not in HTML5LIB_DIFFERS]
    for f in found:
        name = f.split(":", 1)[0]
        if name in HTML5LIB_DIFFERS:
            print(f"{name}: differs as listed: {HTML5LIB_DIFFERS[name]}")
    for f in faults[:25]:
        print(f)
    generated = sum(count for _, count in SEEDS)
    print(
        f"html_differential: {len(pairs) - len(found)} of {len(pairs)} documents agree, "
        f"{len(found) - len(faults)} differ as listed, {len(faults)} otherwise "
        f"({generated} generated, {len(FIXTURES)} written out, {len(pairs) - generated - len(FIXTURES)} newsletters)"
    )
    if faults:
        return 1
    if corpus is None:
        if os.environ.get("CI") == "true":
            print(f"the newsletter corpus is missing: {where} (set OV_CORPUS)")
            return 1
        print(f"skipped: the newsletter corpus is not on this machine: {where} (set OV_CORPUS)")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
