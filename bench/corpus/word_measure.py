#!/usr/bin/python3
"""Measures the word-processor print over real documents.

For every document given (files, or folders of them) this tool, written for this program's own benchmarks:
  1. asks LibreOffice for its own plain-text conversion of the document (the reference);
  2. runs the program's layout script (src/platform/wordproc/layout_document.py, or another one with --script) as
     the program runs it: a private office started headless with its own profile and pipe, the job of one print
     (open, the company header with its fields filled, the company footer, the page layout, the PDF), with the
     shipped company template;
  3. notes whether the document was shown or refused (with the script's message), its pages, on how many of them
     the company header stands, whether the header box on the first page is drawn as a tracked change (in the
     revision colour), and the time from the office's start to the end of the script;
  4. reads the text back from the PDF (pdftotext) and counts the share of the reference's words found on the
     pages (bench/corpus/measure.py's counting); the words of the company header and footer, read from an empty
     document's page, are taken off once per page.

With --convert doc,docx,odt each document is also saved by LibreOffice in those formats first (into a scratch
folder) and the copies are measured as well: they go through the office's Word and ODF readers.

  bench/corpus/word_measure.py PATH... [--script FILE] [--label NAME] [--out RESULT.md] [--convert doc,docx,odt]
"""

import argparse
import collections
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from measure import libreoffice_text, share, tokens  # noqa: E402

DOCUMENTS = (".rtf", ".doc", ".docx", ".odt", ".fodt", ".dot", ".dotx", ".ott")
TEMPLATE = os.path.join(ROOT, "db", "demo", "templates", "BlankHeadFoot.html")
FIELDS = {"DOCTITLE": "Lockout Procedure", "REVNO": "3", "HDR1": "Quality Department", "HDR2": "North Site",
          "EFFDATE": "2024/03/05", "REVDATE": "2024/02/01", "PREPBY": "Jane Smith", "APPBY": "Adam Jones",
          "FULLKEY": "AAA-BBB-CCC-7"}


def url(path):
    return pathlib.Path(os.path.abspath(path)).as_uri()


def blocks():
    page = open(TEMPLATE, encoding="utf-8").read()
    found = {}
    for kind in ("header", "footer"):
        m = re.search(r'<div style="mso-element:%s"[^>]*>(.*?)</div>' % kind, page, re.S)
        found[kind] = m.group(1) if m else ""
    for name, value in FIELDS.items():
        found["header"] = found["header"].replace("###%s###" % name, value)
    return found


def lay_out(script, document, pdf, work, timeout):
    """Runs the layout script on the document as the program does; returns (message or None, seconds)."""
    folder = tempfile.mkdtemp(prefix="job-", dir=work)
    base = url(os.path.dirname(TEMPLATE)) + "/"
    for kind, html in blocks().items():
        with open(os.path.join(folder, kind + ".html"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><base href="%s"></head><body>%s</body>'
                    '</html>\n' % (base, html))
    pipe = "vask-wordbench-%d-%s" % (os.getpid(), os.path.basename(folder))
    job = {"pipe": pipe, "connectSeconds": 60, "steps": [
        {"op": "open", "url": url(document), "path": document},
        {"op": "header", "url": url(os.path.join(folder, "header.html"))},
        {"op": "footer", "url": url(os.path.join(folder, "footer.html"))},
        {"op": "layout", "landscape": False, "right": None, "left": None, "bottom": None, "top": None,
         "headerDistance": None, "footerDistance": None},
        {"op": "pdf", "url": url(pdf)}]}
    with open(os.path.join(folder, "job.json"), "w") as f:
        json.dump(job, f)
    shutil.copy(script, os.path.join(folder, "layout_document.py"))
    start = time.monotonic()
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + url(os.path.join(folder, "profile")),
         "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        run = subprocess.run(["/usr/bin/python3", os.path.join(folder, "layout_document.py"),
                              os.path.join(folder, "job.json")], capture_output=True, text=True, timeout=timeout)
        message = None if run.returncode == 0 else (run.stderr.strip().splitlines() or ["status %d" % run.returncode])[-1]
    except subprocess.TimeoutExpired:
        message = "timed out after %d s" % timeout
    seconds = time.monotonic() - start
    try:
        office.wait(15)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(office.pid, 9)
    except ProcessLookupError:
        pass
    shutil.rmtree(folder, ignore_errors=True)
    return message, seconds


def pdf_pages(pdf):
    out = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
    return out.split("\f")[:-1] if "\f" in out else [out]


def header_marked(pdf, work):
    """Whether the header box on the first page shows the revision colour (the company header has none; a tracked
    insertion is drawn in its author's colour, underlined)."""
    box = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"], capture_output=True,
                         text=True).stdout
    bottoms = [float(m.group(1)) for m in re.finditer(r'yMax="([0-9.]+)">(?:Approved|Jones)<', box)]
    if not bottoms:
        return None
    bottom = min(bottoms) + 4
    stem = os.path.join(work, "page")
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, stem], check=True)
    data = open(stem + ".ppm", "rb").read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(m.group(1)), int(m.group(2))
    pixels = data[m.end():]
    colored = 0
    for y in range(0, min(height, int(bottom))):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if max(r, g, b) - min(r, g, b) > 60:
                colored += 1
    return colored > 0


def measure(script, path, work, profile, header_words, timeout):
    row = {"document": os.path.basename(path)}
    reference = libreoffice_text(path, work, profile)
    pdf = os.path.join(work, "out.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    message, seconds = lay_out(script, path, pdf, work, timeout)
    row["seconds"] = seconds
    if message or not os.path.exists(pdf):
        row["result"] = "refused: " + (message or "no PDF")
        return row
    pages = pdf_pages(pdf)
    row["result"] = "shown"
    row["pages"] = len(pages)
    row["with header"] = sum(1 for p in pages if FIELDS["DOCTITLE"] in p)
    row["header marked"] = header_marked(pdf, work)
    found = collections.Counter(tokens("\n".join(pages)))
    for word, n in header_words.items():
        found[word] = max(0, found[word] - n * len(pages))
    if reference is not None:
        value, missing = share(tokens(reference), list(found.elements()))
        row["text found"] = value
        row["missing"] = missing[:8]
    return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--script", default=os.path.join(ROOT, "src", "platform", "wordproc", "layout_document.py"))
    parser.add_argument("--label", default="")
    parser.add_argument("--out")
    parser.add_argument("--convert", default="")
    parser.add_argument("--timeout", type=int, default=180)
    args = parser.parse_args()

    files = []
    for p in args.paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p) if n.lower().endswith(DOCUMENTS))
        else:
            files.append(p)
    work = tempfile.mkdtemp(prefix="wordbench-")
    profile = os.path.join(work, "profile")
    if args.convert:
        converted = os.path.join(work, "converted")
        for kind in args.convert.split(","):
            for f in list(files):
                if f.lower().endswith(".rtf"):
                    subprocess.run(["soffice", "-env:UserInstallation=" + url(profile), "--headless", "--norestore",
                                    "--convert-to", kind, "--outdir", os.path.join(converted, kind), f],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
            folder = os.path.join(converted, kind)
            if os.path.isdir(folder):
                files += sorted(os.path.join(folder, n) for n in os.listdir(folder))

    empty = os.path.join(work, "empty.rtf")
    with open(empty, "w") as f:
        f.write("{\\rtf1\\ansi\\pard\\par}")
    pdf = os.path.join(work, "empty.pdf")
    message, _ = lay_out(args.script, empty, pdf, work, args.timeout)
    header_words = collections.Counter(tokens(pdf_pages(pdf)[0])) if not message else collections.Counter()

    rows = []
    for f in files:
        row = measure(args.script, f, work, profile, header_words, args.timeout)
        kind = os.path.splitext(f)[1].lstrip(".")
        if os.sep + "converted" + os.sep in f:
            row["document"] += " (saved by LibreOffice as %s)" % kind
        rows.append(row)
        print(json.dumps(row, default=str), file=sys.stderr, flush=True)

    lines = ["| document | result | pages | pages with the company header | header drawn as a change | text found "
             "| seconds | missing (first words) |", "|---|---|---|---|---|---|---|---|"]
    for r in rows:
        tf = r.get("text found")
        marked = r.get("header marked")
        lines.append("| %s | %s | %s | %s | %s | %s | %.1f | %s |" % (
            r["document"], r["result"], r.get("pages", ""), r.get("with header", ""),
            "" if marked is None else ("yes" if marked else "no"),
            "" if tf is None else "%d %%" % round(100 * tf), r["seconds"], " ".join(r.get("missing", []))))
    shown = sum(1 for r in rows if r["result"] == "shown")
    whole = sum(1 for r in rows if r.get("with header") and r.get("with header") == r.get("pages"))
    marked = sum(1 for r in rows if r.get("header marked"))
    times = sorted(r["seconds"] for r in rows if r["result"] == "shown")
    summary = ("%s: %d documents; shown %d, refused %d; the company header on every page of %d; header drawn as a "
               "change in %d; seconds per shown document: median %.1f, longest %.1f" % (
                   args.label or args.script, len(rows), shown, len(rows) - shown, whole, marked,
                   times[len(times) // 2] if times else 0, times[-1] if times else 0))
    text = summary + "\n\n" + "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
