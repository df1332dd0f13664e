"""1. The data commands (Copy, Encrypt, Decrypt, Wipe) on one random file against dd
doing the same bytes, page cache warm, ours and the limit alternated, medians; and a
sparse file copied host to host."""

from __future__ import annotations

import os
import shutil
from pathlib import Path

from . import table as t
from .tools import Context, Result, log, random_file, remove, same_bytes, warm

COPY_AIM = t.ratio_at_least(0.95)
SPARSE_TIME_AIM = t.Aim("< 0.2 s", lambda ours, limit, ratio: ours < 0.2)
SPARSE_ALLOCATED_AIM = t.Aim("< 2 MiB", lambda ours, limit, ratio: ours < 2)
SPARSE_BYTES = 2 << 30
# Where the sparse file holds its 1 MiB of data: four pieces of 256 KiB, at the start, at
# the end and twice between.
SPARSE_PIECES = (0, 700 << 20, 1400 << 20, SPARSE_BYTES - (256 << 10))


class Data:
    def __init__(self, ctx: Context):
        self.ctx = ctx
        self.d = ctx.out / "data"
        self.src = self.d / "src"
        self.dst = self.d / "dst"
        self.big = self.src / "big.dat"
        self.pristine = self.d / "pristine"
        self.bytes = ctx.mib << 20
        self.env = {"DOS_DRIVE_C": self.src, "DOS_DRIVE_D": self.dst, "DOS_LPT1": "/dev/null"}

    def keys(self, name: str) -> Path:
        return self.d / "keys" / f"{name}.txt"

    def zrun(self, name: str) -> Result:
        """ZORYX headless in the source directory with the key script `name`."""
        env = dict(self.env, DOS_KEYS=self.keys(name), DOS_SCREEN=self.d / f"{name}.screen")
        return self.ctx.run([self.ctx.zoryx], cwd=self.src, env=env)

    def zshow(self, name: str) -> str:
        env = "".join(f"{k}={v} " for k, v in self.env.items())
        return (f"cd {self.src} && {env}DOS_KEYS={self.keys(name)} {self.ctx.zoryx}    "
                f"# keys: {self.keys(name).read_text()}")

    def wall(self, *program: object) -> float:
        return self.ctx.run(program).wall

    def mibs(self, seconds: float) -> float:
        return self.ctx.mib / seconds


def why_run(result: Result, file_check: str) -> str:
    """The reason a run failed its check."""
    return f"exit code {result.code}, not 3" if result.code != 3 else file_check


def fresh(path: Path) -> None:
    remove(path)
    os.sync()


def copy_rows(g: Data) -> None:
    """Copy, dd with Copy's own 20,480-byte blocks, cp and dd bs=1M, alternated: the block
    size is the program's, and the other two show what it costs."""
    ctx, tab, out = g.ctx, g.ctx.table, g.dst / "big.dat"
    ddcopy = ["dd", f"if={g.big}", f"of={out}", "bs=20480", "status=none"]
    ddbig = ["dd", f"if={g.big}", f"of={out}", "bs=1M", "status=none"]
    ours, dd, cp, big = [], [], [], []
    why = ""
    for _ in range(ctx.runs):
        if not why:
            fresh(out)
            r = g.zrun("copy")
            if r.code != 3 or not same_bytes(out, g.pristine):
                why = why_run(r, "the copy differs from the source")
            else:
                ours.append(r.wall)
        fresh(out)
        dd.append(g.wall(*ddcopy))
        fresh(out)
        cp.append(g.wall("cp", g.big, out))
        fresh(out)
        big.append(g.wall(*ddbig))
    remove(out)
    mib = ctx.mib
    limits = [(f"Copy {mib} MiB, MiB/s (limit: dd bs=20480)", " ".join(ddcopy), dd, COPY_AIM),
              (f"Copy {mib} MiB, MiB/s, beside cp (the fixed block size's cost)", f"cp {g.big} {out}", cp, t.REFERENCE),
              (f"Copy {mib} MiB, MiB/s, beside dd bs=1M (the fixed block size's cost)", " ".join(ddbig), big, t.REFERENCE)]
    for figure, limit_command, limit_runs, aim in limits:
        tab.command(f"{g.zshow('copy')}  vs  {limit_command}")
        limit = g.mibs(t.median(limit_runs))
        if why:
            tab.miss(figure, why, limit, aim, digits=0)
        else:
            zm = t.median(ours)
            tab.add(figure, g.mibs(zm), limit, t.median(limit_runs) / zm, aim, digits=(0, 0, 2))


def lock_rows(g: Data) -> None:
    """Lock and unlock, each against the same dd copy; a third limit does the same work as
    the locked-file format asks (the locking writes the result to a new file in the same
    directory and syncs it, overwrites the old file with zeros in place and syncs it,
    deletes it and renames the new one: the same steps by dd, rm and mv, on the same
    plain file)."""
    ctx, tab, out = g.ctx, g.ctx.table, g.dst / "big.dat"
    ddcopy = ["dd", f"if={g.big}", f"of={out}", "bs=20480", "status=none"]
    tmp = g.src / "tmp.dat"
    ddsame = (f"dd if={g.big} of={tmp} bs=20480 conv=fsync status=none && dd if=/dev/zero of={g.big} "
              f"bs=20480 count={g.bytes} iflag=count_bytes conv=notrunc,fsync status=none && rm {g.big} && "
              f"mv {tmp} {g.big}")
    locks, unlocks, dl, du, dw = [], [], [], [], []
    lock_why, unlock_why = "", ""
    for _ in range(ctx.runs):
        if not lock_why:
            os.sync()
            r = g.zrun("lock")
            with open(g.big, "rb") as f:
                signature = f.read(8)
            if r.code != 3 or signature != b"Zoryx1.2" or g.big.stat().st_size != g.bytes + 10:
                lock_why = why_run(r, "no locked file of the expected signature and size")
                shutil.copyfile(g.pristine, g.big)
            else:
                locks.append(r.wall)
        fresh(out)
        dl.append(g.wall(*ddcopy))
        if not lock_why and not unlock_why:
            os.sync()
            r = g.zrun("unlock")
            if r.code != 3 or not same_bytes(g.big, g.pristine):
                unlock_why = why_run(r, "the unlocked file differs from the original")
                shutil.copyfile(g.pristine, g.big)
            else:
                unlocks.append(r.wall)
        fresh(out)
        du.append(g.wall(*ddcopy))
        fresh(out)
        dw.append(g.wall("sh", "-c", ddsame))
    remove(out, g.src / "{TEMP}", g.src / "{temp}")
    same = t.median(dw)
    for name, label, ours, limit_runs, why in (
            ("lock", "Encrypt (lock)", locks, dl, lock_why),
            ("unlock", "Decrypt (unlock)", unlocks, du, unlock_why or (lock_why and "the lock before it failed"))):
        short = label.split()[0]
        figure = f"{label} {ctx.mib} MiB, MiB/s (limit: dd bs=20480)"
        on_locked = "  (on the file the Encrypt run just locked)" if name == "unlock" else ""
        tab.command(f"{g.zshow(name)}{on_locked}  vs  {' '.join(ddcopy)}")
        limit = t.median(limit_runs)
        if why:
            tab.miss(figure, why, g.mibs(limit), COPY_AIM, digits=0)
            continue
        zm = t.median(ours)
        tab.add(figure, g.mibs(zm), g.mibs(limit), limit / zm, COPY_AIM, digits=(0, 0, 2))
        tab.command(f"{g.zshow(name)}  vs  sh -c '{ddsame}'")
        tab.add(f"{short}, against dd doing the same work (copy, zero fill, sync, rm, mv)",
                g.mibs(zm), g.mibs(same), same / zm, COPY_AIM, digits=(0, 0, 2))


def wipe_rows(g: Data) -> None:
    """Wipe against dd writing zeros over the same length and syncing."""
    ctx, tab = g.ctx, g.ctx.table
    ddzero = ["dd", "if=/dev/zero", f"of={g.big}", "bs=20480", f"count={g.bytes}", "iflag=count_bytes",
              "conv=notrunc,fsync", "status=none"]
    and_rm = f"{' '.join(ddzero)} && rm {g.big}"
    wipes, dz, dr = [], [], []
    why = ""
    for _ in range(ctx.runs):
        if not why:
            shutil.copyfile(g.pristine, g.big)
            os.sync()
            r = g.zrun("wipe")
            if r.code != 3 or g.big.exists():
                why = why_run(r, "the file is still there")
            else:
                wipes.append(r.wall)
        shutil.copyfile(g.pristine, g.big)
        os.sync()
        dz.append(g.wall(*ddzero))
        shutil.copyfile(g.pristine, g.big)
        os.sync()
        dr.append(g.wall("sh", "-c", and_rm))
    tab.command(f"cp {g.pristine} {g.big} && sync && {g.zshow('wipe')}  vs  {' '.join(ddzero)}")
    figure = f"Wipe {ctx.mib} MiB, MiB/s (limit: dd zeros, notrunc, fsync)"
    if why:
        tab.miss(figure, why, g.mibs(t.median(dz)), COPY_AIM, digits=0)
        return
    zm = t.median(wipes)
    tab.add(figure, g.mibs(zm), g.mibs(t.median(dz)), t.median(dz) / zm, COPY_AIM, digits=(0, 0, 2))
    tab.command(f"{g.zshow('wipe')}  vs  sh -c '{and_rm}'")
    tab.add("Wipe, against dd doing the same work (zeros, fsync, rm)", g.mibs(zm), g.mibs(t.median(dr)),
            t.median(dr) / zm, COPY_AIM, digits=(0, 0, 2))


def make_sparse(path: Path) -> None:
    with open(path, "wb") as f:
        f.truncate(SPARSE_BYTES)
        for at in SPARSE_PIECES:
            f.seek(at)
            f.write(os.urandom(256 << 10))


def sparse_rows(g: Data) -> None:
    """A 2 GiB sparse file holding 1 MiB of data, copied from C: to D:, against cp (which
    keeps the holes); each copy compared byte for byte, its allocation from st_blocks."""
    ctx, tab = g.ctx, g.ctx.table
    name = "sparse.dat"
    source, out = g.src / name, g.dst / name
    time_figure = "2 GiB sparse file with 1 MiB of data, host to host, s (limit: cp)"
    space_figure = "2 GiB sparse file with 1 MiB of data, host to host, MiB allocated in the target (limit: cp)"
    tab.command(f"{g.zshow('sparse')}  vs  cp {source} {out}; the target compared with cmp, its "
                f"allocation from st_blocks")
    free = os.statvfs(g.dst)
    if free.f_bavail * free.f_frsize < SPARSE_BYTES + (1 << 30):
        tab.na(time_figure, "less than 3 GiB free for the target")
        return
    make_sparse(source)
    ours, ours_space, cp, cp_space = [], [], [], []
    why = ""
    for _ in range(ctx.runs):
        if not why:
            fresh(out)
            r = g.zrun("sparse")
            if r.code != 3 or not same_bytes(out, source):
                why = why_run(r, "the copy differs from the source")
            else:
                ours.append(r.wall)
                ours_space.append(out.stat().st_blocks * 512 / (1 << 20))
        fresh(out)
        cp.append(g.wall("cp", source, out))
        cp_space.append(out.stat().st_blocks * 512 / (1 << 20))
    remove(out, source)
    if why:
        tab.miss(time_figure, why, t.median(cp), SPARSE_TIME_AIM, digits=3)
        return
    zm, cm = t.median(ours), t.median(cp)
    tab.add(time_figure, zm, cm, zm / cm, SPARSE_TIME_AIM, digits=(3, 3, 1))
    zs, cs = t.median(ours_space), t.median(cp_space)
    tab.add(space_figure, zs, cs, t.ratio(zs, cs), SPARSE_ALLOCATED_AIM, digits=(1, 1, 1))


def run(ctx: Context) -> None:
    g = Data(ctx)
    for folder in (g.src, g.dst, g.d / "keys"):
        folder.mkdir(parents=True, exist_ok=True)
    log(f"data commands on a {ctx.mib} MiB file, {ctx.runs} runs per pair")
    random_file(g.pristine, g.bytes)
    shutil.copyfile(g.pristine, g.big)
    scripts = {"copy": "xCD<Enter>Y", "lock": "x<Esc>Epw<Enter>pw<Enter>Y", "unlock": "x<Esc>Dpw<Enter>Y",
               "wipe": "xWY", "sparse": "xCD<Enter>Y"}
    for name, keys in scripts.items():
        g.keys(name).write_text(keys)
    warm(g.big)
    copy_rows(g)
    lock_rows(g)
    wipe_rows(g)
    remove(g.pristine, g.big)
    sparse_rows(g)
