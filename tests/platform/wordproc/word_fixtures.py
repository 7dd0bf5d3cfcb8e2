#!/usr/bin/python3
"""Writes small DOCX documents as Word writes them, for the word-processor print tests.

  word_fixtures.py form FILE      a form: a table for the layout, legacy form fields and content controls, a text
                                  box in the body; in the page footer a table, form fields and text boxes (one
                                  holding a picture, two in a group, one in a table cell); a footnote; a first
                                  section of two pages with a first-page footer of its own; a second section in
                                  landscape with its own footer
  word_fixtures.py changes FILE   tracked changes (recorded on): an insertion and a deletion in the body, a header and
                                  a footer of its own; "hidden" as a third argument saves it with the changes hidden
                                  from view (Word's revision view without insertions and deletions)
  word_fixtures.py pagebox FILE   text boxes placed by the page, as forms have them: one near the top of the page
                                  (where the company header goes), one near its bottom (the footer), one in the middle;
                                  a DOCX (positions relative to the page) or, for a name ending in .odt, an
                                  OpenDocument text (frames anchored to the page)
  word_fixtures.py linked FOLDER PORT
                                  documents that link to files beside them and to a web address on the local port,
                                  and the files: LINKED.docx (a linked picture, a picture linked by web address,
                                  INCLUDEPICTURE, INCLUDETEXT and LINK fields), LINKED.odt (linked pictures, a section
                                  linked to a text file), LINKED.rtf (INCLUDEPICTURE, INCLUDETEXT), each with an
                                  embedded red picture of its own; blue.png and green.png, the linked pictures (pure
                                  blue, pure green), outside.txt, a text with the marker OUTSIDEMARKER
"""

import struct
import sys
import zipfile
import zlib

W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
     'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
     'xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup" '
     'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
     'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
     'mc:Ignorable="w14"')
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
MAIN = 'application/vnd.openxmlformats-officedocument.wordprocessingml.'


def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text


def para(*runs):
    return '<w:p>%s</w:p>' % ''.join(runs)


def legacy_field(kind, name, data, shown):
    # A form field as Word 97-2003 keeps it: the field code with its form data, then the shown result.
    return ('<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="%s"/><w:enabled/>%s</w:ffData>'
            '</w:fldChar></w:r><w:r><w:instrText xml:space="preserve"> %s </w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/></w:r>'
            % (name, data, kind, shown))


def text_field(name, value):
    return legacy_field('FORMTEXT', name, '<w:textInput/>', run(value))


def check_field(name):
    return legacy_field('FORMCHECKBOX', name, '<w:checkBox><w:sizeAuto/><w:default w:val="1"/></w:checkBox>', '')


def drop_field(name, first, second):
    return legacy_field('FORMDROPDOWN', name, '<w:ddList><w:listEntry w:val="%s"/><w:listEntry w:val="%s"/>'
                        '</w:ddList>' % (first, second), '')


def content_control(tag, props, value):
    return ('<w:sdt><w:sdtPr><w:tag w:val="%s"/>%s</w:sdtPr><w:sdtContent>%s</w:sdtContent></w:sdt>'
            % (tag, props, run(value)))


def png(width, height):
    # A small red picture.
    raw = b''.join(b'\x00' + b'\xc0\x20\x20' * width for _ in range(height))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def picture(ident, rid):
    # A picture in the line, as Word writes one.
    size = 'cx="180000" cy="180000"'
    return ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent %s/>'
            '<wp:docPr id="%d" name="Picture %d"/><a:graphic><a:graphicData '
            'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic '
            'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr>'
            '<pic:cNvPr id="%d" name="stamp.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="%s"/>'
            '<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext %s/>'
            '</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>'
            '</a:graphic></wp:inline></w:drawing></w:r>' % (size, ident, ident, ident, rid, size))

def group_box():
    emu = 360000
    def member(i, y, text):
        return ('<wps:wsp><wps:cNvPr id="%d" name="Member %d"/><wps:cNvSpPr txBox="1"/><wps:spPr><a:xfrm><a:off x="0" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
                '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx><w:txbxContent>%s</w:txbxContent></wps:txbx>'
                '<wps:bodyPr rot="0" vert="horz" wrap="square" anchor="t"><a:noAutofit/></wps:bodyPr></wps:wsp>' % (i, i, y, 3*emu, emu//2, para(run(text))))
    return ('<w:r><mc:AlternateContent><mc:Choice Requires="wpg"><w:drawing>'
        '<wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="50" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>'
        '<wp:positionH relativeFrom="column"><wp:posOffset>%d</wp:posOffset></wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
        '<wp:extent cx="%d" cy="%d"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapNone/><wp:docPr id="60" name="Group 60"/><wp:cNvGraphicFramePr/>'
        '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"><wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/><a:chOff x="0" y="0"/><a:chExt cx="%d" cy="%d"/></a:xfrm></wpg:grpSpPr>'
        + member(61, 0, 'Group box one') + member(62, emu//2, 'Group box two') +
        '</wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback/></mc:AlternateContent></w:r>') % (11*emu, 3*emu, emu, 3*emu, emu, 3*emu, emu)


def shift_choice(tag):
    return content_control(tag, '<w:dropDownList><w:listItem w:displayText="North" w:value="N"/>'
                           '<w:listItem w:displayText="South" w:value="S"/></w:dropDownList>', 'North site choice')


def text_box(ident, text, x_cm, y_cm, relative_to, inner_extra=''):
    # A text box as Word 2010 and later write it, with the VML picture older readers take.
    emu = lambda cm: int(cm * 360000)
    inner = para(run(text), inner_extra)
    return (
        '<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>'
        '<wp:anchor distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="%d" '
        'behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>'
        '<wp:positionH relativeFrom="%s"><wp:posOffset>%d</wp:posOffset></wp:positionH>'
        '<wp:positionV relativeFrom="%s"><wp:posOffset>%d</wp:posOffset></wp:positionV>'
        '<wp:extent cx="%d" cy="%d"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapSquare wrapText="bothSides"/>'
        '<wp:docPr id="%d" name="Text Box %d"/><wp:cNvGraphicFramePr/>'
        '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
        '<wps:wsp><wps:cNvSpPr txBox="1"/><wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>'
        '<a:ln w="6350"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></wps:spPr>'
        '<wps:txbx><w:txbxContent>%s</w:txbxContent></wps:txbx><wps:bodyPr rot="0" vert="horz" wrap="square" '
        'lIns="91440" tIns="45720" rIns="91440" bIns="45720" anchor="t" anchorCtr="0"><a:noAutofit/></wps:bodyPr>'
        '</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>'
        '<mc:Fallback><w:pict><v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" '
        'path="m,l,21600r21600,l21600,xe"/><v:shape id="Text Box %d" o:spid="_x0000_s%d" type="#_x0000_t202" '
        'style="position:absolute;margin-left:%.1fpt;margin-top:%.1fpt;width:170pt;height:40pt;z-index:%d;'
        'mso-position-horizontal-relative:%s;mso-position-vertical-relative:%s" strokeweight=".5pt">'
        '<v:textbox><w:txbxContent>%s</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>'
        '</mc:AlternateContent></w:r>'
        % (ident, relative_to, emu(x_cm), relative_to, emu(y_cm), emu(6), emu(1.4), ident, ident, emu(6), emu(1.4),
           inner, ident, 1024 + ident, x_cm * 28.35, y_cm * 28.35, ident, relative_to, relative_to, inner))


def page_field():
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText>'
            '</w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>' + run('1') +
            '<w:r><w:fldChar w:fldCharType="end"/></w:r>')


def section(footer_ids, landscape=False, title_page=False, header_id=None):
    refs = ''
    if header_id:
        refs += '<w:headerReference w:type="default" r:id="%s"/>' % header_id
    for kind, rid in footer_ids:
        refs += '<w:footerReference w:type="%s" r:id="%s"/>' % (kind, rid)
    size = '<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>' if landscape else \
        '<w:pgSz w:w="11906" w:h="16838"/>'
    return ('<w:sectPr>%s%s<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" '
            'w:footer="708" w:gutter="0"/>%s</w:sectPr>' % (refs, size, '<w:titlePg/>' if title_page else ''))


def package(path, document, parts, settings='', media=None):
    types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Default Extension="png" ContentType="image/png"/>'
             '<Override PartName="/word/document.xml" ContentType="%sdocument.main+xml"/>'
             '<Override PartName="/word/settings.xml" ContentType="%ssettings+xml"/>' % (MAIN, MAIN))
    rels = ''
    for rid, (kind, name, *_) in parts.items():
        types += '<Override PartName="/word/%s" ContentType="%s%s+xml"/>' % (name, MAIN, kind)
        rels += '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (rid, REL, kind, name)
    rels += '<Relationship Id="rIdSettings" Type="%s/settings" Target="settings.xml"/>' % REL
    types += '</Types>'
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', XML + types)
        z.writestr('_rels/.rels', XML + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/>'
                   '</Relationships>' % REL)
        z.writestr('word/_rels/document.xml.rels', XML + '<Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships">%s</Relationships>' % rels)
        z.writestr('word/document.xml', XML + '<w:document %s><w:body>%s</w:body></w:document>' % (W, document))
        z.writestr('word/settings.xml', XML + '<w:settings %s>%s</w:settings>' % (W, settings))
        for kind, name, content, *own in parts.values():
            z.writestr('word/' + name, XML + content)
            if own:
                z.writestr('word/_rels/%s.rels' % name, XML + '<Relationships xmlns="http://schemas.openxmlformats.org/'
                           'package/2006/relationships">%s</Relationships>' % ''.join(
                               '<Relationship Id="%s" Type="%s/image" Target="%s"/>' % (rid, REL, target)
                               for rid, target in own[0].items()))
        for name, data in (media or {}).items():
            z.writestr('word/' + name, data)


def cell(content, width):
    return '<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/></w:tcPr>%s</w:tc>' % (width, content)


def form(path):
    table = ('<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders>'
             '<w:top w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/>'
             '</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="6000"/></w:tblGrid>'
             '<w:tr>' + cell(para(run('Employee name')), 3000) +
             cell(para(text_field('Name', 'Form text value')), 6000) + '</w:tr>'
             '<w:tr>' + cell(para(run('Trained')), 3000) +
             cell(para(check_field('Trained'), run(' Checked box field')), 6000) + '</w:tr>'
             '<w:tr>' + cell(para(run('Shift')), 3000) +
             cell(para(drop_field('Shift', 'Early shift', 'Late shift')), 6000) + '</w:tr>'
             '<w:tr>' + cell(para(run('Department')), 3000) +
             cell(para(content_control('dept', '<w:text/>', 'Content control value')), 6000) + '</w:tr>'
             '<w:tr>' + cell(para(run('Signed')), 3000) +
             cell(para(content_control('signed', '<w14:checkbox><w14:checked w14:val="1"/></w14:checkbox>',
                                       '\u2612'), run(' Signed box')), 6000) + '</w:tr>'
             '<w:tr>' + cell(para(run('Site')), 3000) +
             cell(para(shift_choice('site')), 6000) + '</w:tr></w:tbl>')
    footnote = '<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="1"/></w:r>'
    body = (para(run('Training record form'), footnote) + table +
            para(text_box(1, 'Body text box words', 9, 0.5, 'column'), run('Paragraph beside the text box')) +
            para(run('Form field near the footer: '), text_field('Remark', 'Footer near value')) +
            para('<w:r><w:br w:type="page"/></w:r>', run('First section second page words')) +
            '<w:p><w:pPr>' + section([('default', 'rIdF1'), ('first', 'rIdF0')], title_page=True) +
            '</w:pPr></w:p>' +
            para(run('Second section landscape words')) +
            section([('default', 'rIdF2')], landscape=True))
    footer = lambda content: '<w:ftr %s>%s</w:ftr>' % (W, content)
    parts = {
        'rIdF1': ('footer', 'footer1.xml', footer(
            # A form's footer is often a table; this one holds a text box and a form field in its cells.
            '<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="4500"/>'
            '<w:gridCol w:w="4500"/></w:tblGrid><w:tr>' +
            cell(para(text_box(4, 'Footer cell box', 1, 0, 'paragraph'), run('Footer table cell')), 4500) +
            cell(para(text_field('CellField', 'Footer cell field')), 4500) + '</w:tr></w:tbl>' +
            para(text_box(2, 'Footer text box words', 10, 0, 'paragraph', picture(20, 'rIdP')),
                 run('Own footer with a box '), group_box(),
                 text_field('Checked', 'Footer field value'), run(' page '), page_field())), {'rIdP': 'media/stamp.png'}),
        'rIdF0': ('footer', 'footer2.xml', footer(para(run('Own first page footer')))),
        'rIdF2': ('footer', 'footer3.xml', footer(
            para(run('Own landscape footer '), text_box(3, 'Landscape footer box', 12, 0, 'paragraph')))),
        'rIdN': ('footnotes', 'footnotes.xml',
                 '<w:footnotes %s><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p>'
                 '</w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r>'
                 '<w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id="1"><w:p><w:r><w:rPr>'
                 '<w:vertAlign w:val="superscript"/></w:rPr><w:footnoteRef/></w:r>%s</w:p></w:footnote>'
                 '</w:footnotes>' % (W, run(' Footnote words'))),
    }
    package(path, body, parts, media={'media/stamp.png': png(8, 8)})


def changes(path, hidden):
    ins = ('<w:ins w:id="11" w:author="Reviewer" w:date="2024-03-05T10:00:00Z">%s</w:ins>'
           % run('Inserted by the reviewer'))
    dele = ('<w:del w:id="12" w:author="Reviewer" w:date="2024-03-05T10:01:00Z"><w:r><w:delText xml:space="preserve">'
            'Deleted by the reviewer</w:delText></w:r></w:del>')
    body = (para(run('Original first line')) + para(ins) + para(run('Kept words '), dele) +
            para(run('Original last line')) + section([('default', 'rIdF1')], header_id='rIdH1'))
    parts = {
        'rIdH1': ('header', 'header1.xml', '<w:hdr %s>%s</w:hdr>' % (W, para(run('Own tracked header')))),
        'rIdF1': ('footer', 'footer1.xml', '<w:ftr %s>%s</w:ftr>' % (W, para(run('Own tracked footer')))),
    }
    settings = '<w:trackRevisions/>'
    if hidden:
        settings = '<w:revisionView w:markup="0" w:insDel="0" w:formatting="0"/>' + settings
    package(path, body, parts, settings)


def pagebox(path):
    if path.endswith('.odt'):
        frame = ('<draw:frame draw:name="%s" draw:style-name="Box" text:anchor-type="page" text:anchor-page-number="1" '
                 'svg:x="%scm" '
                 'svg:y="%scm" svg:width="6cm" draw:z-index="%d"><draw:text-box fo:min-height="1.2cm">'
                 '<text:p>%s</text:p></draw:text-box></draw:frame>')
        content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
                   'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                   'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                   'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                   'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
                   'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
                   'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.2">'
                   # Placed from the page's top left corner, as a frame dragged onto the page is.
                   '<office:automatic-styles><style:style style:name="Box" style:family="graphic">'
                   '<style:graphic-properties style:vertical-pos="from-top" style:vertical-rel="page" '
                   'style:horizontal-pos="from-left" style:horizontal-rel="page" fo:border="0.06pt solid #000000"/>'
                   '</style:style></office:automatic-styles>'
                   '<office:body><office:text>' +
                   frame % ('Top', 11, 0.8, 1, 'Page box near the top') +
                   frame % ('Bottom', 2, 27.3, 2, 'Page box near the bottom') +
                   frame % ('Middle', 11, 14, 3, 'Page box in the middle') +
                   '<text:p>Form body first line</text:p><text:p>Form body second line</text:p>'
                   '<text:p>Form body third line</text:p></office:text></office:body></office:document-content>')
        odt(path, content)
        return
    body = (para(run('Form body first line'), text_box(7, 'Page box near the top', 11, 0.8, 'page')) +
            para(run('Form body second line'), text_box(8, 'Page box near the bottom', 2, 27.3, 'page')) +
            para(run('Form body third line'), text_box(9, 'Page box in the middle', 11, 14, 'page')) +
            section([], header_id='rIdH1'))
    parts = {'rIdH1': ('header', 'header1.xml', '<w:hdr %s>%s</w:hdr>' % (W, para(run('Own header'))))}
    package(path, body, parts)


def odt(path, content, files=None):
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>' +
                ''.join('<manifest:file-entry manifest:full-path="%s" manifest:media-type="image/png"/>' % name
                        for name in (files or {})) + '</manifest:manifest>')
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
        z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)
        z.writestr('META-INF/manifest.xml', manifest, zipfile.ZIP_DEFLATED)
        for name, data in (files or {}).items():
            z.writestr(name, data)


def solid_png(width, height, rgb):
    raw = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def field(instruction, result=''):
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> %s </w:instrText>'
            '</w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/></w:r>'
            % (instruction, result))


def linked_picture(ident, rid):
    # A picture that Word links to a file instead of holding it (Insert Picture, Link to File).
    size = 'cx="1080000" cy="720000"'
    return ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent %s/>'
            '<wp:docPr id="%d" name="Linked %d"/><a:graphic><a:graphicData '
            'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic '
            'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr>'
            '<pic:cNvPr id="%d" name="linked.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:link="%s"/>'
            '<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext %s/>'
            '</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>'
            '</a:graphic></wp:inline></w:drawing></w:r>' % (size, ident, ident, ident, rid, size))


def linked(folder, port):
    import os
    folder = os.path.abspath(folder)
    blue, green, text = (os.path.join(folder, name) for name in ('blue.png', 'green.png', 'outside.txt'))
    with open(blue, 'wb') as f:
        f.write(solid_png(60, 40, (0, 0, 255)))
    with open(green, 'wb') as f:
        f.write(solid_png(60, 40, (0, 255, 0)))
    with open(text, 'w') as f:
        f.write('OUTSIDEMARKER text of a file beside the document\n')
    web = 'http://127.0.0.1:%s/picture.png' % port
    red = solid_png(30, 20, (255, 0, 0))

    # Word: linked pictures by path and by web address, the fields that include other files, its own picture.
    body = (para(run('Linked document body words')) +
            para(run('Linked picture: '), linked_picture(30, 'rIdFile')) +
            para(run('Web picture: '), linked_picture(31, 'rIdWeb')) +
            para(run('Included picture: '), field('INCLUDEPICTURE "%s" \\d' % green)) +
            para(run('Included text: '), field('INCLUDETEXT "%s"' % text, run('Cached include words'))) +
            para(run('Linked object: '), field('LINK Word.Document.12 "%s" "" \\a \\t' % text,
                                                run('Cached link words'))) +
            para(run('Own picture: '), picture(32, 'rIdOwn')) +
            para(run('Last linked words')) + section([]))
    path = os.path.join(folder, 'LINKED.docx')
    package(path, body, {}, media={'media/own.png': red})
    with zipfile.ZipFile(path) as z:
        items = {name: z.read(name) for name in z.namelist()}
    rels = items['word/_rels/document.xml.rels'].decode()
    rels = rels.replace('</Relationships>',
                        '<Relationship Id="rIdFile" Type="%s/image" Target="file://%s" TargetMode="External"/>'
                        '<Relationship Id="rIdWeb" Type="%s/image" Target="%s" TargetMode="External"/>'
                        '<Relationship Id="rIdOwn" Type="%s/image" Target="media/own.png"/></Relationships>'
                        % (REL, blue, REL, web, REL))
    items['word/_rels/document.xml.rels'] = rels.encode()
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in items.items():
            z.writestr(name, data)

    # OpenDocument: linked pictures, a section linked to the text file (saved with words of its own).
    image = ('<draw:frame draw:name="%s" text:anchor-type="as-char" svg:width="3cm" svg:height="2cm"><draw:image '
             'xlink:href="%s" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>')
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
               'xmlns:xlink="http://www.w3.org/1999/xlink" '
               'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2">'
               '<office:body><office:text><text:p>Linked document body words</text:p>'
               '<text:p>Linked picture: ' + image % ('File', 'file://' + blue) + '</text:p>'
               '<text:p>Web picture: ' + image % ('Web', web) + '</text:p>'
               '<text:section text:name="Included"><text:section-source xlink:href="file://%s" xlink:type="simple" '
               'xlink:show="embed" text:filter-name="Text"/><text:p>Cached section words</text:p></text:section>'
               '<text:p>Own picture: ' % text + image % ('Own', 'Pictures/own.png') + '</text:p>'
               '<text:p>Last linked words</text:p></office:text></office:body></office:document-content>')
    odt(os.path.join(folder, 'LINKED.odt'), content, {'Pictures/own.png': red})

    # Rich text: the picture and text fields as Word writes them, and a picture of its own.
    rtf = ('{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs24 Linked document body words\\par\n'
           'Included picture: {\\field{\\*\\fldinst INCLUDEPICTURE "%s" \\\\d}{\\fldrslt }}\\par\n'
           'Included text: {\\field{\\*\\fldinst INCLUDETEXT "%s"}{\\fldrslt Cached include words}}\\par\n'
           'Own picture: {\\pict\\pngblip\\picw30\\pich20\\picwgoal900\\pichgoal600 %s}\\par\n'
           'Last linked words\\par}' % (green, text, red.hex()))
    with open(os.path.join(folder, 'LINKED.rtf'), 'w') as f:
        f.write(rtf)


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == 'form':
        form(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'changes':
        changes(sys.argv[2], sys.argv[3:4] == ['hidden'])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'pagebox':
        pagebox(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'linked':
        linked(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
