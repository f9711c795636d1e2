"""One compared cell, and the ways a listing's cell is held against a tool's value."""
import dataclasses
import datetime
import re

AGREE = 'agree'
WRONG = 'wrong'      # the listing shows another value than the tool
EXTRA = 'extra'      # the listing shows a value where the tool has none
MISSING = 'missing'  # the listing's cell is empty where the tool has a value


@dataclasses.dataclass
class Cell:
    reader: str
    file: str
    column: str
    listing: str
    tool: str
    verdict: str


class Check:
    """How one column is compared: the tool's value (None where the tool has none) against the cell."""

    def __init__(self, column, value, agrees, shown=str, extra_counts=True):
        self.column = column
        self.value = value          # tool record -> value or None
        self.agrees = agrees        # (listing text, value) -> bool
        self.shown = shown          # value -> text for the report
        self.extra_counts = extra_counts  # a listing value without a tool value is a difference


def judge(check, listing_text, tool_value):
    """The verdict on one cell, or None where neither side has a value."""
    listing_text = listing_text.strip()
    if tool_value is None:
        if listing_text and check.extra_counts:
            return EXTRA
        return None
    if not listing_text:
        return MISSING
    return AGREE if check.agrees(listing_text, tool_value) else WRONG


def plain_verdict(listing_text, value):
    """The verdict on a cell that holds the tool's text itself (a size, a time, hex digits of either case)."""
    listing_text = listing_text.strip()
    if not listing_text:
        return MISSING
    return AGREE if listing_text.lower() == value.lower() else WRONG


def tool_text(text):
    """A tool's text as a listing cell holds it: line breaks become blanks, outer blanks go."""
    return re.sub(r'\r|\n', ' ', text).strip()


def same_text(listing_text, value):
    return listing_text == tool_text(value)


def same_year(listing_text, value):
    """A Year cell: the tool's date as written, or its year alone where the cell holds four digits."""
    date = tool_text(value)
    if listing_text == date:
        return True
    return re.fullmatch(r'[0-9]{4}', listing_text) is not None and date[:4] == listing_text


NUMBER = re.compile(r'^[^0-9.-]*(-?[0-9]+(?:\.[0-9]+)?)')


def leading_number(text):
    """The first number of a cell ("44.10 kHz", "f/5.6", "0.0040 s (1/250)"); None without one."""
    found = NUMBER.match(text)
    return float(found.group(1)) if found else None


def decimals_of(text):
    """The number of decimals the first number of a cell is shown with."""
    found = NUMBER.match(text)
    if not found or '.' not in found.group(1):
        return 0
    return len(found.group(1).split('.')[1])


def ranges_meet(shown, unit, exact, tool_unit):
    """Whether a value shown to unit can stand for the tool's value shown to tool_unit. The shown value
    covers what rounds or truncates to it, [shown - unit/2, shown + unit); the tool's value covers
    [exact - tool_unit/2, exact + tool_unit/2]. They agree where the two ranges meet."""
    epsilon = unit * 1e-6
    half = tool_unit / 2
    return exact + half >= shown - unit / 2 - epsilon and exact - half < shown + unit - epsilon


def number_agrees(listing_text, value, tool_unit=0.0, scale=1.0):
    """Whether the first number of a cell, shown with its decimals, can stand for the tool's value given
    to tool_unit; scale turns the tool's unit into the listing's (Hz to kHz: 0.001)."""
    shown = leading_number(listing_text)
    if shown is None:
        return False
    return ranges_meet(shown, 10.0 ** -decimals_of(listing_text), float(value) * scale, tool_unit * scale)


def numbers(tool_unit=0.0, scale=1.0):
    return lambda listing_text, value: number_agrees(listing_text, value, tool_unit, scale)


def whole_number_agrees(listing_text, value):
    """A count shown as a whole number: equal to the tool's."""
    return re.fullmatch(r'-?[0-9]+', listing_text) is not None and int(listing_text) == int(value)


LISTING_TIME = '%Y-%m-%d %H:%M:%S'


def local_time(moment):
    """A moment with its time zone as the listing shows it: in the local time zone."""
    return moment.astimezone().strftime(LISTING_TIME)


def equal(listing_text, value):
    """A cell that must be the tool's value as converted to the listing's form (a time)."""
    return listing_text == value


def float_or_none(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def naive_time(text, pattern):
    """A time without a zone, as it is written (EXIF's local times); None where it does not parse."""
    try:
        return datetime.datetime.strptime(text, pattern).strftime(LISTING_TIME)
    except (TypeError, ValueError):
        return None


@dataclasses.dataclass
class Measured:
    """A tool's number with the unit of its last shown digit ("29.970": 29.97 to 0.001)."""
    value: float
    unit: float
    text: str

    def __str__(self):
        return self.text


def measured(text):
    """A tool's number as text; None where it is no number."""
    if text is None:
        return None
    text = str(text).strip()
    if not re.fullmatch(r'-?[0-9]+(\.[0-9]+)?', text):
        return None
    decimals = len(text.split('.')[1]) if '.' in text else 0
    return Measured(float(text), 10.0 ** -decimals, text)


def measured_agrees(scale=1.0):
    return lambda listing_text, m: number_agrees(listing_text, m.value, m.unit, scale)


def length_ms(text):
    """A length cell (hours:minutes:seconds.milliseconds, the listing's default form) in milliseconds and the
    unit it is shown to; None where the cell has another form."""
    found = re.fullmatch(r'([0-9]+):([0-9]{2}):([0-9]{2})\.([0-9]{3})', text)
    if not found:
        return None
    hours, minutes, seconds, milliseconds = (int(g) for g in found.groups())
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds, 1.0


def length_agrees(listing_text, seconds):
    """A length cell against the tool's seconds."""
    shown = length_ms(listing_text)
    if shown is None:
        return False
    return ranges_meet(shown[0], shown[1], seconds.value * 1000, seconds.unit * 1000)
