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
import re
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


def page_styles_in_use(doc):
    """The page styles that print pages: those the text uses, and the styles that follow them on later pages."""
    styles = doc.StyleFamilies.getByName("PageStyles")
    names = [name for name in styles.ElementNames if styles.getByName(name).isInUse()]
    # A first-page style that the text names is followed by another one on the pages after it, which the text
    # itself never names.
    queue = list(names)
    while queue:
        follow = styles.getByName(queue.pop()).FollowStyle
        if follow and follow not in names and styles.hasByName(follow):
            names.append(follow)
            queue.append(follow)
    # The style of the first page, which a document need not name (read from the text: the laid-out page would
    # have the whole document formatted before the bands are in).
    first = ""
    paragraphs = doc.Text.createEnumeration()
    if paragraphs.hasMoreElements():
        first = paragraphs.nextElement().PageDescName
    first = first or "Standard"
    if first not in names and styles.hasByName(first):
        names.insert(0, first)
    return [(name, styles.getByName(name)) for name in names]


def page_styles_printed(doc):
    """The page styles of the laid-out pages, in page order, each once."""
    seen = []
    controller = doc.CurrentController
    if controller is None:
        return seen
    cursor = controller.ViewCursor
    pages = controller.PageCount
    for page in range(1, pages + 1):
        if not cursor.jumpToPage(page):
            break
        name = cursor.PageStyleName
        if name and name not in seen:
            seen.append(name)
    return seen


def band_settings(style, kind):
    """The settings of the page style's header (footer) band other than its content: its place, spacing, borders
    and background, which the company block is printed with as it was before."""
    from com.sun.star.beans.PropertyAttribute import READONLY
    content = {kind + name for name in ("IsOn", "IsShared", "Text", "TextLeft", "TextRight", "TextFirst")}
    kept = []
    for prop in style.PropertySetInfo.Properties:
        if prop.Name.startswith(kind) and prop.Name not in content and not prop.Attributes & READONLY:
            try:
                kept.append((prop.Name, style.getPropertyValue(prop.Name)))
            except Exception:
                pass
    return kept


# What a band may hold and still be emptied in place: text, fields, bookmarks.
PLAIN_PORTIONS = {"Text", "TextField", "SoftPageBreak", "Bookmark"}


def holds_only_text(text):
    """Whether the band holds nothing but paragraphs of text: no tables, nothing anchored (frames, text boxes,
    pictures, shapes, controls), no form fields or content controls."""
    paragraphs = text.createEnumeration()
    while paragraphs.hasMoreElements():
        paragraph = paragraphs.nextElement()
        if not paragraph.supportsService("com.sun.star.text.Paragraph"):
            return False
        if paragraph.createContentEnumeration("com.sun.star.text.TextContent").hasMoreElements():
            return False
        portions = paragraph.createEnumeration()
        while portions.hasMoreElements():
            if portions.nextElement().TextPortionType not in PLAIN_PORTIONS:
                return False
    return True


def put_band(style, kind, url):
    """Puts the company block as the only content of the page style's header (footer) on every page of the style."""
    kept = []
    paragraph_style = None
    if style.getPropertyValue(kind + "IsOn"):
        text = style.getPropertyValue(kind + "Text")
        first = text.createEnumeration()
        while first.hasMoreElements():
            element = first.nextElement()
            if element.supportsService("com.sun.star.text.Paragraph"):
                paragraph_style = element.ParaStyleName
                break
        if not holds_only_text(text):
            # Switched off, the band goes with all it holds (text boxes, frames, form fields, pictures, tables):
            # nothing of the document's own band is taken apart piece by piece. Its place and spacing come back.
            kept = band_settings(style, kind)
            style.setPropertyValue(kind + "IsOn", False)
    if not style.getPropertyValue(kind + "IsOn"):
        style.setPropertyValue(kind + "IsOn", True)
    # One header (footer) on every page, as the company template has: the first-page and left-page variants go
    # with whatever they hold.
    kept += [(kind + "IsShared", True), ("FirstIsShared", True)]
    # Only what differs is set, all at once: each change of a page style lays the document out again.
    info = style.PropertySetInfo
    changed = [(name, value) for name, value in kept
               if info.hasPropertyByName(name) and style.getPropertyValue(name) != value]
    if changed:
        try:
            style.setPropertyValues(tuple(name for name, _ in changed), tuple(value for _, value in changed))
        except Exception:
            for name, value in changed:
                try:
                    style.setPropertyValue(name, value)
                except Exception:
                    pass  # a setting that does not go back leaves the office's own
    text = style.getPropertyValue(kind + "Text")
    cursor = text.createTextCursor()
    cursor.gotoStart(False)
    cursor.gotoEnd(True)
    cursor.setString("")
    if paragraph_style:
        try:
            cursor.ParaStyleName = paragraph_style
        except Exception:
            pass
    cursor.insertDocumentFromURL(url, ())


def reason(e):
    """What went wrong, in words, without the office's source locations."""
    message = re.sub(r"\s*\bat \.?/?[\w./-]+\.(cxx|hxx|cpp|h):\d+", "", getattr(e, "Message", "") or "").strip()
    if message:
        return message
    kind = getattr(e, "typeName", "") or type(e).__name__
    kind = kind.rsplit(".", 1)[-1]
    return {
        "IndexOutOfBoundsException": "LibreOffice lost track of an object on the page",
        "IllegalArgumentException": "LibreOffice did not accept a value",
        "DisposedException": "the document was closed while it was being changed",
        "UnknownPropertyException": "the page style lacks a setting that is needed",
        "PropertyVetoException": "the page style may not be changed",
        "IOException": "the company template could not be read",
    }.get(kind, "LibreOffice reported an error inside its program (%s)" % kind)


class Pages:
    """The steps that change the page styles, kept so that a page style found printing later gets them as well."""

    def __init__(self, doc):
        self.doc = doc
        self.bands = []  # (kind, url) in the order given
        self.layout = None
        self.done = set()
        self._in_use = None

    def in_use(self):
        # Asked once: the office looks through the whole document for each style.
        if self._in_use is None:
            self._in_use = page_styles_in_use(self.doc)
        return self._in_use

    def put_band(self, kind, url):
        self.bands.append((kind, url))
        for name, style in self.in_use():
            self.band_on(name, style, kind, url)
            self.done.add(name)

    def set_layout(self, step):
        self.layout = step
        for name, style in self.in_use():
            lay_out_style(style, step)
            self.done.add(name)

    def complete(self):
        # The laid-out pages may show a style that the text does not name (a follow of a follow, one the office
        # chose): it gets what the others got. The bands change the pages, so they are counted again.
        styles = self.doc.StyleFamilies.getByName("PageStyles")
        for _ in range(3):
            missing = [name for name in page_styles_printed(self.doc)
                       if name not in self.done and styles.hasByName(name)]
            if not missing:
                return
            for name in missing:
                style = styles.getByName(name)
                for kind, url in self.bands:
                    self.band_on(name, style, kind, url)
                if self.layout is not None:
                    lay_out_style(style, self.layout)
                self.done.add(name)

    @staticmethod
    def band_on(name, style, kind, url):
        try:
            put_band(style, kind, url)
        except Exception as e:
            raise StepFailed("The company page %s could not be put on the pages of the document's page style "
                             "\"%s\": %s." % ("header" if kind == "Header" else "footer", name, reason(e)))


def lay_out_style(style, step):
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
    pages = None
    recording = None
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
                    raise StepFailed("LibreOffice could not open the document %s: %s" % (step["path"], reason(e)))
                if doc is None or not doc.supportsService("com.sun.star.text.TextDocument"):
                    raise StepFailed("LibreOffice could not open the document %s as a text document" % step["path"])
                # The company header and footer are no change of the document's: nothing put in is recorded as one.
                # The document's own changes print as its view shows them, as the office has read it from the file.
                recording = doc.RecordChanges
                if recording:
                    doc.RecordChanges = False
                pages = Pages(doc)
            elif op in ("header", "footer"):
                kind = "Header" if op == "header" else "Footer"
                try:
                    pages.put_band(kind, step["url"])
                except StepFailed:
                    raise
                except Exception as e:
                    raise StepFailed("The company page %s could not be put into the document: %s." % (op, reason(e)))
            elif op == "layout":
                try:
                    pages.set_layout(step)
                except Exception as e:
                    raise StepFailed("The page layout could not be set: %s." % reason(e))
            elif op == "pdf":
                try:
                    pages.complete()
                except StepFailed:
                    raise
                except Exception as e:
                    raise StepFailed("The company page header and footer could not be put on every page of the "
                                     "document: %s." % reason(e))
                try:
                    if recording:
                        doc.RecordChanges = True  # as the document had it
                    doc.storeToURL(step["url"], props(FilterName="writer_pdf_Export",
                                                      StatusIndicator=Progress("pages")))
                except Exception as e:
                    raise StepFailed("The document could not be exported as PDF: %s." % reason(e))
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
        print("The word-processor script failed: %s." % reason(e), file=sys.stderr)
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
