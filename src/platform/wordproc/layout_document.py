#!/usr/bin/python3
"""Lays a stored document out under the company page header and footer and exports it as PDF.

Runs under /usr/bin/python3 (the only interpreter that imports the office's uno module) against an office process
that the program has started with its own profile and pipe. The job file (JSON) names the pipe and lists the steps:

  {"pipe": "...", "connectSeconds": 30,
   "steps": [{"op": "open", "url": "file:///...", "path": "/..."},
             {"op": "header", "url": "file:///...fragment.html"},
             {"op": "footer", "url": "file:///...fragment.html"},
             {"op": "layout", "landscape": true, "right": 2500, ..., "headerDistance": null, ...},
             {"op": "pdf", "url": "file:///...out.pdf"}]}

Distances are in 1/100 mm with Word's meanings (margins from the page edge to the body, header and footer distances
from the page edge); null keeps the document's own value. A failed step prints one line naming it on stderr and ends
with status 1; the office is asked to quit whatever happens.

How far the work has come goes to stdout, one line at a time, for the program's progress window: "connected" once the
office answers, "step OP" as each step begins, and "progress WHAT DONE TOTAL" while the office reads the document
(WHAT "load", in bytes) and writes its pages (WHAT "pages").
"""

import json
import os
import sys
import time

try:
    import uno
    import unohelper
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
    from com.sun.star.task import XStatusIndicator
except ImportError:
    print("The LibreOffice bridge for Python (python3-uno) is not installed.", file=sys.stderr)
    sys.exit(1)


class StepFailed(Exception):
    pass


def props(**values):
    result = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        result.append(p)
    return tuple(result)


def connect(pipe, seconds):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + seconds
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            # The program waits for a word from a script that has reached the office before it gives up on it.
            print("connected", flush=True)
            return desktop
        except NoConnectException:
            if time.monotonic() > deadline:
                raise StepFailed("LibreOffice did not answer within %d seconds" % seconds)
            time.sleep(0.05)


class Progress(unohelper.Base, XStatusIndicator):
    """The office's progress on one step, passed on as "progress WHAT DONE TOTAL" lines, a few a second at most."""

    def __init__(self, what):
        self.what = what
        self.total = 0
        self.told = None
        self.told_at = 0.0

    def tell(self, done):
        now = time.monotonic()
        if done != self.told and (now - self.told_at >= 0.1 or done >= self.total):
            self.told, self.told_at = done, now
            print("progress %s %d %d" % (self.what, done, self.total), flush=True)

    def start(self, text, total):
        self.total = max(int(total), 0)
        self.tell(0)

    def setValue(self, value):
        self.tell(min(max(int(value), 0), self.total) if self.total else int(value))

    def end(self):
        if self.total:
            self.tell(self.total)

    def setText(self, text):
        pass

    def reset(self):
        pass


def used_page_styles(doc):
    styles = doc.StyleFamilies.getByName("PageStyles")
    for name in styles.ElementNames:
        style = styles.getByName(name)
        if style.isInUse():
            yield style


def set_if_present(obj, name, value):
    info = obj.PropertySetInfo
    if info.hasPropertyByName(name):
        obj.setPropertyValue(name, value)


def clear_text(doc, text):
    # Tables and anchored objects of the old header go as well as its paragraphs.
    tables = []
    enum = text.createEnumeration()
    while enum.hasMoreElements():
        element = enum.nextElement()
        if element.supportsService("com.sun.star.text.TextTable"):
            tables.append(element)
    for table in tables:
        text.removeTextContent(table)
    draw_page = doc.DrawPage
    for i in reversed(range(draw_page.Count)):
        shape = draw_page.getByIndex(i)
        try:
            anchor = shape.Anchor
            if anchor is not None and anchor.Text == text:
                draw_page.remove(shape)
        except Exception:
            pass
    cursor = text.createTextCursor()
    cursor.gotoStart(False)
    cursor.gotoEnd(True)
    cursor.setString("")
    return cursor


def replace_block(doc, kind, url):
    for style in used_page_styles(doc):
        style.setPropertyValue(kind + "IsOn", True)
        # One header (footer) on every page, as the company template has.
        set_if_present(style, kind + "IsShared", True)
        set_if_present(style, "FirstIsShared", True)
        text = style.getPropertyValue(kind + "Text")
        cursor = clear_text(doc, text)
        cursor.insertDocumentFromURL(url, ())


def apply_layout(doc, step):
    for style in used_page_styles(doc):
        landscape = bool(step["landscape"])
        width, height = style.Width, style.Height
        if landscape != (width > height):
            style.IsLandscape = landscape
            style.Width, style.Height = height, width
        else:
            style.IsLandscape = landscape
        if step.get("right") is not None:
            style.RightMargin = step["right"]
        if step.get("left") is not None:
            style.LeftMargin = step["left"]
        place_band(style, "Header", "TopMargin", step.get("top"), step.get("headerDistance"))
        place_band(style, "Footer", "BottomMargin", step.get("bottom"), step.get("footerDistance"))


def place_band(style, kind, margin_name, body_margin, band_distance):
    # The office measures the page margin to the band and the band's height (spacing included) to the body; the
    # program's distances are both taken from the page edge.
    if body_margin is None and band_distance is None:
        return
    band_on = style.getPropertyValue(kind + "IsOn")
    current_margin = style.getPropertyValue(margin_name)
    current_body = current_margin + (style.getPropertyValue(kind + "Height") if band_on else 0)
    if band_on:
        distance = band_distance if band_distance is not None else current_margin
        body = body_margin if body_margin is not None else current_body
        band_height = max(body - distance, 10)
        style.setPropertyValue(margin_name, max(distance, 0))
        style.setPropertyValue(kind + "IsDynamicHeight", True)
        style.setPropertyValue(kind + "BodyDistance", min(style.getPropertyValue(kind + "BodyDistance"), band_height))
        style.setPropertyValue(kind + "Height", band_height)
    elif body_margin is not None:
        style.setPropertyValue(margin_name, max(body_margin, 0))


def run(job):
    desktop = connect(job["pipe"], job.get("connectSeconds", 30))
    doc = None
    try:
        for step in job["steps"]:
            op = step["op"]
            print("step %s" % op, flush=True)
            if op == "open":
                try:
                    doc = desktop.loadComponentFromURL(step["url"], "_blank", 0,
                                                       props(Hidden=True, ReadOnly=True,
                                                             StatusIndicator=Progress("load")))
                except Exception as e:
                    raise StepFailed("LibreOffice could not open the document %s: %s" % (step["path"], e.Message))
                if doc is None or not doc.supportsService("com.sun.star.text.TextDocument"):
                    raise StepFailed("LibreOffice could not open the document %s as a text document" % step["path"])
            elif op in ("header", "footer"):
                kind = "Header" if op == "header" else "Footer"
                try:
                    replace_block(doc, kind, step["url"])
                except Exception as e:
                    raise StepFailed("The page %s of the company template could not be put into the document: %s"
                                     % (op, getattr(e, "Message", e)))
            elif op == "layout":
                try:
                    apply_layout(doc, step)
                except Exception as e:
                    raise StepFailed("The page layout could not be set: %s" % getattr(e, "Message", e))
            elif op == "pdf":
                try:
                    doc.storeToURL(step["url"], props(FilterName="writer_pdf_Export",
                                                      StatusIndicator=Progress("pages")))
                except Exception as e:
                    raise StepFailed("The document could not be exported as PDF: %s" % getattr(e, "Message", e))
            else:
                raise StepFailed("Unknown step %s" % op)
    finally:
        if doc is not None:
            try:
                doc.close(True)
            except Exception:
                pass
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office


def main():
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            job = json.load(f)
        run(job)
    except StepFailed as e:
        print(str(e), file=sys.stderr)
        return 1
    except Exception as e:
        print("The word-processor script failed: %s" % getattr(e, "Message", e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    status = main()
    # Leave without the interpreter's and the bridge libraries' clean-up: the office's last messages after the
    # terminate request are still being read by the bridge's own threads, and the libraries' static data torn down
    # under them makes the process crash now and then (more often on a busy machine), after the work is done.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
