"""Esc closing a question in tmux: ZORYX beside vifm, nnn and mc in the same server, in
turns, each on the same 200 files. The pane must show the question, then, after Esc, the
screen from before it again (ZORYX's screens are its headless twin's; the others' are
captured from the pane once they are quiet)."""

from __future__ import annotations

import dataclasses
import shutil
from pathlib import Path

from . import table as t
from .tools import Context, Tmux, make_list_dir, timed_out, values


@dataclasses.dataclass(frozen=True)
class Peer:
    name: str
    command: str  # with {dir} for the directory listed
    before: str   # send-keys before the question: the bar onto a file
    question: str  # send-keys that open the question
    what: str     # the question, in words
    runs_cap: int = 0  # an upper bound on runs (mc waits a second for every Esc)


PEERS = [
    Peer("vifm", "vifm '{dir}' '{dir}'", "j", "c w", "the rename prompt (cw)"),
    Peer("nnn", "cd '{dir}' && exec nnn", "", "x", "the delete question (x)"),
    Peer("mc", "cd '{dir}' && exec mc -u", "Down", "F8", "the delete question (F8)", runs_cap=3),
]
FIGURE = "Terminal: Esc closing a question in tmux, ms"


def installed(peer: Peer) -> bool:
    return shutil.which(peer.name) is not None


def peer_round(tmux: Tmux, peer: Peer, folder: Path, count: int) -> list[str]:
    """One start of the peer and `count` questions closed by Esc: the waits for the list
    to come back, or [] when the question never showed."""
    home = folder / f"home-{peer.name}"
    home.mkdir(parents=True, exist_ok=True)
    run = folder / f"{peer.name}.sh"
    run.write_text(f"export HOME='{home}'\n{peer.command.format(dir=folder / 'dir')}\n")
    base, asked = folder / f"{peer.name}-list.txt", folder / f"{peer.name}-question.txt"
    a = [f"cmd respawn-pane -k -t b 'exec sh {run}'", "mark", "sleep 300", "quiet 300"]
    if peer.before:
        a += [f"keys {peer.before}", "quiet 300"]
    a += [f"capture {base}", f"keys {peer.question}", "quiet 300", f"capture {asked}", "keys Escape",
          f"wait {base} 5000"]
    for _ in range(count):
        a += [f"keys {peer.question}", f"wait {asked} 3000", "mark", "keys Escape", f"wait {base} 3000"]
    waits = values(tmux.drive(f"peer-{peer.name}", a), "wait")
    if not base.exists() or not asked.exists() or base.read_text() == asked.read_text() or timed_out(waits):
        return []
    return waits[1:][1::2]


def zoryx_round(ctx: Context, tmux: Tmux, folder: Path, count: int) -> list[str]:
    """ZORYX's exit question (Q), its screens from the headless twin."""
    t_ = ctx.out / "term"
    a = [f"cmd respawn-pane -k -t b 'exec sh {t_}/zoryx.sh'", "mark", f"wait {t_}/notice.txt 5000", "keys x",
         f"wait {t_}/browser.txt 5000", "quiet 100"]
    for _ in range(count):
        a += ["keys Q", f"wait {folder}/zoryx-question.txt 2000", "mark", "keys Escape",
              f"wait {t_}/browser.txt 2000"]
    waits = values(tmux.drive("peer-zoryx", a), "wait")
    return [] if timed_out(waits) else waits[2:][1::2]


def zoryx_question(ctx: Context, folder: Path) -> bool:
    t_ = ctx.out / "term"
    keys = folder / "question.keys"
    keys.write_text("xQ")
    screens = folder / "question.screen"
    code = ctx.headless(ctx.zoryx, t_ / "dir", {"DOS_DRIVE_C": t_ / "dir", "DOS_LPT1": "/dev/null",
                                                 "DOS_KEYS": keys, "DOS_SCREEN": screens})
    text = ctx.save_screen(screens, 0, folder / "zoryx-question.txt")
    return code == 3 and "exit ZORYX" in text


def run(ctx: Context, tmux: Tmux) -> None:
    folder = ctx.out / "term" / "peers"
    make_list_dir(folder / "dir")
    tab = ctx.table
    present = [p for p in PEERS if installed(p)]
    tab.command(f"tmux 80x25, in turns, {ctx.runs} rounds of one start and 2 questions each: ZORYX's exit question "
                f"(Q) and " + ", ".join(f"{p.name}: {p.what}" for p in present) +
                f", each on 200 empty files; mark, 'send-keys Escape', poll until the pane is again what it "
                f"was before the question (ZORYX: its headless screens; the others: captured, "
                f"{folder}/NAME-list.txt); each with HOME={folder}/home-NAME")
    if not zoryx_question(ctx, folder):
        tab.miss(f"{FIGURE} (limit: vifm)", "ZORYX's exit question never showed headless")
        return
    ours, theirs = [], {p.name: [] for p in present}
    broken: dict[str, str] = {}
    for round_ in range(ctx.runs):
        got = zoryx_round(ctx, tmux, folder, 2)
        if not got:
            tab.miss(f"{FIGURE} (limit: vifm)", "the pane never showed ZORYX's headless screens")
            return
        ours += got
        for peer in present:
            if peer.name in broken or (peer.runs_cap and round_ >= peer.runs_cap):
                continue
            got = peer_round(tmux, peer, folder, 1 if peer.runs_cap else 2)
            if not got:
                broken[peer.name] = "the question never showed"
            theirs[peer.name] += got
    zm = t.median(map(float, ours))
    for peer in PEERS:
        label = f"{FIGURE} (limit: vifm)" if peer.name == "vifm" else f"{FIGURE}, beside {peer.name}"
        aim = t.Aim("<= vifm", lambda o, limit, r: o <= limit) if peer.name == "vifm" else t.REFERENCE
        waits = theirs.get(peer.name)
        if waits is None:
            tab.add(label, zm, f"n/a ({peer.name} not installed)", None, t.NO_AIM)
        elif peer.name in broken or not waits:
            tab.add(label, zm, f"failed: {broken.get(peer.name, 'screen never matched')}", None, t.NO_AIM)
        else:
            pm = t.median(map(float, waits))
            tab.add(label, zm, pm, zm / pm, aim, digits=(2, 1 if pm >= 100 else 2, 2))
