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
(WHAT "load", in bytes) and writes its pages (WHAT "pages"). A document that cannot be opened without a password
ends the script with the line "protected" and status 1.

The document reads nothing outside itself: the program starts the office with its own blocking of links from
untrusted documents and without updating links, and the document is opened without updating its links: a linked
picture is not fetched and shows a marked placeholder of its size, a section linked to another file (as Word's
INCLUDETEXT field is read) keeps the text it was saved with. Rich text is the one kind whose reader takes
pictures named by INCLUDEPICTURE fields straight from the disk, whatever the office is told: such a document is
opened from a copy in the script's folder whose fields name the placeholder picture first.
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
    from com.sun.star.task import XInteractionHandler, XStatusIndicator
except ImportError:
    print("The LibreOffice bridge for Python (python3-uno) is not installed.", file=sys.stderr)
    sys.exit(1)


class StepFailed(Exception):
    pass


class Protected(Exception):
    """The document is opened only with a password."""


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
            return ctx, desktop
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


class PasswordAsked(unohelper.Base, XInteractionHandler):
    """The office's questions while it opens the document, answered as no one at the screen would: a password
    request is noted and turned down, anything else is given up (or taken, when it cannot be given up)."""

    def __init__(self):
        self.password = False

    def handle(self, request):
        abort = approve = None
        for choice in request.getContinuations():
            if choice.queryInterface(uno.getTypeByName("com.sun.star.task.XInteractionPassword")):
                self.password = True
            elif choice.queryInterface(uno.getTypeByName("com.sun.star.task.XInteractionAbort")):
                abort = choice
            elif choice.queryInterface(uno.getTypeByName("com.sun.star.task.XInteractionApprove")):
                approve = choice
        chosen = abort or approve
        if chosen is not None:
            chosen.select()


# The picture that a rich-text INCLUDEPICTURE field shows, written by the program into the folder of the script
# (a picture of pixels: the rich-text reader sizes a drawing of its own kind wrongly).
PLACEHOLDER_NAME = "linked-picture.png"
PLACEHOLDER_TEXT = "Linked picture not printed"


def placeholder_svg(width, height):
    """A marked frame of the given size (1/100 mm) that says a linked picture was not printed: a light grey field
    with a dashed red border and the words across it."""
    width, height = max(int(width), 100), max(int(height), 100)
    stroke = max(min(width, height) // 60, 8)
    size = max(min(height * 0.28, width / (len(PLACEHOLDER_TEXT) * 0.56)), 60)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%.2fmm" height="%.2fmm" viewBox="0 0 %d %d">'
            '<rect x="%d" y="%d" width="%d" height="%d" fill="#eeeeee" stroke="#c00000" stroke-width="%d" '
            'stroke-dasharray="%d,%d"/><text x="%d" y="%d" font-family="Liberation Sans, Arial, sans-serif" '
            'font-size="%d" text-anchor="middle" fill="#c00000">%s</text></svg>'
            % (width / 100.0, height / 100.0, width, height, stroke // 2, stroke // 2, width - stroke,
               height - stroke, stroke, stroke * 3, stroke * 2, width // 2, height // 2 + size * 0.35, size,
               PLACEHOLDER_TEXT)).encode("utf-8")


def is_rtf(data):
    return data.lstrip(b"\xef\xbb\xbf \t\r\n").startswith(b"{\\rtf")


def _field_code(data, pos):
    """The field's code as the office's rich-text reader finds it after \\fldinst: the first run of letters and
    digits, control words skipped; and the position of the character that ended the search."""
    code = bytearray()
    in_word = False
    ch = None
    while pos < len(data):
        ch = data[pos]
        if ch == 0x5C:
            in_word = True
        if not in_word and chr(ch).isascii() and chr(ch).isalnum():
            code.append(ch)
        elif in_word and ch in b" \t\r\n\f\v":
            in_word = False
        if (code and not (chr(ch).isascii() and chr(ch).isalnum())) or ch == 0x7D:
            return bytes(code), pos
        pos += 1
    return bytes(code), pos


def unlink_rtf_pictures(data, name=PLACEHOLDER_NAME):
    """The rich text with every INCLUDEPICTURE field naming the placeholder picture as its first argument (the
    reader takes the first), and the number of fields changed. The field's own text stays after it."""
    out = bytearray()
    done = 0
    count = 0
    at = data.find(b"\\fldinst")
    while at >= 0:
        end = at + len(b"\\fldinst")
        backslashes = 0
        while at - backslashes - 1 >= 0 and data[at - backslashes - 1] == 0x5C:
            backslashes += 1
        # A control word of its own: not an escaped backslash before the letters, not the start of a longer word.
        if backslashes % 2 == 0 and (end >= len(data) or not chr(data[end]).isalpha()):
            start = end + 1 if end < len(data) and data[end] == 0x20 else end
            code, stop = _field_code(data, start)
            if code == b"INCLUDEPICTURE":
                out += data[done:stop]
                out += b' "' + name.encode("ascii") + b'" '
                done = stop
                count += 1
        at = data.find(b"\\fldinst", end)
    out += data[done:]
    return bytes(out), count


def graphic_from_bytes(ctx, data):
    stream = ctx.ServiceManager.createInstanceWithContext("com.sun.star.io.SequenceInputStream", ctx)
    stream.initialize((uno.ByteSequence(data),))
    provider = ctx.ServiceManager.createInstanceWithContext("com.sun.star.graphic.GraphicProvider", ctx)
    return provider.queryGraphic(props(InputStream=stream))


def shows_nothing(graphic):
    """Whether a picture frame stands empty: a linked picture that the office did not fetch (blocked, or never
    read), or a picture the office could not read."""
    try:
        return graphic is None or bool(graphic.getPropertyValue("Linked")) or graphic.getPropertyValue(
            "GraphicType") == 0
    except Exception:
        return False


def cut_links(ctx, doc):
    """What the document still links to after it was opened, cut off before the pages are made: a picture frame
    that stands empty (a linked picture the office did not fetch) shows the placeholder in its place. A section
    linked to another file keeps the text it was saved with: it is not updated (updating it, or cutting its link,
    would empty it). Answers how many pictures were replaced and how many sections are linked."""
    pictures = 0

    def mark(shape, size):
        nonlocal pictures
        shape.setPropertyValue("Graphic", graphic_from_bytes(ctx, placeholder_svg(size.Width, size.Height)))
        pictures += 1

    graphics = doc.GraphicObjects
    for name in graphics.ElementNames:
        frame = graphics.getByName(name)
        if shows_nothing(frame.Graphic):
            mark(frame, frame.Size)

    def drawings(shapes):
        for i in range(shapes.Count):
            shape = shapes.getByIndex(i)
            if shape.supportsService("com.sun.star.drawing.GroupShape"):
                yield from drawings(shape)
            elif shape.supportsService("com.sun.star.drawing.GraphicObjectShape") and \
                    not shape.supportsService("com.sun.star.text.TextGraphicObject"):
                yield shape
    for shape in drawings(doc.DrawPage):
        if shows_nothing(shape.Graphic):
            mark(shape, shape.getSize())

    sections = 0
    links = doc.TextSections
    for name in links.ElementNames:
        section = links.getByName(name)
        if section.FileLink.FileURL or section.DDECommandFile:
            sections += 1
    return pictures, sections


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


# Vertical placements (com.sun.star.text.VertOrientation) and what they are measured from
# (com.sun.star.text.RelOrientation) that place a drawing or frame on the page rather than by the text.
VERT_NONE, VERT_TOP, VERT_CENTER, VERT_BOTTOM = 0, 1, 2, 3
REL_FRAME, REL_PRINT_AREA, REL_PAGE_FRAME, REL_PAGE_PRINT_AREA = 0, 1, 7, 8
REL_PAGE_PRINT_AREA_BOTTOM, REL_PAGE_PRINT_AREA_TOP = 10, 11
# Room left between a moved box and the band it is kept clear of: 1 mm.
BAND_GAP = 100


def band_zones(doc, page, zones):
    """Where the header and the body begin and where the footer begins on pages of the page's style, in 1/100 mm
    from the top of the page, as the office has laid the page out. The view cursor measures from a point of its
    own, the same on every page: the distances between the header's first line, the body's first line and the
    footer's first line are the page's, and the header begins at the style's top margin."""
    controller = doc.CurrentController
    cursor = controller.ViewCursor
    if not cursor.jumpToPage(page):
        return None
    cursor.jumpToStartOfPage()
    name = cursor.PageStyleName
    if name not in zones:
        style = doc.StyleFamilies.getByName("PageStyles").getByName(name)
        if not style.HeaderIsOn:
            zones[name] = None  # the company header is on every page the document prints; not on this one
            return None
        body = cursor.getPosition().Y
        cursor.gotoRange(style.HeaderText.getStart(), False)
        header = cursor.getPosition().Y
        top = style.TopMargin
        bottom = style.Height - style.BottomMargin
        footer = bottom  # no footer: nothing to keep clear of at the bottom
        if style.FooterIsOn:
            cursor.gotoRange(style.FooterText.getStart(), False)
            footer = top + cursor.getPosition().Y - header
        zones[name] = {"header": top, "body": top + body - header, "footer": footer, "bottom": bottom,
                       "height": style.Height, "topMargin": style.TopMargin, "bottomMargin": style.BottomMargin}
    return zones[name]


def page_top_of(shape, zone):
    """The shape's top on its page and whether it is placed by the page at all; None when it follows the text."""
    anchor_type = shape.AnchorType.value
    relation = shape.VertOrientRelation
    orient = shape.VertOrient
    by_page = anchor_type == "AT_PAGE" or relation in (REL_PAGE_FRAME, REL_PAGE_PRINT_AREA,
                                                       REL_PAGE_PRINT_AREA_BOTTOM, REL_PAGE_PRINT_AREA_TOP)
    if not by_page or orient not in (VERT_NONE, VERT_TOP, VERT_CENTER, VERT_BOTTOM):
        return None
    height = zone["height"]
    if relation in (REL_PAGE_PRINT_AREA, REL_PRINT_AREA):
        base, extent = zone["topMargin"], height - zone["topMargin"] - zone["bottomMargin"]
    elif relation == REL_PAGE_PRINT_AREA_TOP:
        base, extent = 0, zone["topMargin"]
    elif relation == REL_PAGE_PRINT_AREA_BOTTOM:
        base, extent = height - zone["bottomMargin"], zone["bottomMargin"]
    else:
        base, extent = 0, height
    tall = shape.getSize().Height
    if orient == VERT_NONE:
        return base + shape.VertOrientPosition
    if orient == VERT_TOP:
        return base
    if orient == VERT_CENTER:
        return base + (extent - tall) // 2
    return base + extent - tall


def keep_clear_of_bands(doc):
    """A text box, frame, picture or drawing that the document places by the page (as Word's forms do with boxes
    near the top of the page) and that would stand over the company's header or footer moves into the body: below
    the header, or above the footer. Answers how many moved."""
    zones = {}
    moved = 0
    shapes = doc.DrawPage
    cursor = doc.CurrentController.ViewCursor
    for i in range(shapes.Count):
        try:
            moved += keep_clear(doc, shapes.getByIndex(i), cursor, zones)
        except Exception as e:
            # One shape the office cannot place or measure stays where it is; the print goes on.
            print("A box placed by the page was left where it stands: %s" % reason(e), file=sys.stderr)
    return moved


def keep_clear(doc, shape, cursor, zones):
    """Moves the shape clear of the bands when it is placed by the page and stands over one; 1 when it moved."""
    anchor_type = shape.AnchorType.value
    if anchor_type == "AT_PAGE":
        page = shape.AnchorPageNo
    else:
        anchor = shape.getAnchor()
        if anchor is None or anchor.getText().ImplementationName == "SwXHeadFootText":
            return 0  # the company's own bands hold it
        cursor.gotoRange(anchor, False)
        page = cursor.getPage()
    zone = band_zones(doc, page, zones)
    if zone is None:
        return 0
    top = page_top_of(shape, zone)
    if top is None:
        return 0
    tall = shape.getSize().Height
    new_top = top
    if top < zone["body"] and top + tall > zone["header"]:
        new_top = zone["body"] + BAND_GAP
    elif top + tall > zone["footer"] and top < zone["bottom"]:
        new_top = max(zone["footer"] - BAND_GAP - tall, zone["body"] + BAND_GAP)
    if new_top == top:
        return 0
    shape.VertOrient = VERT_NONE
    shape.VertOrientRelation = REL_PAGE_FRAME
    shape.VertOrientPosition = int(new_top)
    return 1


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


def readable_copy(url):
    """The URL to open the document from: its own, or that of a copy in the script's folder whose picture fields
    name the placeholder (rich text only, see above)."""
    path = uno.fileUrlToSystemPath(url)
    with open(path, "rb") as f:
        if not is_rtf(f.read(1024)):
            return url
        f.seek(0)
        data = f.read()
    folder = os.path.dirname(os.path.abspath(__file__))
    name = PLACEHOLDER_NAME
    if not os.path.isfile(os.path.join(folder, name)):
        name = "linked-picture.svg"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(placeholder_svg(6000, 2000))
    data, count = unlink_rtf_pictures(data, name)
    if not count:
        return url
    copy = os.path.join(folder, "document" + os.path.splitext(path)[1])
    with open(copy, "wb") as f:
        f.write(data)
    print("Picture fields that name other files: %d (the placeholder is shown in their place)" % count,
          file=sys.stderr)
    return uno.systemPathToFileUrl(copy)


def run(job):
    ctx, desktop = connect(job["pipe"], job.get("connectSeconds", 30))
    doc = None
    pages = None
    recording = None
    try:
        for step in job["steps"]:
            op = step["op"]
            print("step %s" % op, flush=True)
            if op == "open":
                document = step.get("document") or "the document"
                asked = PasswordAsked()
                try:
                    # Links are not updated and no macro runs; the office's questions are answered by no one.
                    doc = desktop.loadComponentFromURL(readable_copy(step["url"]), "_blank", 0,
                                                       props(Hidden=True, ReadOnly=True, UpdateDocMode=0,
                                                             MacroExecutionMode=0, InteractionHandler=asked,
                                                             StatusIndicator=Progress("load")))
                except Exception as e:
                    if asked.password:
                        raise Protected()
                    raise StepFailed("LibreOffice could not open %s: %s" % (document, reason(e)))
                if asked.password:
                    raise Protected()
                if doc is None or not doc.supportsService("com.sun.star.text.TextDocument"):
                    raise StepFailed("LibreOffice could not open %s as a text document" % document)
                try:
                    pictures, sections = cut_links(ctx, doc)
                except Exception as e:
                    raise StepFailed("The linked pictures of %s could not be marked: %s." % (document, reason(e)))
                if pictures or sections:
                    print("Pictures not printed (linked or unreadable): %d; linked sections printed as saved: %d"
                          % (pictures, sections), file=sys.stderr)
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
                    moved = keep_clear_of_bands(doc)
                except Exception as e:
                    raise StepFailed("The boxes placed by the page could not be kept clear of the company header "
                                     "and footer: %s." % reason(e))
                if moved:
                    print("Boxes placed by the page moved clear of the header or footer: %d" % moved,
                          file=sys.stderr)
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
    except Protected:
        print("protected", flush=True)
        return 1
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
