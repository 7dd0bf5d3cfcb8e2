#!/usr/bin/python3
"""Puts two runs of measure.py side by side: one row per document, before -> after.

A tool of this program's own benchmarks. It reads the markdown tables measure.py writes and prints one markdown
table: for each document the result (shown / refused), the share of its text found on the pages, the share of its
East Asian letters, the time to the first page and the peak memory, before and after; then the documents that got
worse and both runs' summary lines.

  bench/corpus/compare.py BEFORE.md AFTER.md [--out RESULT.md]
"""

import argparse


def read_run(path):
    """The label, the rows (by document) and the summary lines of one measure.py table."""
    label, head, rows, summary = "", None, {}, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# Corpus run: "):
                label = line[len("# Corpus run: "):]
            elif line.startswith("| document |"):
                head = [c.strip() for c in line.strip("|").split("|")]
            elif line.startswith("|---"):
                continue
            elif line.startswith("| ") and head:
                cells = [c.strip() for c in line.strip("|").split("|")]
                rows[cells[0]] = dict(zip(head, cells))
            elif line and head and not line.startswith("|"):
                summary.append(line)
    return label, rows, summary


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--out")
    args = ap.parse_args()
    before_label, before, before_summary = read_run(args.before)
    after_label, after, after_summary = read_run(args.after)

    def arrow(key, name):
        b = before.get(name, {}).get(key, "-")
        a = after.get(name, {}).get(key, "-")
        return a if a == b else "%s -> %s" % (b, a)

    lines = ["| document | written by | language / code page | result | text found | East Asian letters found | "
             "first page ms | peak MB | note (after) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for name in sorted(set(before) | set(after)):
        row = after.get(name) or before.get(name)
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            name, row.get("written by", "?"), row.get("language / code page", "?"), arrow("result", name),
            arrow("text found", name), arrow("East Asian letters found", name),
            arrow("first page ms", name), arrow("peak MB", name), after.get(name, {}).get("note", "")))

    def share(name, run):
        cell = run.get(name, {}).get("text found", "")
        return int(cell.split()[0]) if cell.split() and cell.split()[0].isdigit() else None

    worse = []
    for name in sorted(set(before) & set(after)):
        b, a = share(name, before), share(name, after)
        if before[name].get("result") == "shown" and after[name].get("result") != "shown":
            worse.append("%s: %s -> %s" % (name, before[name].get("result"), after[name].get("result")))
        elif b is not None and a is not None and a < b:
            worse.append("%s: text found %d %% -> %d %%" % (name, b, a))
    lines += ["", "Worse after: " + ("; ".join(worse) if worse else "none") + "."]
    lines += ["", "Before (%s):" % before_label, ""] + ["- " + s for s in before_summary]
    lines += ["", "After (%s):" % after_label, ""] + ["- " + s for s in after_summary]
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
