"""2. Key handling headless: CPU per key over 25 times 200 Down and 200 Up through 200
entries, one and two columns, against the platform alone reading the same keys."""

from __future__ import annotations

from pathlib import Path

from . import table as t
from .tools import Context, log, make_list_dir

KEY_AIM = t.below(5, "< 5 us")
KEYS = 10000  # 25 x (200 Down + 200 Up)


def moves() -> str:
    return ("<Down>" * 200 + "<Up>" * 200) * 25


def browser_built(ctx: Context, directory: Path, screen: Path) -> bool:
    """ZORYX shows a browser listing the 200 files (f001 on the screen)."""
    if not ctx.zoryx.exists():
        return False
    probe = ctx.out / "probe.keys"
    probe.write_text("x")
    ctx.headless(ctx.zoryx, directory, {"DOS_DRIVE_C": directory, "DOS_LPT1": "/dev/null",
                                         "DOS_KEYS": probe, "DOS_SCREEN": screen}, timeout=10)
    return screen.exists() and screen.stat().st_size > 0 and "F001" in ctx.screen(screen, 0)


def cpu_per_key(a: float, b: float) -> float:
    """Microseconds per key: the CPU of the run with the keys less the run without."""
    return round((a - b) * 1e6 / KEYS, 4)


def floor_figures(ctx: Context, env: dict, scripts: Path) -> tuple[object, object]:
    """The platform alone reading the same keys: us per key and peak memory in MiB."""
    if not ctx.floor.exists():
        return None, None
    if ctx.run([ctx.floor], cwd=env["DOS_DRIVE_C"], env=dict(env, DOS_KEYS=scripts / "one0.txt")).code != 3:
        return None, None
    diffs, rss = [], 0
    for _ in range(ctx.runs):
        a = ctx.run([ctx.floor], cwd=env["DOS_DRIVE_C"], env=dict(env, DOS_KEYS=scripts / "one.txt"))
        b = ctx.run([ctx.floor], cwd=env["DOS_DRIVE_C"], env=dict(env, DOS_KEYS=scripts / "one0.txt"))
        diffs.append(cpu_per_key(a.cpu, b.cpu))
        rss = a.rss_kib
    return t.median(diffs), round(rss / 1024, 2)


def layout_rows(ctx: Context, layout: str, env: dict, scripts: Path, floor: tuple) -> None:
    tab, k = ctx.table, ctx.out / "keys"
    fkey, fmem = floor
    label = "one column" if layout == "one" else "two columns"
    directory = env["DOS_DRIVE_C"]
    tab.command(f"cd {directory} && DOS_DRIVE_C={directory} DOS_LPT1=/dev/null DOS_KEYS={scripts}/{layout}.txt "
                f"{ctx.zoryx}    # CPU (user+sys, wait4) minus the same run with {layout}0.txt, / {KEYS}; "
                f"floor: {ctx.floor} with the same keys")
    built = browser_built(ctx, directory, k / "probe.screen")
    if built and layout == "two":  # Alt-Display shows F015 on the first page
        ctx.headless(ctx.zoryx, directory, dict(env, DOS_KEYS=scripts / "two0.txt", DOS_SCREEN=k / "probe2.screen"),
                     timeout=10)
        built = "F015" in ctx.screen(k / "probe2.screen", 0)
    if not built:
        tab.miss(f"Key handling, {label}: CPU us per key", "the browser screen never showed", fkey, KEY_AIM, 4)
        tab.miss(f"Key handling, {label}: peak memory MiB", "the browser screen never showed", fmem)
        return
    diffs, rss, ok = [], [], True
    for _ in range(ctx.runs):
        a = ctx.run([ctx.zoryx], cwd=directory, env=dict(env, DOS_KEYS=scripts / f"{layout}.txt",
                                                         DOS_SCREEN=k / f"{layout}.screen"))
        b = ctx.run([ctx.zoryx], cwd=directory, env=dict(env, DOS_KEYS=scripts / f"{layout}0.txt",
                                                         DOS_SCREEN=k / f"{layout}0.screen"))
        ok = ok and a.code == 3 and b.code == 3
        diffs.append(cpu_per_key(a.cpu, b.cpu))
        rss.append(a.rss_kib)
    if not ok:
        tab.miss(f"Key handling, {label}: CPU us per key", "did not read all keys", fkey, KEY_AIM, 4)
        return
    per, mem = t.median(diffs), round(t.median(rss) / 1024, 2)
    rate = round(per / fkey, 1) if fkey else None
    tab.add(f"Key handling, {label}: CPU us per key", per, fkey, rate, KEY_AIM, digits=(3, 4, 1))
    tab.add(f"Key handling, {label}: peak memory MiB", mem, fmem, t.ratio(mem, fmem), t.NO_AIM)


def run(ctx: Context) -> None:
    k = ctx.out / "keys"
    log("key handling, headless")
    make_list_dir(k / "dir")
    scripts = k / "scripts"
    scripts.mkdir(parents=True, exist_ok=True)
    m = moves()
    for name, keys in {"one": "x" + m, "one0": "x", "two": "xA" + m, "two0": "xA"}.items():
        (scripts / f"{name}.txt").write_text(keys)
    env = {"DOS_DRIVE_C": k / "dir", "DOS_LPT1": "/dev/null"}
    floor = floor_figures(ctx, env, scripts)
    for layout in ("one", "two"):
        layout_rows(ctx, layout, env, scripts, floor)
