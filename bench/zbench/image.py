"""5. Image drives: copies onto and off a FAT32 image against dd over the same bytes at the
same place with the same flushes; start to the first list at three volume sizes beside
mdir; a scan of 200 entries on an image beside the same on a host directory."""

from __future__ import annotations

import os
import re
import shlex
import shutil
import struct
import subprocess
from pathlib import Path
from typing import Optional

from . import table as t
from .tools import Context, host_tool, log, make_list_dir, quiet, random_file, remove, same_bytes, shell, warm

COPY_AIM = t.ratio_at_least(0.909, ">= 0.91 (1.1x dd's time)")
MEMORY_AIM = t.Aim("< 6 MiB", lambda ours, limit, ratio: ours < 6)
# The aim of the copies that come with the image drive's coming work: at most 1.05 times
# dd's time over the same bytes.
COPY_AIM = t.Aim("<= 1.05 x dd", lambda ours, limit, ratio: ratio <= 1.05)
MTOOLS = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def le(path: Path, offset: int, size: int) -> int:
    """The little-endian number of `size` bytes at `offset`."""
    with open(path, "rb") as f:
        f.seek(offset)
        return int.from_bytes(f.read(size), "little")


def file_offset(image: Path, name: str) -> Optional[int]:
    """The byte offset of the file's clusters in the FAT32 image when they lie in one run
    (mshowfat <first-last>); None otherwise."""
    shown = subprocess.run(["mshowfat", "-i", str(image), f"::{name}"], env=MTOOLS, capture_output=True,
                           text=True).stdout.strip()
    match = re.fullmatch(r"[^<]*<(\d+)-\d+>", shown)
    if not match:
        return None
    first = int(match.group(1))
    with open(image, "rb") as f:
        boot = f.read(48)
    bps, spc, res, nfats = struct.unpack_from("<HBHB", boot, 11)
    fatsz = struct.unpack_from("<I", boot, 36)[0]
    return (res + nfats * fatsz) * bps + (first - 2) * spc * bps


def flush_count(log_path: Path) -> int:
    """The fsync and fdatasync calls of an strace log."""
    return sum(1 for line in log_path.read_text().splitlines() if re.search(r"(fsync|fdatasync)\(", line))


class CopyRun:
    """Copy of a file of `size` MiB onto a FAT32 image and back off it."""

    def __init__(self, ctx: Context, mkfs: str, size: int):
        self.ctx, self.size, self.bytes = ctx, size, size << 20
        self.g = ctx.out / "image" / f"copy{size}"
        self.src, self.dst, self.img = self.g / "src", self.g / "dst", self.g / "disk.img"
        for folder in (self.src, self.dst, self.g / "keys"):
            folder.mkdir(parents=True, exist_ok=True)
        random_file(self.src / "big.dat", self.bytes)
        quiet(mkfs, "-C", "-F", "32", self.img, str(size * 3 * 1024 + 65536))
        # Every copy onto the image, and dd for its limit, writes into a fresh copy of the
        # empty volume: the same place in the same state (host blocks not yet allocated).
        self.empty(self.g / "empty.img", source=self.img)
        (self.g / "keys/onto.txt").write_text("xCA<Enter>Y")
        (self.g / "keys/out.txt").write_text("xCC<Enter>Y")

    def empty(self, target: Path, source: Optional[Path] = None) -> None:
        quiet("cp", "--sparse=always", source or self.g / "empty.img", target)

    def env(self, direction: str) -> tuple[Path, dict]:
        home = self.src if direction == "onto" else self.dst
        return home, {"DOS_DRIVE_C": home, "DOS_DRIVE_A": self.img, "DOS_LPT1": "/dev/null",
                      "DOS_KEYS": self.g / f"keys/{direction}.txt", "DOS_SCREEN": self.g / f"{direction}.screen"}

    def zoryx(self, direction: str, prefix: tuple = ()):
        home, env = self.env(direction)
        args = [] if direction == "onto" else ["3A:\\"]
        return self.ctx.run([*prefix, self.ctx.zoryx, *args], cwd=home, env=env)

    def onto_whole(self) -> bool:
        return shell(f"MTOOLS_SKIP_CHECK=1 mcopy -n -i {shlex.quote(str(self.img))} ::BIG.DAT - 2>/dev/null | "
                     f"cmp -s - {shlex.quote(str(self.src / 'big.dat'))}") == 0

    def flushes(self) -> tuple[int, int]:
        """The flushes of each direction, from one traced run of each (not timed); -1 when
        not counted."""
        if shutil.which("strace") is None:
            return -1, -1
        trace = ("strace", "-f", "-qq", "-o")
        self.empty(self.img)
        self.zoryx("onto", trace + (self.g / "onto.strace", "-e", "trace=fsync,fdatasync"))
        fin = flush_count(self.g / "onto.strace") if self.onto_whole() else -1
        remove(self.dst / "big.dat")
        self.zoryx("out", trace + (self.g / "out.strace", "-e", "trace=fsync,fdatasync"))
        fout = flush_count(self.g / "out.strace") if same_bytes(self.dst / "big.dat", self.src / "big.dat") else -1
        return fin, fout


def flushes_said(count: int) -> str:
    return "flushes not counted (no strace)" if count == -1 else f"ZORYX flushes {count} times"


def copy_rows(ctx: Context, mkfs: str, size: int) -> None:
    """Copy of a `size` MiB file onto a FAT32 image and back off it, each against dd over
    the same bytes at the same place (the file's own clusters), flushed as ZORYX flushes
    (strace counts its fsync and fdatasync calls in a first run)."""
    c, tab = CopyRun(ctx, mkfs, size), ctx.table
    big, fresh_img = c.src / "big.dat", c.g / "fresh.img"
    warm(big)
    fin, fout = c.flushes()
    inconv = "notrunc" if fin == 0 else "notrunc,fsync"
    outconv = "notrunc" if fout == 0 else "notrunc,fsync"
    zi, di, zo, dout, ri, ro = [], [], [], [], [], []
    onto_why = out_why = ""
    where = "the file's clusters"
    for turn in range(ctx.runs):
        c.empty(c.img)
        os.sync()
        r = c.zoryx("onto")
        if r.code != 3 or not c.onto_whole():
            onto_why = f"exit code {r.code}, not 3" if r.code != 3 else "the file on the image differs from the source"
            subprocess.run(["mcopy", "-n", "-D", "o", "-i", str(c.img), str(big), "::BIG.DAT"], env=MTOOLS,
                           capture_output=True)
        else:
            zi.append(r.wall)
            ri.append(r.rss_kib)
        # dd writes the same bytes where the file's clusters are, into a fresh empty volume.
        at = file_offset(c.img, "BIG.DAT")
        if at is None:
            at, where = c.bytes + (32 << 20), "free space (the file is not in one run)"
        c.empty(fresh_img)
        os.sync()
        di.append(ctx.run(["dd", f"if={big}", f"of={fresh_img}", "bs=20480", "oflag=seek_bytes", f"seek={at}",
                           f"conv={inconv}", "status=none"]).wall)
        # The copies off take turns going first: the first read of the image after it was
        # written may cost more than the next one.
        for step in ("zoryx", "dd") if turn % 2 == 0 else ("dd", "zoryx"):
            remove(c.dst / "big.dat")
            os.sync()
            if step == "dd":
                dout.append(ctx.run(["dd", f"if={c.img}", f"of={c.dst}/big.dat", "bs=20480",
                                     "iflag=skip_bytes,count_bytes", f"skip={at}", f"count={c.bytes}",
                                     f"conv={outconv}", "status=none"]).wall)
                continue
            r = c.zoryx("out")
            if r.code != 3 or not same_bytes(c.dst / "big.dat", big):
                out_why = f"exit code {r.code}, not 3" if r.code != 3 else "the copy differs from the file on the image"
            else:
                zo.append(r.wall)
                ro.append(r.rss_kib)
    remove(c.dst / "big.dat")
    fl_in = f"{flushes_said(fin)}, dd conv={inconv}"
    fl_out = f"{flushes_said(fout)}, dd conv={outconv}"
    tab.command(f"cd {c.src} && DOS_DRIVE_C={c.src} DOS_DRIVE_A={c.img} DOS_KEYS={c.g}/keys/onto.txt {ctx.zoryx}    "
                f"# keys: xCA<Enter>Y  each into a fresh copy of the empty volume, vs  dd if={big} of={fresh_img} "
                f"(the same empty volume) bs=20480 oflag=seek_bytes seek=OFFSET conv={inconv} at {where} ({fl_in}; "
                f"the flushes from strace -f -e trace=fsync,fdatasync, {c.g}/onto.strace)")
    direction_rows(tab, f"Copy {size} MiB host -> FAT32 image", "limit: dd at the same place, same flushes",
                   size, zi, di, ri, onto_why, f"{size} MiB copy onto a FAT32 image")
    tab.command(f"cd {c.dst} && DOS_DRIVE_C={c.dst} DOS_DRIVE_A={c.img} DOS_KEYS={c.g}/keys/out.txt {ctx.zoryx} "
                f"'3A:\\'    # keys: xCC<Enter>Y  vs  dd if={c.img} of={c.dst}/big.dat bs=20480 "
                f"iflag=skip_bytes,count_bytes skip=OFFSET count={c.bytes} conv={outconv} at {where} ({fl_out}, "
                f"{c.g}/out.strace)")
    direction_rows(tab, f"Copy {size} MiB FAT32 image -> host", "limit: dd from the same place, same flushes",
                   size, zo, dout, ro, out_why, f"{size} MiB copy off a FAT32 image")
    if not ctx.keep:
        shutil.rmtree(c.g, ignore_errors=True)


def direction_rows(tab: t.Table, what: str, limit_words: str, size: int, ours: list, dd: list, rss: list,
                   why: str, pending: str) -> None:
    """The speed and memory rows of one direction; for 32 MiB also the time against dd
    over the same bytes, judged by its aim."""
    figure = f"{what}, MiB/s ({limit_words})"
    ddm = t.median(dd)
    if why:
        tab.miss(figure, why, size / ddm, COPY_AIM, digits=0)
        if size == 32:
            tab.miss(f"{pending}, ms (limit: dd bs=20480 over the same bytes)", why, ddm * 1000, COPY_AIM)
        return
    zm = t.median(ours)
    tab.add(figure, size / zm, size / ddm, ddm / zm, COPY_AIM, digits=(0, 0, 2))
    tab.add(f"{what}, peak memory MiB", t.median(rss) / 1024, None, None, MEMORY_AIM)
    if size == 32:
        tab.add(f"{pending}, ms (limit: dd bs=20480 over the same bytes)", zm * 1000, ddm * 1000, zm / ddm,
                COPY_AIM, digits=(1, 1, 2))


def volume_rows(ctx: Context, mkfs: str) -> None:
    """Start to the first list of a FAT32 image's root (20 files) at three volume sizes,
    sparse images made by mkfs.fat (its FSInfo holds the free count), beside mdir listing
    the same root; time and peak memory."""
    g, tab = ctx.out / "image" / "volumes", ctx.table
    (g / "files").mkdir(parents=True, exist_ok=True)
    for n in range(1, 21):
        (g / "files" / f"f{n:02d}.txt").write_text(f"file {n:02d}\n")
    (g / "list.txt").write_text("x")
    first_ms = None
    for size in (2, 32, 1024):
        label = "1 TiB" if size == 1024 else f"{size} GiB"
        img = g / f"vol{size}.img"
        remove(img)
        quiet(mkfs, "-C", "-F", "32", img, str(size * 1024 * 1024))
        subprocess.run(["mcopy", "-i", str(img), *map(str, sorted((g / "files").iterdir())), "::"], env=MTOOLS,
                       capture_output=True)
        fsinfo = le(img, 48, 2)
        free = le(img, fsinfo * 512 + 488, 4)
        env = {"DOS_DRIVE_C": g, "DOS_DRIVE_A": img, "DOS_LPT1": "/dev/null", "DOS_KEYS": g / "list.txt"}
        zt, zr, mt, mr = [], [], [], []
        why = ""
        for _ in range(ctx.runs * 2):
            screen = g / f"vol{size}.screen"
            r = ctx.run([ctx.zoryx, "3A:\\"], cwd=g, env=dict(env, DOS_SCREEN=screen))
            if r.code != 3 or "Files Found :  20" not in ctx.screen(screen, 0):
                why = f"exit code {r.code}, not 3" if r.code != 3 else "the list of the 20 files never showed"
            else:
                zt.append(r.wall)
                zr.append(r.rss_kib)
            r = ctx.run(["mdir", "-i", img, "::"], env={"MTOOLS_SKIP_CHECK": 1}, stdout=g / "mdir.out")
            if r.code == 0 and re.search(r"f20 *txt", (g / "mdir.out").read_text(), re.I):
                mt.append(r.wall)
                mr.append(r.rss_kib)
        mm = t.median(mt) * 1000 if mt else None
        mrm = t.median(mr) / 1024 if mr else None
        valid = "FSInfo free count not set" if free == 0xFFFFFFFF else f"FSInfo free count {free}"
        tab.command(f"mkfs.fat -C -F 32 {img} {size * 1024 * 1024} (sparse; {valid}); mcopy 20 files; cd {g} && "
                    f"DOS_DRIVE_C={g} DOS_DRIVE_A={img} DOS_KEYS={g}/list.txt {ctx.zoryx} '3A:\\'    # keys: x; wall "
                    f"time and peak memory (wait4)  vs  mdir -i {img} ::")
        figure = f"Start to first list, FAT32 image of {label}, ms (limit: mdir)"
        if why:
            tab.miss(figure, why, mm)
            continue
        zm, zrm = t.median(zt) * 1000, t.median(zr) / 1024
        aim = t.NO_AIM
        if size == 2:
            first_ms = zm
        if size == 1024 and first_ms is not None:
            limit_ms = first_ms * 1.5
            aim = t.Aim(f"<= 1.5 x 2 GiB ({limit_ms:.2f} ms)", lambda ours, limit, ratio: ours <= limit_ms)
        tab.add(figure, zm, mm, t.ratio(zm, mm), aim)
        tab.add(f"Start to first list, FAT32 image of {label}, peak memory MiB (limit: mdir)", zrm, mrm,
                t.ratio(zrm, mrm), MEMORY_AIM)
        remove(img)
    shutil.rmtree(g, ignore_errors=True)


def scan_row(ctx: Context, mkfs: str) -> None:
    """Scanning 200 entries: the same start and listing on a host directory and on an
    image directory of the same names, each run checked (exit code, the list shown)."""
    g, tab = ctx.out / "image", ctx.table
    (g / "keys").mkdir(parents=True, exist_ok=True)
    (g / "keys/list.txt").write_text("x")
    host = g / "list" / "dir"
    make_list_dir(host)
    small = g / "list.img"
    quiet(mkfs, "-C", "-F", "16", small, "32768")
    subprocess.run(["mcopy", "-i", str(small), *map(str, sorted(host.iterdir())), "::"], env=MTOOLS,
                   capture_output=True)

    def listed(r, screen: Path) -> bool:
        text = ctx.screen(screen, 0)
        return r.code == 3 and "F001" in text and "Files Found : 200" in text

    zh, zg = [], []
    why = ""
    for _ in range(ctx.runs * 4):
        r = ctx.run([ctx.zoryx], cwd=host, env={"DOS_DRIVE_C": host, "DOS_LPT1": "/dev/null",
                                                "DOS_KEYS": g / "keys/list.txt", "DOS_SCREEN": g / "host.screen"})
        if listed(r, g / "host.screen"):
            zh.append(r.wall)
        else:
            why = "host directory: " + (f"exit code {r.code}, not 3" if r.code != 3 else "the 200 entries never showed")
        r = ctx.run([ctx.zoryx, "3A:\\"], cwd=g / "list", env={
            "DOS_DRIVE_C": g / "list", "DOS_DRIVE_A": small, "DOS_LPT1": "/dev/null",
            "DOS_KEYS": g / "keys/list.txt", "DOS_SCREEN": g / "image.screen"})
        if listed(r, g / "image.screen"):
            zg.append(r.wall)
        else:
            why = "image: " + (f"exit code {r.code}, not 3" if r.code != 3 else "the 200 entries never showed")
    tab.command(f"cd {g}/list && DOS_DRIVE_C={g}/list DOS_DRIVE_A={small} DOS_KEYS={g}/keys/list.txt {ctx.zoryx} "
                f"'3A:\\'  vs  the same on DOS_DRIVE_C={host}; each run: exit code 3 and 'Files Found : 200' with "
                f"F001 on its last screen")
    figure = "Start and scan of 200 entries, image drive, ms (limit: the same on a host directory)"
    aim = t.ratio_at_most(1.5)
    if why:
        tab.miss(figure, why, None, aim)
    else:
        hm, gm = t.median(zh), t.median(zg)
        tab.add(figure, gm * 1000, hm * 1000, gm / hm, aim, digits=(1, 1, 2))
    remove(small)


def run(ctx: Context) -> None:
    mkfs = host_tool("mkfs.fat")
    if not mkfs or shutil.which("mcopy") is None:
        ctx.table.na("Image drive figures", "mkfs.fat or mtools missing")
        return
    log(f"image drives: copies of 32 and 256 MiB, start at three volume sizes, {ctx.runs} runs per pair")
    copy_rows(ctx, mkfs, 32)
    copy_rows(ctx, mkfs, 256)
    volume_rows(ctx, mkfs)
    scan_row(ctx, mkfs)
