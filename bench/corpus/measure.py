#!/usr/bin/python3
"""Measures how much of each real document the print form shows.

For every document in a folder this tool, written for this program's own benchmarks:
  1. asks LibreOffice for its own plain-text conversion of the document (the reference);
  2. previews the document through the print form with `vask-printbench document FILE P`, which writes the laid-out
     pages to a PDF file when VASK_PRINTBENCH_SHOTS names a folder;
  3. reads the text back from that PDF (pdftotext) and counts the share of the reference's words found on the
     pages. East Asian text has no spaces between words, so there every Han, kana and Hangul letter counts as a word
     of its own;
  4. notes whether the document was shown or refused (and why), the time to the first page and the peak memory.

The words of the print form's own header box (read from an empty document's pages) are not counted as the
document's. Where the PDF has East Asian letters but embeds no font that has them, the page showed empty boxes and
those letters count as missing. vask-printbench writes no PDF for 50 pages or more: such documents get no share.

It prints one markdown table (and writes it with --out). Facts about each file (which program wrote it, its language
and code page, where it came from) are read from sources.tsv beside the documents or given with --sources.

  bench/corpus/measure.py DIR [--bench build/bench/vask-printbench] [--out RESULT.md] [--label before]
                          [--keep TEXTDIR] [--fontconfig FILE]
"""

import argparse
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unicodedata


DOCUMENTS = (".rtf", ".htm", ".html", ".odt", ".fodt", ".doc", ".docx", ".xml")


def is_east_asian(ch):
    o = ord(ch)
    return (0x3040 <= o <= 0x30FF or 0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF or 0xAC00 <= o <= 0xD7AF
            or 0xF900 <= o <= 0xFAFF or 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F or 0xFF66 <= o <= 0xFF9F
            or 0x20000 <= o <= 0x2FFFF)


def tokens(text):
    """Words of the text, lower case, without surrounding punctuation; each East Asian letter a token of its own."""
    text = unicodedata.normalize("NFKC", text)
    out = []
    for word in text.split():
        run = []
        for ch in word:
            if is_east_asian(ch):
                if run:
                    out.append("".join(run))
                    run = []
                out.append(ch)
            else:
                run.append(ch)
        if run:
            out.append("".join(run))
    result = []
    for t in out:
        t = t.strip(".,;:!?()[]{}\"'`«»“”‘’„‚-–—…·•*/\\|<>").casefold()
        if t:
            result.append(t)
    return result


def share(reference, found):
    """Share of the reference's tokens (counted with repeats) that the found text holds too."""
    ref = collections.Counter(reference)
    have = collections.Counter(found)
    total = sum(ref.values())
    if total == 0:
        return None, []
    hit = sum(min(n, have[t]) for t, n in ref.items())
    missing = [t for t, n in ref.items() if have[t] < n]
    return hit / total, missing


def libreoffice_text(path, workdir, profile):
    out = os.path.join(workdir, "ref")
    os.makedirs(out, exist_ok=True)
    cmd = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
           "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out, path]
    try:
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    except subprocess.TimeoutExpired:
        return None
    txt = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".txt")
    if not os.path.exists(txt):
        return None
    with open(txt, encoding="utf-8", errors="replace") as f:
        return f.read().lstrip("\ufeff")


def print_form(bench, path, workdir, timeout, fontconfig=None):
    shots = os.path.join(workdir, "shots")
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    env = dict(os.environ, VASK_PRINTBENCH_SHOTS=shots, QT_QPA_PLATFORM="offscreen")
    if fontconfig:
        env["FONTCONFIG_FILE"] = fontconfig
    start = time.monotonic()
    try:
        proc = subprocess.run([bench, "document", path, "P"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"result": "timeout", "reason": "no answer in %d s" % timeout}
    wall = time.monotonic() - start
    out = proc.stdout.decode("utf-8", "replace")
    info = {"wall": wall, "rc": proc.returncode}
    m = re.search(r"^document .*$", out, re.M)
    fields = dict(re.findall(r"(\S+)=(\S+)", m.group(0))) if m else {}
    info["pages"] = int(fields.get("pages", "0"))
    info["first_ms"] = fields.get("first-page-ms", "-")
    info["peak_mb"] = fields.get("peak-mb", "-")
    reasons = re.findall(r"^  reason: (.*)$", out, re.M) + re.findall(r"^  message: (.*)$", out, re.M)
    if proc.returncode < 0:
        info["result"] = "crash"
        info["reason"] = "signal %d" % -proc.returncode
    elif proc.returncode != 0 or fields.get("loaded") != "1":
        info["result"] = "refused"
        info["reason"] = "; ".join(reasons) or proc.stderr.decode("utf-8", "replace").strip()[-200:]
    elif info["pages"] == 0:
        info["result"] = "refused"
        info["reason"] = "no pages"
    else:
        info["result"] = "shown"
        info["reason"] = "; ".join(reasons)
    pdfs = [f for f in os.listdir(shots) if f.endswith(".pdf")]
    info["text"] = None
    info["cjk_font"] = None
    if pdfs:
        info["cjk_font"] = embeds_east_asian_font(os.path.join(shots, pdfs[0]))
        txt = os.path.join(workdir, "pages.txt")
        # -raw: the words in the order they were drawn; the layout mode would join a word broken after a hyphen at
        # the end of a line ("1998-" "1999" -> "19981999"). Only which words are there counts, not their order.
        subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", os.path.join(shots, pdfs[0]), txt],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(txt):
            with open(txt, encoding="utf-8", errors="replace") as f:
                info["text"] = f.read()
    return info


def embeds_east_asian_font(pdf):
    """Whether the PDF embeds a font that has Han, kana or Hangul letters: pdftotext reads a letter back even where
    the page drew an empty box because no font had it."""
    out = subprocess.run(["pdffonts", pdf], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    for line in out.splitlines()[2:]:
        name = line.split()[0].split("+")[-1] if line.split() else ""
        if not name:
            continue
        for lang in ("ja", "zh-cn", "ko"):
            found = subprocess.run(["fc-list", ":postscriptname=%s:lang=%s" % (name, lang), "family"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip()
            if found:
                return True
    return False


def read_sources(path):
    rows = {}
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
        head = lines[0]
        for cols in lines[1:]:
            rows[cols[0]] = dict(zip(head, cols))
    return rows


def pct(x):
    return "n/a" if x is None else "%d %%" % round(100 * x)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder")
    ap.add_argument("--bench", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bench",
                                                    "vask-printbench"))
    ap.add_argument("--sources")
    ap.add_argument("--out")
    ap.add_argument("--label", default="run")
    ap.add_argument("--timeout", type=int, default=120)
    ap.add_argument("--keep", help="folder to keep each document's reference and page text in")
    ap.add_argument("--fontconfig", help="fontconfig file for the program's run (e.g. one without East Asian fonts)")
    args = ap.parse_args()

    sources = read_sources(args.sources or os.path.join(args.folder, "sources.tsv"))
    files = sorted(f for f in os.listdir(args.folder) if f.lower().endswith(DOCUMENTS) and
                   os.path.isfile(os.path.join(args.folder, f)))
    rows = []
    with tempfile.TemporaryDirectory(prefix="vask-corpus-") as tmp:
        profile = os.path.join(tmp, "profile")
        # The print form's own header box (title, revision, page number...) is on every page: an empty document shows
        # what it adds, so that its words are not counted as the document's.
        empty = os.path.join(tmp, "empty.rtf")
        with open(empty, "w") as f:
            f.write("{\\rtf1\\ansi }")
        os.makedirs(os.path.join(tmp, "base"))
        header = collections.Counter(tokens(print_form(os.path.abspath(args.bench), empty, os.path.join(tmp, "base"),
                                                       args.timeout, args.fontconfig).get("text") or ""))
        for name in files:
            path = os.path.abspath(os.path.join(args.folder, name))
            work = os.path.join(tmp, "work")
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            ref = libreoffice_text(path, work, profile)
            info = print_form(os.path.abspath(args.bench), path, work, args.timeout, args.fontconfig)
            ref_tokens = tokens(ref or "")
            # The header's words once per page; its numbers are the page's own: 1, 2, 3...
            pages = max(1, info.get("pages", 1))
            boxes = collections.Counter({t: n * pages for t, n in header.items() if not t.isdigit()})
            boxes.update(str(n) for n in range(1, pages + 1))
            page_tokens = list((collections.Counter(tokens(info.get("text") or "")) - boxes).elements())
            drew_east_asian = any(len(t) == 1 and is_east_asian(t) for t in page_tokens)
            if info.get("cjk_font") is False:
                # Without a font that has them the page shows boxes, whatever the PDF's text layer says.
                page_tokens = [t for t in page_tokens if not (len(t) == 1 and is_east_asian(t))]
            total, missing = share(ref_tokens, page_tokens)
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                stem = os.path.join(args.keep, name)
                with open(stem + ".reference.txt", "w", encoding="utf-8") as f:
                    f.write(ref or "")
                with open(stem + ".pages.txt", "w", encoding="utf-8") as f:
                    f.write(info.get("text") or "")
            ea_ref = [t for t in ref_tokens if len(t) == 1 and is_east_asian(t)]
            ea, _ = share(ea_ref, page_tokens)
            if info["result"] == "shown" and info.get("text") is None:
                total = ea = None
                info["reason"] = ((info.get("reason") or "") + "; no PDF written (50 pages or more)").lstrip("; ")
            elif info["result"] != "shown":
                total = 0.0 if ref_tokens else None
                ea = 0.0 if ea_ref else None
            elif drew_east_asian and info.get("cjk_font") is False:
                info["reason"] = ((info.get("reason") or "") + "; no font with East Asian letters in the PDF: "
                                  "they show as empty boxes").lstrip("; ")
            meta = sources.get(name, {})
            rows.append({"name": name, "meta": meta, "info": info, "share": total, "ea": ea,
                         "ref_words": len(ref_tokens), "missing": missing})
            print("%-48s %-8s %5s %5s" % (name, info["result"], pct(total), pct(ea)), file=sys.stderr)

    lines = ["# Corpus run: %s" % args.label, "",
             "| document | written by | language / code page | result | pages | words in reference | text found | "
             "East Asian letters found | first page ms | peak MB | note |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        i, m = r["info"], r["meta"]
        note = i.get("reason", "")
        if r["missing"] and r["share"] is not None and r["share"] < 1:
            note = (note + "; " if note else "") + "missing e.g. " + " ".join(r["missing"][:6])
        note = note.replace("|", "/")
        lines.append("| %s | %s | %s | %s | %s | %d | %s | %s | %s | %s | %s |" % (
            r["name"], m.get("writer", "?"), m.get("language", "?"), i["result"], i.get("pages", "-"),
            r["ref_words"], pct(r["share"]), pct(r["ea"]), i.get("first_ms", "-"), i.get("peak_mb", "-"), note))
    shown = [r for r in rows if r["info"]["result"] == "shown"]
    shares = [r["share"] for r in rows if r["share"] is not None]
    ea_rows = [r for r in rows if r["ea"] is not None]
    eu_rows = [r for r in rows if r["ea"] is None and r["share"] is not None]
    lines += ["", "Documents: %d; shown %d, refused %d, crashed or timed out %d." % (
        len(rows), len(shown), sum(r["info"]["result"] == "refused" for r in rows),
        sum(r["info"]["result"] in ("crash", "timeout") for r in rows))]
    if shares:
        lines.append("Text found, all documents: median %s, worst %s; whole (100 %%) in %d of %d." % (
            pct(statistics.median(shares)), pct(min(shares)), sum(s >= 0.995 for s in shares), len(shares)))
    for label, group, key in (("East Asian documents, East Asian letters", ea_rows, "ea"),
                              ("East Asian documents, all text", ea_rows, "share"),
                              ("Other documents", eu_rows, "share")):
        vals = [r[key] for r in group if r[key] is not None]
        if vals:
            lines.append("%s: median %s, worst %s over %d documents." % (label, pct(statistics.median(vals)),
                                                                        pct(min(vals)), len(vals)))
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
