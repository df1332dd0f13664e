"""The benchmarks of ZORYX and TRACKEYE, run by bench/run.

One module per section (data, keys, term, peers, trackeye, image), each adding its rows
to one table; tools.py runs the programs (benchtool, tmux), table.py holds the rows with
their limits and aims, prepare.py installs and builds, main.py ties them together.
"""
