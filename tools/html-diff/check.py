#!/usr/bin/python3
"""The sanitiser's visible text and link targets, held against chromium.

Debian's chromium (driven by playwright-core from web/node_modules, one
launch for the whole run: chromium_reference.mjs) parses each input as the
children of a div in a no-quirks document, by today's HTML standard, the
way the message frame would parse the markup if it were shown raw; what the
sanitiser removes on purpose is then taken out of that tree (below). The
sanitiser's output, read by chromium inside the message frame's document,
must show the same text, each piece of it under the same link.

Inputs: the newsletter corpus (../shared/corpus beside the source tree, or
$OV_CORPUS), documents of the structure fuzzer's kind and documents made
mostly of foreign content, links and tables, both from fixed seeds by the
probe. A missing corpus or browser is skipped (exit 77), and fails under
CI=true.

Usage: check.py PATH-OF-html-diff-probe
       check.py PATH-OF-html-diff-probe --count KIND:SEED:COUNT...
The second form only counts, over the documents named (KIND generate or
foreign), those whose shown text differs and those whose text under links
differs, and always exits 0; OV_HTML_DIFF_SANITISER names another
build's probe to sanitise them with.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile

# (kind, seed, count): documents made by the probe. The first seeds of the
# structure fuzzer's kind held the faults this check was first written for
# (HTML that breaks out of svg or math lost with all that followed it, a
# link inside a table's link); the foreign ones, text lost after an end tag
# that leaves foreign content.
SEEDS = [("generate", 1, 200), ("generate", 2, 200), ("generate", 3, 200), ("generate", 85, 200),
         ("foreign", 1, 300), ("foreign", 2, 300)]

# Written out: each a way the sanitiser once showed otherwise than a browser.
FIXTURES = [
    "<math><mi>x</mi><p>para one</p><p>para two</p>",
    '<svg><path d="M0"><table><tr><td>cell</td></tr></table>tail',
    "<p>x<svg><font color=red>f</font></svg>y",
    "<a href=A><table><a href=B>text",
    "<a href=A><b><table><tr><td>cell</td></tr><a href=B>text</a></table>more</b></a>",
    "<a href=A><object><a href=B>t</a>u</object>v",
    "<table><select><style>p{color:red}</style></select></table>after",
    "<div><svg><path></p>after p end<span>x</span></div>",
    "<math><mi>x</mi></p>tail",
    "<p>one<svg><g></br>tail</g></svg></p>",
    "<svg><foreignObject><p><table></table></svg>olive",
    "</><svg></foreignObject></svg>olive",
    "<a href=A><p><table><td>t</table></a>",
]

# Documents on which chromium reads otherwise than the sanitiser for a
# reason of its own, each with the reason.
SELECT_CONTENT = (
    "chromium's parser keeps inside a select much that gumbo 0.10.1 ends the select for or moves out of it "
    "(other elements, an input or keygen, a table's parts), and draws none of it but the options"
)
CHROMIUM_DIFFERS = {
    "generate seed 1 document 67": SELECT_CONTENT,
    "generate seed 1 document 100": SELECT_CONTENT,
    "generate seed 1 document 134": SELECT_CONTENT,
    "generate seed 1 document 155": SELECT_CONTENT,
    "generate seed 1 document 163": SELECT_CONTENT,
    "generate seed 2 document 13": SELECT_CONTENT,
    "generate seed 2 document 64": SELECT_CONTENT,
    "generate seed 2 document 105": SELECT_CONTENT,
    "generate seed 2 document 166": SELECT_CONTENT,
    "generate seed 2 document 179": SELECT_CONTENT,
    "generate seed 2 document 191": SELECT_CONTENT,
    "generate seed 3 document 6": SELECT_CONTENT,
    "generate seed 3 document 30": SELECT_CONTENT,
    "generate seed 3 document 49": SELECT_CONTENT,
    "generate seed 3 document 103": SELECT_CONTENT,
    "generate seed 3 document 135": SELECT_CONTENT,
    "generate seed 3 document 148": SELECT_CONTENT,
    "generate seed 3 document 159": SELECT_CONTENT,
    "generate seed 3 document 176": SELECT_CONTENT,
    "generate seed 3 document 181": SELECT_CONTENT,
    "generate seed 3 document 183": SELECT_CONTENT,
    "generate seed 85 document 31": SELECT_CONTENT,
    "generate seed 85 document 170": SELECT_CONTENT,
    "foreign seed 2 document 232": "chromium reads the end tag </foreignObject> from inside svg as the svg "
    "element's name, so it does not close the HTML element foreignobject open around the svg, as the standard's "
    "rule for any other end tag would",
}

# Removed with everything in them, by rule: their content is never shown
# (script, style, title), is parsed by other rules and would come out as
# other markup when read again (svg and math), or is inert until a script
# uses it (template).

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


def segments(pieces, reference):
    """[(link, text)]: the visible text in order, white space taken out, each
    piece under the link a click on it follows (the innermost a with an
    address), consecutive pieces of one link joined."""
    out = []
    for links, text in pieces:
        href = None
        for value in links:
            target = reference_href(value) if reference else value
            if target is not None:
                href = target
                break
        if reference:
            text = PART_ADDRESS.sub(r"ov-part://\1/\2", text)
        text = "".join(text.split())
        if not text:
            continue
        if out and out[-1][0] == href:
            out[-1] = (href, out[-1][1] + text)
        else:
            out.append((href, text))
    return out


def compare(name, source, cleaned, want_pieces, got_pieces):
    want = segments(want_pieces, reference=True)
    got = segments(got_pieces, reference=False)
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


def losses(want_pieces, got_pieces):
    """(text lost, link text lost): whether the shown text differs at all,
    and whether the text shown under links (with their addresses) does."""
    want = segments(want_pieces, reference=True)
    got = segments(got_pieces, reference=False)
    text = "".join(t for _, t in want) != "".join(t for _, t in got)
    linked = [p for p in want if p[0] is not None] != [p for p in got if p[0] is not None]
    return text, linked


def node_binary():
    here = os.path.dirname(os.path.abspath(__file__))
    own = os.path.join(here, "..", "..", ".cache", "node", "bin", "node")
    return own if os.path.exists(own) else shutil.which("node")


def skip_or_fail(why):
    if os.environ.get("CI") == "true":
        print(why)
        return 1
    print(f"skipped: {why}")
    return 77


def read_in_chromium(pairs):
    """[(input pieces, sanitised pieces)] for [(name, input, sanitised)], or
    the reason chromium could not be asked."""
    node = node_binary()
    if node is None:
        return None, "no node on this machine to drive chromium"
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "chromium_reference.mjs")
    done = subprocess.run(
        [node, script],
        input=json.dumps([[source, cleaned] for _, source, cleaned in pairs]).encode(),
        capture_output=True,
    )
    if done.returncode == 77:
        return None, done.stderr.decode(errors="replace").strip()
    if done.returncode != 0:
        sys.exit(f"chromium_reference.mjs failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return json.loads(done.stdout), None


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
    default every fifth mail of html/ (kept short for two cores); all of
    html/ and html-large/ with OV_HTML_DIFF_ALL=1."""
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


def sanitised_pairs(probe, named):
    cleaned = run_probe(probe, ["sanitise"], [doc for _, doc in named])
    if len(cleaned) != len(named):
        sys.exit(f"the probe answered {len(cleaned)} documents for {len(named)}")
    # Both sides as the frame reads them: bytes that are not UTF-8 become
    # U+FFFD on the way in, as the sanitiser's own reading makes them.
    return [
        (name, doc.decode("utf-8", errors="replace"), out.decode("utf-8"))
        for (name, doc), out in zip(named, cleaned)
    ]


def generated(probe, seeds):
    named = []
    for kind, seed, count in seeds:
        for i, doc in enumerate(run_probe(probe, [kind, str(seed), str(count)])):
            named.append((f"{kind} seed {seed} document {i}", doc))
    return named


def count_only(probe, specs):
    seeds = []
    for spec in specs:
        kind, seed, count = spec.split(":")
        seeds.append((kind, int(seed), int(count)))
    # Another build's probe may sanitise the same documents (an older one
    # that makes only some of them), for a count before and after a change.
    pairs = sanitised_pairs(os.environ.get("OV_HTML_DIFF_SANITISER", probe), generated(probe, seeds))
    read, why = read_in_chromium(pairs)
    if read is None:
        sys.exit(why)
    text = linked = 0
    for want, got in read:
        t, l = losses(want, got)
        text += t
        linked += l
    print(f"{len(pairs)} documents: {text} show other text than chromium, {linked} other text under links")
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[2] == "--count":
        return count_only(sys.argv[1], sys.argv[3:])
    if len(sys.argv) != 2:
        sys.exit("usage: check.py PATH-OF-html-diff-probe [--count KIND:SEED:COUNT...]")
    probe = sys.argv[1]
    named = [(f"fixture {i}", doc.encode()) for i, doc in enumerate(FIXTURES)]
    named += generated(probe, SEEDS)
    corpus, where = newsletters()
    if corpus is not None:
        named += corpus
    pairs = sanitised_pairs(probe, named)
    read, why = read_in_chromium(pairs)
    if read is None:
        return skip_or_fail(why)
    found = [f for f in (compare(*pair, want, got) for pair, (want, got) in zip(pairs, read)) if f]
    faults = [f for f in found if f.split(":", 1)[0] not in CHROMIUM_DIFFERS]
    for f in found:
        name = f.split(":", 1)[0]
        if name in CHROMIUM_DIFFERS:
            print(f"{name}: differs as listed: {CHROMIUM_DIFFERS[name]}")
    for f in faults[:25]:
        print(f)
    made = sum(count for _, _, count in SEEDS)
    print(
        f"html_differential: {len(pairs) - len(found)} of {len(pairs)} documents agree, "
        f"{len(found) - len(faults)} differ as listed, {len(faults)} otherwise "
        f"({made} generated, {len(FIXTURES)} written out, {len(pairs) - made - len(FIXTURES)} newsletters)"
    )
    if faults:
        return 1
    if corpus is None:
        return skip_or_fail(f"the newsletter corpus is not on this machine: {where} (set OV_CORPUS)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
