"""The comparison of a listing's cells with outside tools, for scripts/compare-with-tools.py."""
