"""Running the programs: one timed run through benchtool (wait4), the headless screens,
host tools, and a private tmux server that benchtool drives through one control client."""

from __future__ import annotations

import dataclasses
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Optional, Sequence


@dataclasses.dataclass
class Result:
    """One run: wall and CPU (user + system) seconds, peak resident KiB, exit code."""
    wall: float
    cpu: float
    rss_kib: int
    code: int


@dataclasses.dataclass
class Context:
    """What every section works with."""
    root: Path
    build: Path
    out: Path
    runs: int
    mib: int
    quick: bool
    table: "object"
    keep: bool = False

    @property
    def benchtool(self) -> Path:
        return self.build / "bench/benchtool"

    @property
    def zoryx(self) -> Path:
        return self.build / "zoryx"

    @property
    def trackeye(self) -> Path:
        return self.build / "trackeye"

    @property
    def floor(self) -> Path:
        return self.build / "bench/bench_floor"

    def run(self, program: Sequence[object], cwd: Optional[Path] = None,
            env: Optional[dict[str, object]] = None, stdout: Optional[Path] = None) -> Result:
        """One timed run of `program` through `benchtool run`."""
        args: list[str] = [str(self.benchtool), "run"]
        if cwd is not None:
            args += ["-C", str(cwd)]
        for name, value in (env or {}).items():
            args += ["-e", f"{name}={value}"]
        if stdout is not None:
            args += ["-o", str(stdout)]
        args += ["--"] + [str(p) for p in program]
        text = subprocess.run(args, capture_output=True, text=True).stdout.split()
        if len(text) != 4:
            return Result(float("nan"), float("nan"), 0, -1)
        return Result(float(text[0]), float(text[1]), int(text[2]), int(text[3]))

    def headless(self, program: Path, cwd: Path, env: dict[str, object], timeout: int = 20,
                 args: Sequence[str] = ()) -> int:
        """A run that is not timed (its screens are the expected ones): the exit code."""
        try:
            return subprocess.run([str(program), *args], cwd=cwd, env=environment(env),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return 124

    def tool(self, *args: object) -> Optional[str]:
        """benchtool's output, None when it fails."""
        done = subprocess.run([str(self.benchtool), *map(str, args)], capture_output=True, text=True)
        return done.stdout if done.returncode == 0 else None

    def screen(self, dumps: Path, number: int) -> str:
        """The glyph text of screen `number` of a dump file (0: the last), '' if none."""
        return self.tool("screen", dumps, number) or ""

    def save_screen(self, dumps: Path, number: int, path: Path) -> str:
        text = self.screen(dumps, number)
        path.write_text(text)
        return text


def log(text: str) -> None:
    print(f"bench: {text}", file=sys.stderr, flush=True)


def warm(path: Path) -> None:
    """Reads a file once, so that the runs that follow find it in the page cache."""
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def environment(extra: dict[str, object]) -> dict[str, str]:
    env = dict(os.environ)
    env.update({name: str(value) for name, value in extra.items()})
    return env


def host_tool(name: str) -> Optional[str]:
    """A host tool, also from /usr/sbin and /sbin (dosfstools lives there, off an
    ordinary user's PATH)."""
    return shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


def same_bytes(a: Path, b: Path) -> bool:
    return subprocess.run(["cmp", "-s", str(a), str(b)]).returncode == 0


def shell(command: str) -> int:
    return subprocess.run(["sh", "-c", command], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def quiet(*args: object) -> int:
    return subprocess.run([str(a) for a in args], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def random_file(path: Path, size: int) -> None:
    with open("/dev/urandom", "rb") as source, open(path, "wb") as target:
        left = size
        while left > 0:
            block = source.read(min(left, 1 << 20))
            target.write(block)
            left -= len(block)


def remove(*paths: Path) -> None:
    for path in paths:
        try:
            path.unlink()
        except FileNotFoundError:
            pass


def make_list_dir(directory: Path) -> None:
    """200 empty files f001.txt ... f200.txt."""
    directory.mkdir(parents=True, exist_ok=True)
    for i in range(1, 201):
        (directory / f"f{i:03d}.txt").touch()


# awk's random numbers, so that the names and sizes stay those of every earlier run.
VARIED_AWK = r'''BEGIN {
  srand(8); letters = "abcdefghijklmnopqrstuvwxyz0123456789_"
  while (n < count) {
    name = ""; len = 1 + int(rand() * 8)
    for (i = 0; i < len; i++) name = name substr(letters, 1 + int(rand() * 37), 1)
    ext = ""; elen = int(rand() * 4)
    for (i = 0; i < elen; i++) ext = ext substr(letters, 1 + int(rand() * 26), 1)
    file = ext == "" ? name : name "." ext
    if (file in seen) continue
    seen[file] = 1; n++
    print file, int(rand() ^ 3 * 9000000)
  }
}'''


def make_varied_dir(directory: Path, count: int = 200) -> None:
    """`count` sparse files with names and sizes of all kinds, the same every run, so that
    scrolling changes most cells of a row, unlike f001-f200 where only digits change."""
    directory.mkdir(parents=True, exist_ok=True)
    lines = subprocess.run(["awk", "-v", f"count={count}", VARIED_AWK], capture_output=True,
                           text=True, check=True).stdout.splitlines()
    for line in lines:
        name, size = line.split()
        with open(directory / name, "wb") as f:
            f.truncate(int(size))


class Tmux:
    """A private tmux server with one 80x25 session `b`, no status line, no Esc wait of
    its own. `drive` hands benchtool tmux actions and keeps them in W/actions/NAME.actions,
    so that `benchtool tmux SOCKET b < FILE` runs them again in a session made the same way."""

    def __init__(self, ctx: Context):
        self.ctx = ctx
        self.socket = f"zoryx-bench-{os.getpid()}"
        self.running = False

    def tm(self, *args: str) -> int:
        return quiet("tmux", "-L", self.socket, "-f", "/dev/null", *args)

    def start(self) -> bool:
        if shutil.which("tmux") is None:
            return False
        if self.tm("new-session", "-d", "-s", "b", "-x", "80", "-y", "25", "sleep 100000") != 0:
            return False
        self.running = True
        self.tm("set", "-g", "status", "off")
        self.tm("set", "-g", "window-size", "manual")
        self.tm("set", "-g", "escape-time", "0")
        self.tm("resize-window", "-t", "b", "-x", "80", "-y", "25")
        return True

    def stop(self) -> None:
        if self.running:
            self.tm("kill-server")
            self.running = False

    def drive(self, name: str, actions: list[str]) -> list[str]:
        folder = self.ctx.out / "actions"
        folder.mkdir(parents=True, exist_ok=True)
        text = "".join(a + "\n" for a in actions)
        (folder / f"{name}.actions").write_text(text)
        done = subprocess.run([str(self.ctx.benchtool), "tmux", self.socket, "b"], input=text,
                              capture_output=True, text=True)
        return done.stdout.splitlines()


def values(lines: list[str], action: str) -> list[str]:
    """The second word of every output line of one action ("wait 3.9 ..." -> "3.9")."""
    return [line.split()[1] for line in lines if line.split()[:1] == [action] and len(line.split()) > 1]


def timed_out(waits: list[str]) -> bool:
    return "timeout" in waits
