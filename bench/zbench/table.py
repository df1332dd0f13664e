"""The table of figures: each row is a figure, ours, the machine's own limit for the same
work, their ratio, the aim and its verdict, and the command line that measured it."""

from __future__ import annotations

import dataclasses
import statistics
from typing import Callable, Iterable, Optional, Union

Number = Optional[Union[float, str]]


@dataclasses.dataclass(frozen=True)
class Aim:
    """What a figure should reach. `test` gets ours, the limit and the ratio (unrounded)
    and says whether the aim is met; None: nothing to judge. A pending aim belongs to
    work that has not landed yet: it is shown as met or not yet, never as a miss."""
    text: str
    test: Optional[Callable[[float, float, float], bool]] = None
    pending: bool = False


NO_AIM = Aim("-")
REFERENCE = Aim("reference")


def ratio_at_least(x: float, text: str = "") -> Aim:
    return Aim(text or f">= {x}", lambda ours, limit, ratio: ratio >= x)


def ratio_at_most(x: float, text: str = "") -> Aim:
    return Aim(text or f"<= {x}", lambda ours, limit, ratio: ratio <= x)


def below(x: float, text: str) -> Aim:
    return Aim(text, lambda ours, limit, ratio: ours < x)


def at_most(x: float, text: str) -> Aim:
    return Aim(text, lambda ours, limit, ratio: ours <= x)


def limit_plus(ms: float) -> Aim:
    return Aim(f"<= printf + {ms:g} ms", lambda ours, limit, ratio: ours <= limit + ms)


def median(values: Iterable[float]) -> float:
    values = list(values)
    return statistics.median(values) if values else float("nan")


def fixed(value: Number, digits: int) -> str:
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    return f"{value:.{digits}f}"


def ratio(a: Optional[float], b: Optional[float]) -> Optional[float]:
    """a / b, or None when either is missing or b is zero."""
    if a is None or b is None or b == 0:
        return None
    return a / b


class Table:
    def __init__(self) -> None:
        self.rows: list[list[str]] = []
        self.commands: list[str] = []

    def command(self, text: str) -> None:
        """The command line of the rows that follow, numbered in the list under the table."""
        self.commands.append(text)

    def _ref(self) -> str:
        return f"[{len(self.commands)}]"

    def add(self, figure: str, ours: Number, limit: Number, rate: Number, aim: Aim,
            digits: tuple[int, int, int] = (2, 2, 2), verdict: Optional[str] = None) -> None:
        if verdict is None:
            # Judged on the figures as shown, so that what a reader sees agrees with it.
            shown = [round(v, d) if isinstance(v, (int, float)) else v for v, d in zip((ours, limit, rate), digits)]
            verdict = self._verdict(aim, *shown)
        self.rows.append([figure, fixed(ours, digits[0]), fixed(limit, digits[1]),
                          fixed(rate, digits[2]), aim.text, verdict, self._ref()])

    @staticmethod
    def _verdict(aim: Aim, ours: Number, limit: Number, rate: Number) -> str:
        if aim.test is None:
            return "-"
        numbers = [v if isinstance(v, (int, float)) else float("nan") for v in (ours, limit, rate)]
        met = aim.test(*numbers)
        if aim.pending:
            return "met" if met else "not yet"
        return "ok" if met else "MISS"

    def miss(self, figure: str, reason: str, limit: Number = None, aim: Aim = NO_AIM,
             digits: int = 2) -> None:
        """The figure's own check failed (a wrong exit code, wrong bytes, a screen that
        never came): no figure, the reason instead."""
        self.rows.append([figure, f"failed: {reason}", fixed(limit, digits), "-", aim.text,
                          "MISS", self._ref()])

    def na(self, figure: str, reason: str = "not measurable here") -> None:
        self.rows.append([figure, f"n/a ({reason})", "-", "-", "-", "-", self._ref()])

    def render(self) -> str:
        """Aligned as `column -t` aligns: two blanks between columns."""
        header = ["figure", "ours", "limit", "ratio", "aim", "verdict", "command"]
        lines = [header] + self.rows
        widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
        out = []
        for line in lines:
            cells = [cell.ljust(widths[i]) for i, cell in enumerate(line[:-1])] + [line[-1]]
            out.append("  ".join(cells).rstrip())
        return "\n".join(out)

    def command_list(self, replace: list[tuple[str, str]]) -> str:
        out = []
        for number, text in enumerate(self.commands, 1):
            for old, new in replace:
                text = text.replace(old, new)
            out.append(f"[{number}] {text}")
        return "\n".join(out)
