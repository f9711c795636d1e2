"""Tools run over many files a batch at a time, so that no command line grows past the system's limit."""

BATCH = 200


def batched(read, paths):
    """read(batch) -> {path: record}, run over the paths a batch at a time and merged."""
    records = {}
    for start in range(0, len(paths), BATCH):
        records.update(read(paths[start:start + BATCH]))
    return records
