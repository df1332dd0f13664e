"""4. TRACKEYE: start to the first page and a full scroll headless against the platform
alone reading the same keys; start to the drive prompt in tmux against printf."""

from __future__ import annotations

from pathlib import Path

from . import table as t
from .tools import Context, Tmux, host_tool, log, quiet, random_file, values

FIRST = "a0<Enter>0<Enter>1<Enter>9<Enter>"
SCROLL_LINES = 274  # 274 Down bring line 288 to the bottom


class Trackeye:
    def __init__(self, ctx: Context):
        self.ctx = ctx
        self.s = ctx.out / "trackeye"
        self.c = self.s / "c"
        self.env = {"DOS_DRIVE_C": self.c, "DOS_DISK_A": self.s / "floppy.img"}
        self.show = f"cd {self.c} && DOS_DRIVE_C={self.c} DOS_DISK_A={self.s}/floppy.img"

    def run(self, program: Path, keys: str, screen: str = ""):
        env = dict(self.env, DOS_KEYS=self.s / f"{keys}.txt")
        if screen:
            env["DOS_SCREEN"] = self.s / f"{screen}.screen"
        return self.ctx.run([program], cwd=self.c, env=env)


def headless_rows(g: Trackeye) -> None:
    ctx, tab = g.ctx, g.ctx.table
    built = False
    if ctx.trackeye.exists():
        g.run(ctx.trackeye, "first", "first")
        built = "Drive = A" in ctx.screen(g.s / "first.screen", 0)
    floor_ok = ctx.floor.exists() and g.run(ctx.floor, "first").code == 3
    fw, ff, zw, zs = [], [], [], []
    for _ in range(ctx.runs * 2):
        if floor_ok:
            r = g.run(ctx.floor, "first")
            fw.append(r.wall)
            ff.append(round((g.run(ctx.floor, "scroll").cpu - r.cpu) / 40, 6))
        if built:
            r = g.run(ctx.trackeye, "first")
            zw.append(r.wall)
            zs.append(round((g.run(ctx.trackeye, "scroll").cpu - r.cpu) / 40, 6))
    fwm = t.median(fw) * 1000 if floor_ok else None
    ffm = round(t.median(ff) * 1000, 3) if floor_ok else None
    tab.command(f"{g.show} DOS_KEYS={g.s}/first.txt {ctx.trackeye}    # keys: {FIRST}; wall time; limit: "
                f"{ctx.floor} with the same keys")
    figure = "TRACKEYE: start to first page (9 sectors, 360 KiB image), ms"
    if not built:
        tab.miss(figure, "the first page never showed", fwm)
    else:
        zm = t.median(zw) * 1000
        tab.add(figure, zm, fwm, t.ratio(zm, fwm), t.NO_AIM)
    tab.command(f"{g.show} DOS_KEYS={g.s}/scroll.txt {ctx.trackeye}    # first page + 20 x ({SCROLL_LINES} <Down>, "
                f"{SCROLL_LINES} <Up>); CPU minus the first-page run, / 40 ({SCROLL_LINES} <Down> bring line 288 to "
                f"the bottom); limit: {ctx.floor} with the same keys")
    figure = f"TRACKEYE: one full scroll ({SCROLL_LINES} lines), CPU ms"
    if not built:
        tab.miss(figure, "the first page never showed", ffm, digits=3)
        return
    g.run(ctx.trackeye, "bottom", "scroll")
    g.run(ctx.trackeye, "beyond", "beyond")
    bottom = ctx.screen(g.s / "scroll.screen", 0) == ctx.screen(g.s / "beyond.screen", 0)
    sm = round(t.median(zs) * 1000, 3)
    rate = round(sm / ffm, 1) if ffm else None
    tab.add(figure, sm, ffm, rate, t.NO_AIM, digits=(3, 3, 1),
            verdict="bottom reached" if bottom else "NOT at the bottom")


def terminal_row(g: Trackeye, built: bool) -> None:
    """Start-up in the terminal: start to the complete first screen (the drive prompt)."""
    ctx, s, tab = g.ctx, g.s, g.ctx.table
    figure = "TRACKEYE terminal: start to the drive prompt, ms"
    aim = t.limit_plus(2)
    tab.command(f"tmux 80x25: mark, respawn-pane 'exec sh {s}/trackeye.sh', poll capture-pane until it equals "
                f"{s}/prompt.txt  vs  printf of that screen ({s}/printf.sh)")
    tmux = Tmux(ctx)
    if not built or not tmux.start():
        tab.miss(figure, "the drive prompt never showed", None, aim)
        return
    try:
        (s / "term.txt").write_text("<Screen>" + FIRST)
        ctx.headless(ctx.trackeye, g.c, dict(g.env, DOS_KEYS=s / "term.txt", DOS_SCREEN=s / "term.screen"), 10)
        ctx.save_screen(s / "term.screen", 1, s / "prompt.txt")
        ctx.save_screen(s / "term.screen", 0, s / "page.txt")
        (s / "printf.sh").write_text(ctx.tool("printf", s / "term.screen", 1) or "")
        (s / "trackeye.sh").write_text(f"cd '{g.c}'\nexport DOS_DRIVE_C='{g.c}' DOS_DISK_A='{s}/floppy.img'\n"
                                       f"exec '{ctx.trackeye}'\n")
        tz, tp = [], []
        for _ in range(ctx.runs * 2):
            tz += values(tmux.drive("trackeye-start", ["mark", f"cmd respawn-pane -k -t b 'exec sh {s}/trackeye.sh'",
                                                       f"wait {s}/prompt.txt 5000"]), "wait")
            tp += values(tmux.drive("trackeye-printf", ["mark", f"cmd respawn-pane -k -t b 'exec sh {s}/printf.sh'",
                                                        f"wait {s}/prompt.txt 5000"]), "wait")
    finally:
        tmux.stop()
    if "timeout" in tz or not tz:
        tab.miss(figure, "screen never matched", None, aim)
        return
    zm = t.median(map(float, tz))
    pm = t.median(float(p) for p in tp if p != "timeout")
    tab.add(figure, zm, pm, zm / pm, aim)


def run(ctx: Context) -> None:
    g = Trackeye(ctx)
    log("TRACKEYE, headless")
    g.c.mkdir(parents=True, exist_ok=True)
    floppy = g.s / "floppy.img"
    mkfs = host_tool("mkfs.fat")
    if mkfs:
        quiet(mkfs, "-C", floppy, "360")
    if not floppy.exists() or floppy.stat().st_size == 0:
        random_file(floppy, 368640)
    trip = "<Down>" * SCROLL_LINES + "<Up>" * SCROLL_LINES
    for name, keys in {"first": FIRST, "scroll": FIRST + trip * 20, "bottom": FIRST + "<Down>" * SCROLL_LINES,
                       "beyond": FIRST + "<Down>" * 290}.items():
        (g.s / f"{name}.txt").write_text(keys)
    headless_rows(g)
    built = ctx.trackeye.exists() and "Drive = A" in ctx.screen(g.s / "first.screen", 0)
    terminal_row(g, built)
