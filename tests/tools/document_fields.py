#!/usr/bin/env python3
"""Prints, as JSON, the document-property fields of a file as tools nobody here wrote see them.

document_fields.py KIND FILE [KIND FILE ...] prints one object per file, keyed by file name, where KIND is

exiftool FILE   OOXML and OpenDocument packages, through `exiftool -a -n -X`
epub FILE       EPUB, through zipfile and xml.etree
fb2 FILE        FictionBook, plain or zipped, through zipfile and xml.etree
html FILE       web pages, through `exiftool -HTML:all -X`
htmlparser FILE web pages, through html.parser (charset given as htmlparser:CHARSET)

Texts are given as the listing shows them: several values joined by ", ", white space trimmed at the
end, each line break one blank. Dates are seconds since 1970 (UTC; texts without a zone taken as UTC),
0 for none. Counts are [present, value].
"""
import calendar
import html.parser
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

RDF = "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}"


def tidy(text):
    text = text.rstrip()
    return text.replace("\r\n", " ").replace("\r", " ").replace("\n", " ")


def joined(values):
    return tidy(", ".join(values))


def seconds(date):
    """An exiftool or ISO 8601 date as seconds since 1970, 0 when there is none."""
    if re.fullmatch(r"\d{4}", date or ""):
        date += ":01:01"
    m = re.match(r"(\d{4})[:-](\d\d)[:-](\d\d)(?:[T ](\d\d):(\d\d):(\d\d))?(Z|[+-]\d\d:\d\d)?", date or "")
    if not m:
        return 0
    y, mo, d, h, mi, s = (int(g) if g else 0 for g in m.groups()[:6])
    t = calendar.timegm((y, mo, d, h, mi, s))
    zone = m.group(7)
    if zone and zone != "Z":
        sign = 1 if zone[0] == "+" else -1
        t -= sign * (int(zone[1:3]) * 3600 + int(zone[4:6]) * 60)
    return t


def count(values, scale=1):
    if not values or values[0] == "":  # an empty text is no number
        return [False, 0]
    m = re.match(r"\s*([+-]?\d+)", values[0])
    return [True, int(m.group(1)) * scale if m else 0]


def duration(text):
    """ISO 8601 duration in whole seconds; fractions are dropped."""
    m = re.fullmatch(r"P(?:(\d+)Y)?(?:(\d+)M)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)(?:[.,]\d+)?S)?)?",
                     text or "")
    if not m:
        return [False, 0]
    y, mo, d, h, mi, s = (int(g) if g else 0 for g in m.groups())
    return [True, (((y * 365 + mo * 30 + d) * 24 + h) * 60 + mi) * 60 + s]


def exiftool_tags(path, *options):
    out = subprocess.run(["exiftool", "-a", "-n", "-X", *options, path], check=True, capture_output=True).stdout
    description = ET.fromstring(out).find(RDF + "Description")
    tags = {}
    for element in description:
        group = element.tag.split("}")[0].rsplit("/", 3)[-3]
        name = group + ":" + element.tag.split("}")[1]
        items = [li.text or "" for li in element.iter(RDF + "li")]
        tags.setdefault(name, []).extend(items if items else [element.text or ""])
    return tags


def from_exiftool(path):
    t = exiftool_tags(path)
    get = lambda *names: [v for n in names for v in t.get(n, [])]
    if any(k.startswith("XMP-meta:") for k in t):  # OpenDocument meta.xml
        return {
            "Title": joined(get("XMP-dc:Title")),
            "Subject": joined(get("XMP-dc:Subject")),
            "Author": joined(get("XMP-meta:Initial-creator")),
            "Keywords": joined(get("XMP-meta:Keyword")),
            "Comments": joined(get("XMP-dc:Description")),
            "LastAuthor": joined(get("XMP-dc:Creator")),
            "Revision": joined(get("XMP-meta:Editing-cycles")),
            "Created": seconds(joined(get("XMP-meta:Creation-date"))),
            "LastSaved": seconds(joined(get("XMP-dc:Date"))),
            "LastPrinted": seconds(joined(get("XMP-meta:Print-date"))),
            "Application": joined(get("XMP-meta:Generator")),
            "Pages": count(get("XMP-meta:Document-statisticPage-count")),
            "Words": count(get("XMP-meta:Document-statisticWord-count")),
            "Characters": count(get("XMP-meta:Document-statisticCharacter-count")),
            "EditTime": duration(joined(get("XMP-meta:Editing-duration"))),
        }
    return {  # Office Open XML: core.xml as XMP-dc and XML, app.xml as XML
        "Title": joined(get("XMP-dc:Title")),
        "Subject": joined(get("XMP-dc:Subject")),
        "Author": joined(get("XMP-dc:Creator")),
        "Keywords": joined(get("XML:Keywords")),
        "Comments": joined(get("XMP-dc:Description")),
        "LastAuthor": joined(get("XML:LastModifiedBy")),
        "Revision": joined(get("XML:RevisionNumber")),
        "Category": joined(get("XML:Category")),
        "Created": seconds(joined(get("XML:CreateDate"))),
        "LastSaved": seconds(joined(get("XML:ModifyDate"))),
        "LastPrinted": seconds(joined(get("XML:LastPrinted"))),
        "Template": joined(get("XML:Template")),
        "Application": joined(get("XML:Application")),
        "Pages": count(get("XML:Pages")),
        "Words": count(get("XML:Words")),
        "Characters": count(get("XML:Characters")),
        "Security": count(get("XML:DocSecurity")),
        "EditTime": count(get("XML:TotalEditTime"), 60),
        "Manager": joined(get("XML:Manager")),
        "Company": joined(get("XML:Company")),
    }


def local(tag):
    return tag.split("}")[-1]


def children(element, name):
    return [c for c in element if local(c.tag) == name] if element is not None else []


def path(root, *names):
    """Elements down a path of local names from the root element (whose own name is names[0])."""
    if root is None or local(root.tag) != names[0]:
        return []
    found = [root]
    for name in names[1:]:
        found = [c for e in found for c in children(e, name)]
    return found


def first_text(elements):
    return [(e.text if len(e) == 0 or e.text and e.text.strip() else (e.text or "")) or "" for e in elements]


def from_epub(file):
    with zipfile.ZipFile(file) as z:
        opf = sorted(n for n in z.namelist() if n.lower().endswith(".opf"))[0]
        root = ET.fromstring(z.read(opf))
    meta = lambda name: joined(e.text or "" for e in path(root, "package", "metadata", name))
    return {
        "Title": meta("title"),
        "Category": meta("subject"),
        "Author": meta("creator"),
        "Comments": meta("description"),
        "Application": meta("contributor"),
        "Created": seconds(meta("date")),
    }


def from_fb2(file):
    if zipfile.is_zipfile(file):
        with zipfile.ZipFile(file) as z:
            name = sorted(n for n in z.namelist() if n.lower().endswith(".fb2"))[0]
            data = z.read(name)
    else:
        with open(file, "rb") as f:
            data = f.read()
    root = ET.fromstring(data)  # expat decodes by the XML declaration
    ti = ("FictionBook", "description", "title-info")
    di = ("FictionBook", "description", "document-info")
    text = lambda *p: joined(e.text or "" for e in path(root, *p))
    date = "".join(e.get("value", "") for e in path(root, *di, "date")[:1])
    created = seconds(date or text(*di, "date")) or seconds(text(*ti, "date"))
    annotations = []
    for annotation in path(root, *ti, "annotation"):
        paragraphs = ["".join(p.itertext()).strip() for p in annotation.iter() if local(p.tag) in ("p", "v")]
        annotations.append(" ".join(p for p in paragraphs if p))
    return {
        "Title": text(*ti, "book-title"),
        "Author": text(*ti, "author", "first-name") + " " + text(*ti, "author", "last-name"),
        "Created": created,
        "Category": text(*ti, "genre"),
        "Application": text(*di, "program-used"),
        "Comments": joined(annotations),
    }


def from_exiftool_html(file):
    t = exiftool_tags(file, "-HTML:all")
    get = lambda name: (t.get("HTML:" + name) or [""])[-1]
    return {
        "Title": get("Title"),
        "Author": get("Author"),
        "Keywords": get("Keywords"),
        "Application": get("ApplicationName"),
        "Subject": get("Description"),
    }


class HeadParser(html.parser.HTMLParser):
    """The title and the four meta names of a page's head, as html.parser sees them."""

    names = {"author": "Author", "keywords": "Keywords", "application-name": "Application",
             "description": "Subject"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.fields = {}
        self.in_title = False
        self.title = None
        self.done = False

    def handle_starttag(self, tag, attrs):
        if self.done:
            return
        if tag == "body":
            self.done = True
        elif tag == "title":
            self.in_title, self.title = True, ""
        elif tag == "meta":
            a = {k.lower(): v for k, v in attrs}
            field = self.names.get((a.get("name") or "").lower())
            if field and a.get("content"):
                self.fields[field] = a["content"]

    def handle_endtag(self, tag):
        if tag == "title" and self.in_title:
            self.in_title = False
            if self.title:
                self.fields["Title"] = self.title
        elif tag == "head":
            self.done = True

    def handle_data(self, data):
        if self.in_title:
            self.title += data


def from_html_parser(file, charset):
    with open(file, "rb") as f:
        data = f.read(524288)
    parser = HeadParser()
    parser.feed(data.decode(charset, errors="replace"))
    parser.close()
    return parser.fields


def fields_of(kind, file):
    if kind == "exiftool":
        return from_exiftool(file)
    if kind == "epub":
        return from_epub(file)
    if kind == "fb2":
        return from_fb2(file)
    if kind == "html":
        return from_exiftool_html(file)
    return from_html_parser(file, kind.partition(":")[2] or "utf-8")


def main():
    args = sys.argv[1:]
    result = {args[i + 1]: fields_of(args[i], args[i + 1]) for i in range(0, len(args) - 1, 2)}
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main()
