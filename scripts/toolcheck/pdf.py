"""PDF files against pdfinfo (the information dictionary and the page count)."""
import datetime
import re
import subprocess

from toolcheck.cells import Check, equal, local_time, naive_time, same_text, whole_number_agrees

TOOL = 'pdfinfo'
ISO_DATE = re.compile(r'([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?')


def read_record(path):
    """pdfinfo's fields of the file by name; empty where pdfinfo cannot read it."""
    done = subprocess.run([TOOL, '-isodates', '-enc', 'UTF-8', path], capture_output=True)
    if done.returncode != 0:
        return {}
    fields = {}
    for line in done.stdout.decode('utf-8', errors='replace').splitlines():
        name, colon, value = line.partition(':')
        if colon:
            fields[name] = value.strip()
    return fields


def read_records(paths):
    return {path: read_record(path) for path in paths}


def listing_time(text):
    """pdfinfo's ISO date as the listing shows it: in the local time zone; a date without a zone as it is
    written."""
    found = ISO_DATE.fullmatch(text or '')
    if not found:
        return None
    moment, zone = found.groups()
    if zone is None:
        return naive_time(moment, '%Y-%m-%dT%H:%M:%S')
    if zone == 'Z':
        offset = datetime.timedelta(0)
    else:
        digits = zone[1:].replace(':', '')
        offset = datetime.timedelta(hours=int(digits[:2]), minutes=int(digits[2:] or 0))
        if zone[0] == '-':
            offset = -offset
    parsed = datetime.datetime.strptime(moment, '%Y-%m-%dT%H:%M:%S')
    return local_time(parsed.replace(tzinfo=datetime.timezone(offset)))


def text(name):
    return lambda fields: fields.get(name) or None


def pages(fields):
    return int(fields['Pages']) if fields.get('Pages', '').isdigit() else None


CHECKS = [
    Check('Title', text('Title'), same_text),
    Check('Subject', text('Subject'), same_text),
    Check('Author', text('Author'), same_text),
    Check('Keywords', text('Keywords'), same_text),
    Check('Application name', text('Creator'), same_text),
    Check('Created', lambda fields: listing_time(fields.get('CreationDate')), equal),
    Check('Last saved', lambda fields: listing_time(fields.get('ModDate')), equal),
    Check('Page count', pages, whole_number_agrees),
]
