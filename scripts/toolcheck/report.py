"""The report: per reader the cells that differ, the worst first, and a count of every verdict."""
from toolcheck.cells import AGREE, EXTRA, MISSING, WRONG

# A wrong value is worse than a value the tool does not have, which is worse than an empty cell.
SEVERITY = [WRONG, EXTRA, MISSING]


def counts(cells):
    found = {verdict: 0 for verdict in [AGREE] + SEVERITY}
    for cell in cells:
        found[cell.verdict] += 1
    return found


def difference_line(cell):
    return f'  {cell.verdict:8} {cell.file} | {cell.column} | listing "{cell.listing}" | tool "{cell.tool}"'


def print_report(cells, tools, out):
    """Prints the differences of each reader and the summary; the number of differing cells."""
    readers = []
    for cell in cells:
        if cell.reader not in readers:
            readers.append(cell.reader)
    for reader in readers:
        mine = [c for c in cells if c.reader == reader]
        differing = [c for c in mine if c.verdict != AGREE]
        n = counts(mine)
        files = len({c.file for c in mine})
        print(f'== {reader} ({tools.get(reader, "")}): {files} files, {n[AGREE]} cells agree, '
              f'{len(differing)} differ', file=out)
        differing.sort(key=lambda c: (SEVERITY.index(c.verdict), c.file, c.column))
        for cell in differing:
            print(difference_line(cell), file=out)
    print('', file=out)
    print(f'{"reader":12} {"tool":10} {"agree":>6} {"wrong":>6} {"extra":>6} {"missing":>8}', file=out)
    total = counts(cells)
    for reader in readers:
        n = counts([c for c in cells if c.reader == reader])
        print(f'{reader:12} {tools.get(reader, ""):10} {n[AGREE]:6} {n[WRONG]:6} {n[EXTRA]:6} {n[MISSING]:8}',
              file=out)
    print(f'{"all":12} {"":10} {total[AGREE]:6} {total[WRONG]:6} {total[EXTRA]:6} {total[MISSING]:8}', file=out)
    return total[WRONG] + total[EXTRA] + total[MISSING]
