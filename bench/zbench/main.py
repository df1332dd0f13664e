"""bench/run: the options, the sections in order, and the report."""

from __future__ import annotations

import datetime
import os
import platform
import subprocess
import sys
from pathlib import Path

from . import data, image, keys, prepare, term, trackeye
from .table import Table
from .tools import Context, log

SECTIONS = {"data": data.run, "keys": keys.run, "term": term.run, "trackeye": trackeye.run, "image": image.run}
USAGE = "usage: bench/run [data] [keys] [term] [trackeye] [image]    (all sections when none is named)"


def options(argv: list[str]) -> list[str]:
    if any(a in ("-h", "--help") for a in argv):
        print(USAGE)
        raise SystemExit(0)
    unknown = [a for a in argv if a not in SECTIONS]
    if unknown:
        print(f"bench/run: no section {' '.join(unknown)}\n{USAGE}", file=sys.stderr)
        raise SystemExit(2)
    return argv or list(SECTIONS)


def number(name: str, default: int) -> int:
    text = os.environ.get(name, "")
    return int(text) if text.isdigit() and int(text) > 0 else default


def report(ctx: Context, static: bool) -> str:
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    fs = subprocess.run(["stat", "-f", "-c", "%T", str(ctx.out)], capture_output=True, text=True).stdout.strip()
    linked = ", linked static" if static else ""
    table: Table = ctx.table
    return "\n".join([
        f"ZORYX and TRACKEYE benchmarks, {stamp}, {os.cpu_count()} cores, {platform.release()}, file system {fs}"
        f"{linked}",
        "ratio: ours / limit for times, bytes and memory; ours / limit in MiB/s for data commands",
        "",
        table.render(),
        "",
        f"Command lines (W = {ctx.out}, B = {ctx.build}; W keeps the key scripts and screens, and in",
        "W/actions the tmux actions: B/bench/benchtool tmux SOCKET b < FILE, in a tmux session 80x25 named b):",
        table.command_list([(str(ctx.out), "W"), (str(ctx.build), "B")]),
    ]) + "\n"


def main(argv: list[str]) -> int:
    sections = options(argv)
    root = Path(__file__).resolve().parents[2]
    os.environ.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for name in ("DOS_KEYS", "DOS_SCREEN"):
        os.environ.pop(name, None)
    quick = os.environ.get("BENCH_QUICK") == "1"
    static = os.environ.get("BENCH_LINK") == "static"
    prepare.install_missing(prepare.PACKAGES + (prepare.PEERS if "term" in sections else []))
    build = prepare.build(root, static)
    # As root, measure above the other work of a shared machine (ours and the limits
    # alike; the build above ran at normal priority).
    if os.geteuid() == 0:
        try:
            os.setpriority(os.PRIO_PROCESS, 0, -5)
        except OSError:
            pass
    out = Path(os.environ.get("BENCH_DIR") or root / "bench" / "out").resolve()
    prepare.work_directory(out)
    ctx = Context(root=root, build=build, out=out, runs=number("BENCH_RUNS", 3 if quick else 5),
                  mib=number("BENCH_MIB", 32 if quick else 256), quick=quick, table=Table(),
                  keep=bool(os.environ.get("BENCH_KEEP")))
    for name in sections:
        SECTIONS[name](ctx)
    text = report(ctx, static)
    sys.stdout.write(text)
    (out / "report.txt").write_text(text)
    log(f"report in {out}/report.txt")
    return 0
