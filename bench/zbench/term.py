"""3. The real terminal under tmux at 80x25: start to the first complete notice, bytes per
bar move against the floor of the same screens, a burst of keys, Esc closing a window,
peak memory. Every wait polls the pane until it equals the headless screen of the same
keys; then the other file managers' Esc (peers.py) in the same server."""

from __future__ import annotations

import time
from pathlib import Path

from . import peers
from . import table as t
from .keys import browser_built
from .tools import Context, Tmux, log, make_list_dir, make_varied_dir, timed_out, values

START_AIM = t.limit_plus(2)
BAR_AIM = t.ratio_at_most(1.2, "<= 1.2 x floor")
BURST_AIM = t.below(60, "< 60 ms")
ESC_AIM = t.below(25, "< 25 ms")
MEMORY_AIM = t.below(3, "< 3 MiB")

FIGURES_WITHOUT_BROWSER = [
    ("Terminal: start to first complete notice, ms", START_AIM),
    ("Terminal: peak resident memory MiB", MEMORY_AIM),
    ("Terminal: bytes per bar move, names F001-F200", BAR_AIM),
    ("Terminal: bytes per bar move, 200 varied names and sizes", BAR_AIM),
    ("Terminal: bytes per bar move, 161 varied names and sizes", BAR_AIM),
    ("Terminal: burst of 1000 Down, ms to final screen", BURST_AIM),
    ("Terminal: Esc to the command window closing, ms", ESC_AIM),
    ("Terminal: Esc closing Copy's window, ms", ESC_AIM),
    ("Terminal: Esc to the command window closing, ESCDELAY=20 (the old wait), ms", t.NO_AIM),
]


def script(path: Path, directory: Path, program: Path, prefix: str = "") -> Path:
    """A shell script for respawn-pane: the program in its directory, as drive C."""
    path.write_text(f"cd '{directory}'\nexport DOS_DRIVE_C='{directory}' DOS_LPT1=/dev/null\n"
                    f"exec {prefix}'{program}'\n")
    return path


class Term:
    def __init__(self, ctx: Context, tmux: Tmux):
        self.ctx, self.tmux = ctx, tmux
        self.t = ctx.out / "term"
        self.k = self.t / "dir"

    def headless(self, name: str, keys: str, directory: Path = None) -> int:
        """ZORYX headless with `keys`, screens to t/NAME.screen: the expected screens."""
        directory = directory or self.k
        (self.t / f"{name}.keys").write_text(keys)
        return self.ctx.headless(self.ctx.zoryx, directory, {
            "DOS_DRIVE_C": directory, "DOS_LPT1": "/dev/null", "DOS_KEYS": self.t / f"{name}.keys",
            "DOS_SCREEN": self.t / f"{name}.screen"})

    def save(self, name: str, number: int, text: str) -> Path:
        path = self.t / text
        self.ctx.save_screen(self.t / f"{name}.screen", number, path)
        return path


def start_rows(g: Term) -> None:
    """Start to the first complete notice, against printf of the same screen."""
    ctx, t_ = g.ctx, g.t
    zs, ps = [], []
    for _ in range(ctx.runs * 2):
        zs += values(g.tmux.drive("first-zoryx", [
            "mark", f"cmd respawn-pane -k -t b 'exec sh {t_}/zoryx.sh'", f"wait {t_}/notice.txt 5000"]), "wait")
        ps += values(g.tmux.drive("first-printf", [
            "mark", f"cmd respawn-pane -k -t b 'exec sh {t_}/printf.sh'", f"wait {t_}/notice.txt 5000"]), "wait")
    ctx.table.command(f"tmux -L S new-session -d -x 80 -y 25; benchtool tmux: mark, respawn-pane 'exec sh "
                      f"{t_}/zoryx.sh', poll capture-pane until it equals {t_}/notice.txt  vs  the same with "
                      f"{t_}/printf.sh")
    figure = "Terminal: start to first complete notice, ms"
    pm = t.median(float(p) for p in ps if p != "timeout")
    if timed_out(zs) or not zs:
        ctx.table.miss(figure, "screen never matched", pm, START_AIM)
        return
    zm = t.median(map(float, zs))
    ctx.table.add(figure, zm, pm, zm / pm, START_AIM)


def bar_moves(g: Term, label: str, directory: Path, tag: str, aim_bytes: float = 0) -> None:
    """Bytes sent per bar move over 100 Down presses 30 ms apart, against the floor
    computed from the headless screens of the same presses; the pane must end showing the
    headless twin's last screen. `aim_bytes`: bytes per key to reach."""
    ctx, t_ = g.ctx, g.t
    figure = f"Terminal: bytes per bar move, {label}"
    script(t_ / f"zoryx-{tag}.sh", directory, ctx.zoryx)
    code = g.headless(f"moves-{tag}", "<Screen>x" + "<Screen><Down>" * 100, directory)
    g.save(f"moves-{tag}", 1, f"moves-{tag}-notice.txt")
    g.save(f"moves-{tag}", 2, f"moves-{tag}-start.txt")
    g.save(f"moves-{tag}", 0, f"moves-{tag}-final.txt")
    floor_line = (ctx.tool("floor", t_ / f"moves-{tag}.screen", 2, 102) or "").split()
    ctx.table.command(
        f"tmux 80x25: ZORYX on {directory}, pipe-pane -o over 100 'send-keys Down' 30 ms apart "
        f"({t_}/moves-{tag}.out), the pane then equal to the headless last screen ({t_}/moves-{tag}-final.txt); "
        f"floor: benchtool floor {t_}/moves-{tag}.screen 2 102 (changed cells of the headless screens, or a "
        f"one-line scroll of a band of rows by its cheapest sequence and the cells still changed)")
    if code != 3 or len(floor_line) != 3 or floor_line[2] != "100":
        ctx.table.miss(figure, f"the headless run of the same keys failed (exit code {code})", None, BAR_AIM)
        return
    floor = float(floor_line[1])
    actions = [f"cmd respawn-pane -k -t b 'exec sh {t_}/zoryx-{tag}.sh'", "mark",
               f"wait {t_}/moves-{tag}-notice.txt 5000", "keys x", f"wait {t_}/moves-{tag}-start.txt 5000",
               "quiet 100", f"cmd pipe-pane -o -t b 'cat > {t_}/moves-{tag}.out'"]
    actions += ["keys Down", "sleep 30"] * 100
    actions += ["mark", f"wait {t_}/moves-{tag}-final.txt 5000", "quiet 200", "cmd pipe-pane -t b"]
    waits = values(g.tmux.drive(f"moves-{tag}", actions), "wait")
    time.sleep(0.3)
    out = t_ / f"moves-{tag}.out"
    sent = out.stat().st_size if out.exists() else 0
    if timed_out(waits):
        ctx.table.miss(figure, "the pane never showed the headless last screen", floor, BAR_AIM)
        return
    per = round(sent / 100, 1)
    ctx.table.add(figure, per, floor, per / floor, BAR_AIM, digits=(1, 2, 2))
    if aim_bytes:
        ctx.table.add(f"Terminal: bytes per key, 100 Down, {label} (limit: the aim)", per, aim_bytes,
                      per / aim_bytes, t.at_most(aim_bytes, f"<= {aim_bytes:g}"), digits=(1, 0, 2))


def session_actions(g: Term) -> list[str]:
    """One session: single keys, a burst, Esc against N at the exit question, then Esc at
    Copy's window."""
    t_, runs = g.t, g.ctx.runs
    a = [f"cmd respawn-pane -k -t b 'exec sh {t_}/zoryx.sh'", "mark", f"wait {t_}/notice.txt 5000", "keys x",
         f"wait {t_}/browser.txt 5000", "quiet 100"]
    for _ in range(runs):
        a += ["mark", "keys Down", f"wait {t_}/down1.txt 2000", "mark", "keys Up", f"wait {t_}/browser.txt 2000"]
    a += ["mark", "keys -N 1000 Down", f"wait {t_}/burst-final.txt 10000", "quiet 200"]
    for _ in range(runs):
        a += ["keys Q", f"wait {t_}/quit.txt 2000", "mark", "keys Escape", f"wait {t_}/burst-final.txt 2000"]
        a += ["keys Q", f"wait {t_}/quit.txt 2000", "mark", "keys N", f"wait {t_}/burst-final.txt 2000"]
    # Copy's window: Esc at its drive prompt ends the command and the list is scanned
    # again from its top (the first C and Esc only bring the bar there).
    a += ["keys C", "sleep 100", "keys Escape", "sleep 200"]
    for _ in range(runs):
        a += ["keys C", f"wait {t_}/copy-prompt.txt 2000", "mark", "keys Escape", f"wait {t_}/copy-after.txt 2000"]
    return a + ["hwm"]


def session_rows(g: Term, burst_code: int) -> dict:
    """The burst and Esc rows; returns what later rows compare with."""
    ctx, t_, runs, tab = g.ctx, g.t, g.ctx.runs, g.ctx.table
    lines = g.tmux.drive("session", session_actions(g))
    (t_ / "session.out").write_text("".join(line + "\n" for line in lines))
    # The waits: notice, browser; 2 x runs single keys; the burst; then per run the quit
    # question, Esc, the quit question, N; then per run Copy's prompt and Esc.
    waits = values(lines, "wait")
    j = 2
    single = waits[j:j + runs * 2]
    j += runs * 2
    burst = waits[j] if j < len(waits) else "timeout"
    j += 1
    esc = waits[j + 1:j + runs * 4:4]
    other = waits[j + 3:j + runs * 4:4]
    j += runs * 4
    copy_esc = waits[j + 1:j + runs * 2:2]
    settled = (values(lines, "quiet") or ["nan"])[-1]
    hwm = (values(lines, "hwm") or ["-1"])[-1]
    tab.command(f"tmux 80x25: ZORYX on 200 files, mark, 'send-keys -N 1000 Down', poll until the screen equals "
                f"{t_}/burst-final.txt (settled = last output); limit: one Down or Up, same poll")
    figure = "Terminal: burst of 1000 Down, ms to final screen"
    if burst_code != 3:
        tab.miss(figure, f"the headless run of the same keys failed (exit code {burst_code})", None, BURST_AIM)
    elif timed_out(single + [burst]) or len(single) < runs * 2:
        tab.miss(figure, "the pane never showed the headless last screen", None, BURST_AIM)
    else:
        sm = t.median(map(float, single))
        tab.add(figure, float(burst), sm, float(burst) / sm, BURST_AIM)
        tab.add("Terminal: burst of 1000 Down, ms to last output", float(settled), sm, float(settled) / sm, BURST_AIM)
    tab.command(f"tmux 80x25: ZORYX, Q (exit question), mark, 'send-keys Escape', poll until the list is back "
                f"({t_}/burst-final.txt); limit: the same with N")
    figure = "Terminal: Esc to the command window closing, ms"
    found = {"hwm": hwm}
    if timed_out(esc + other) or len(esc) < runs or len(other) < runs:
        tab.miss(figure, "screen never matched", None, ESC_AIM)
    else:
        em, om = t.median(map(float, esc)), t.median(map(float, other))
        found.update(esc=em, other=om)
        tab.add(figure, em, om, em / om, ESC_AIM)
    tab.command(f"tmux 80x25: ZORYX, C (Copy's window at its drive prompt, {t_}/copy-prompt.txt), mark, "
                f"'send-keys Escape', poll until the list is back ({t_}/copy-after.txt); limit: N at the exit "
                f"question, as above")
    figure = "Terminal: Esc closing Copy's window, ms"
    if timed_out(copy_esc) or len(copy_esc) < runs or "other" not in found:
        tab.miss(figure, "screen never matched", None, ESC_AIM)
    else:
        cm = t.median(map(float, copy_esc))
        tab.add(figure, cm, found["other"], cm / found["other"], ESC_AIM)
    return found


def old_wait_row(g: Term, found: dict) -> None:
    """The same Esc with the lone-Esc wait of before (20 ms, through ESCDELAY), beside the
    default above."""
    t_, runs = g.t, g.ctx.runs
    a = ["mark", f"cmd respawn-pane -k -t b 'exec env ESCDELAY=20 sh {t_}/zoryx.sh'", f"wait {t_}/notice.txt 5000",
         "keys x", f"wait {t_}/browser.txt 5000", "keys -N 1000 Down", f"wait {t_}/burst-final.txt 10000",
         "quiet 200"]
    for _ in range(runs):
        a += ["keys Q", f"wait {t_}/quit.txt 2000", "mark", "keys Escape", f"wait {t_}/burst-final.txt 2000"]
    waits = values(g.tmux.drive("esc20", a), "wait")
    esc20 = waits[4::2]
    g.ctx.table.command(f"tmux 80x25: as the Esc figure above, with ESCDELAY=20 (env ESCDELAY=20 sh "
                        f"{t_}/zoryx.sh); limit: the same with N")
    figure = "Terminal: Esc to the command window closing, ESCDELAY=20 (the old wait), ms"
    if not esc20 or timed_out(esc20) or "other" not in found:
        g.ctx.table.miss(figure, "screen never matched")
        return
    e20 = t.median(map(float, esc20))
    g.ctx.table.add(figure, e20, found["other"], e20 / found["other"], t.REFERENCE)


def memory_row(g: Term, found: dict) -> None:
    """Peak resident memory after all that, against the platform alone in the terminal."""
    ctx, t_ = g.ctx, g.t
    floor_mib = None
    if ctx.floor.exists():
        (t_ / "blank.txt").write_text("\n" * 25)
        lines = g.tmux.drive("floor-memory", [f"cmd respawn-pane -k -t b 'exec sh {t_}/floor.sh'", "mark",
                                              f"wait {t_}/blank.txt 3000", "quiet 100", "hwm"])
        hwm = values(lines, "hwm")
        if hwm and int(hwm[-1]) > 0:
            floor_mib = round(int(hwm[-1]) / 1024, 2)
    ctx.table.command(f"tmux 80x25: VmHWM of ZORYX (/proc/PID/status) after the session above; limit: {ctx.floor} "
                      f"(the platform alone) in the same terminal")
    figure = "Terminal: peak resident memory MiB"
    hwm = int(found.get("hwm", "-1"))
    if hwm <= 0:
        ctx.table.miss(figure, "the peak memory of ZORYX could not be read", floor_mib, MEMORY_AIM)
        return
    mem = hwm / 1024
    ctx.table.add(figure, mem, floor_mib, t.ratio(round(mem, 2), floor_mib), MEMORY_AIM)


def expected_screens(g: Term) -> int:
    """The headless screens of the same runs, as the terminal contents to wait for;
    returns the exit code of the burst."""
    ctx, t_ = g.ctx, g.t
    g.headless("start", "<Screen>x")
    g.save("start", 1, "notice.txt")
    g.save("start", 0, "browser.txt")
    (t_ / "printf.sh").write_text(ctx.tool("printf", t_ / "start.screen", 1) or "")
    g.headless("down1", "x<Down>")
    g.save("down1", 0, "down1.txt")
    burst_code = g.headless("burst", "x" + "<Down>" * 1000)
    g.save("burst", 0, "burst-final.txt")
    g.headless("quit", "x" + "<Down>" * 1000 + "Q")
    g.save("quit", 0, "quit.txt")
    g.headless("copy", "xC<Screen><Esc>")
    g.save("copy", 1, "copy-prompt.txt")
    g.save("copy", 0, "copy-after.txt")
    return burst_code


def run(ctx: Context) -> None:
    log("the terminal under tmux at 80x25")
    tmux = Tmux(ctx)
    g = Term(ctx, tmux)
    g.t.mkdir(parents=True, exist_ok=True)
    make_list_dir(g.k)
    if not tmux.start():
        ctx.table.na("Terminal figures", "tmux does not start")
        return
    try:
        script(g.t / "zoryx.sh", g.k, ctx.zoryx)
        script(g.t / "floor.sh", g.k, ctx.floor)
        if not browser_built(ctx, g.k, g.t / "probe.screen"):
            ctx.table.command(f"tmux 80x25: sh {g.t}/zoryx.sh")
            for figure, aim in FIGURES_WITHOUT_BROWSER:
                ctx.table.miss(figure, "the browser screen never showed", None, aim)
            return
        burst_code = expected_screens(g)
        start_rows(g)
        bar_moves(g, "names F001-F200", g.k, "uniform")
        make_varied_dir(g.t / "varied")
        bar_moves(g, "200 varied names and sizes", g.t / "varied", "varied")
        make_varied_dir(g.t / "varied161", 161)
        bar_moves(g, "161 varied names and sizes", g.t / "varied161", "varied161", 140)
        found = session_rows(g, burst_code)
        old_wait_row(g, found)
        memory_row(g, found)
        peers.run(ctx, tmux)
    finally:
        tmux.stop()
