#!/usr/bin/env python3
"""Writes ExcelTemplate.xlsx, the workbook that XLSX listings start from.

The package holds everything but the two parts each listing adds: "docProps/core.xml" and
"xl/worksheets/sheet1.xml" (the content types and relationships name both already). Its styles
carry the cell formats the writer refers to by index:
  0            the default,
  1 to 16      the date formats, each alone (4 d + 1) and with each time format (4 d + 2 + t),
  17 onwards   one indent per tree depth for the Name column (DEPTH_STYLES of them).
The output is the same bytes on every run: fixed entry order, times and attributes, no comment.

Usage: make_excel_template.py OUTPUT
"""

import sys
import zipfile

DEPTH_STYLES = 128

DATE_FORMATS = ["yyyy-mm-dd", "yyyy-dd-mm", "dd-mm-yyyy", "mm-dd-yyyy"]
TIME_FORMATS = ["hh:mm", "hh:mm:ss", "hh:mm:ss.000"]
FIRST_CUSTOM_FORMAT = 164

DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
CT_PREFIX = "application/vnd.openxmlformats-"


def content_types():
    overrides = [
        ("/xl/workbook.xml", "officedocument.spreadsheetml.sheet.main+xml"),
        ("/xl/worksheets/sheet1.xml", "officedocument.spreadsheetml.worksheet+xml"),
        ("/xl/styles.xml", "officedocument.spreadsheetml.styles+xml"),
        ("/docProps/core.xml", "package.core-properties+xml"),
    ]
    text = DECLARATION
    text += '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    text += '<Default Extension="rels" ContentType="%spackage.relationships+xml"/>' % CT_PREFIX
    text += '<Default Extension="xml" ContentType="application/xml"/>'
    for part, kind in overrides:
        text += '<Override PartName="%s" ContentType="%s%s"/>' % (part, CT_PREFIX, kind)
    return text + "</Types>"


def relationships(items):
    text = DECLARATION + '<Relationships xmlns="%s">' % PKG_REL_NS
    for number, (kind, target) in enumerate(items, start=1):
        text += '<Relationship Id="rId%d" Type="%s" Target="%s"/>' % (number, kind, target)
    return text + "</Relationships>"


def package_relationships():
    return relationships([
        (REL_NS + "/officeDocument", "xl/workbook.xml"),
        (PKG_REL_NS + "/metadata/core-properties", "docProps/core.xml"),
    ])


def workbook_relationships():
    return relationships([
        (REL_NS + "/worksheet", "worksheets/sheet1.xml"),
        (REL_NS + "/styles", "styles.xml"),
    ])


def workbook():
    return (DECLARATION + '<workbook xmlns="%s" xmlns:r="%s">' % (MAIN_NS, REL_NS) +
            '<bookViews><workbookView/></bookViews>'
            '<sheets><sheet name="Listing" sheetId="1" r:id="rId1"/></sheets></workbook>')


def number_formats():
    """The sixteen date formats in cell-format order (index 1 to 16)."""
    codes = []
    for date in DATE_FORMATS:
        codes.append(date)
        for time in TIME_FORMATS:
            codes.append(date + " " + time)
    return codes


def styles():
    codes = number_formats()
    text = DECLARATION + '<styleSheet xmlns="%s">' % MAIN_NS
    text += '<numFmts count="%d">' % len(codes)
    for offset, code in enumerate(codes):
        text += '<numFmt numFmtId="%d" formatCode="%s"/>' % (FIRST_CUSTOM_FORMAT + offset, code)
    text += "</numFmts>"
    text += '<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>'
    text += ('<fills count="2"><fill><patternFill patternType="none"/></fill>'
             '<fill><patternFill patternType="gray125"/></fill></fills>')
    text += '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
    text += '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    xfs = ['<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>']
    for offset in range(len(codes)):
        xfs.append('<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>' %
                   (FIRST_CUSTOM_FORMAT + offset))
    for depth in range(DEPTH_STYLES):
        xfs.append('<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1">'
                   '<alignment indent="%d"/></xf>' % depth)
    text += '<cellXfs count="%d">%s</cellXfs>' % (len(xfs), "".join(xfs))
    text += '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
    return text + "</styleSheet>"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    parts = [
        ("[Content_Types].xml", content_types()),
        ("_rels/.rels", package_relationships()),
        ("xl/workbook.xml", workbook()),
        ("xl/_rels/workbook.xml.rels", workbook_relationships()),
        ("xl/styles.xml", styles()),
    ]
    with zipfile.ZipFile(sys.argv[1], "w") as package:
        for name, text in parts:
            entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0
            entry.external_attr = 0
            package.writestr(entry, text.encode("utf-8"), compresslevel=6)


if __name__ == "__main__":
    main()
