"""What a run needs: the packages (installed as root), the bench build, the work
directory."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

from .tools import log

PACKAGES = ["cmake", "g++", "ninja-build", "pkg-config", "libncurses-dev", "tmux", "dosfstools", "mtools",
            "strace", "coreutils"]
# The other file managers of the Esc figure.
PEERS = ["vifm", "nnn", "mc"]
MARKER = ".zoryx-bench"


def install_missing(packages: list[str]) -> None:
    if shutil.which("dpkg-query") is None:
        return
    missing = [p for p in packages if "install ok installed" not in subprocess.run(
        ["dpkg-query", "-W", "-f=${Status}", p], capture_output=True, text=True).stdout]
    if not missing:
        return
    if os.geteuid() != 0:
        log(f"missing packages: {' '.join(missing)} (install them with apt-get as root)")
        return
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], env=env, stdout=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y", "-qq", *missing], env=env, stdout=subprocess.DEVNULL)


def static_flags() -> list[str]:
    """Everything linked statically (libstdc++, ncursesw, libc): what that saves in start
    time and resident memory."""
    archive = subprocess.run(["g++", "-print-file-name=libncursesw.a"], capture_output=True, text=True).stdout.strip()
    libdir = Path(archive).parent
    return ["-DCMAKE_EXE_LINKER_FLAGS=-static", f"-DCURSES_NCURSES_LIBRARY={libdir}/libncursesw.a",
            f"-DCURSES_CURSES_LIBRARY={libdir}/libncursesw.a", f"-DCURSES_FORM_LIBRARY={libdir}/libformw.a",
            f"-DCURSES_EXTRA_LIBRARY={libdir}/libtinfo.a"]


def build(root: Path, static: bool) -> Path:
    """The bench preset (RelWithDebInfo, as the default build, no tests); returns the
    build directory, or exits when benchtool does not build."""
    build_dir = root / ("build-bench-static" if static else "build-bench")
    log(f"building (RelWithDebInfo, as the default build) in {build_dir}")
    extra = static_flags() if static else []
    configure = subprocess.run(["cmake", "--preset", "bench", "-B", str(build_dir), *extra], cwd=root,
                               stdout=subprocess.DEVNULL)
    if configure.returncode != 0:
        raise SystemExit(1)
    jobs = os.environ.get("ZORYX_JOBS") or str(os.cpu_count() or 1)
    for target in ("benchtool", "zoryx", "trackeye", "bench_floor"):
        with open(build_dir / f"bench-{target}.log", "w") as logfile:
            if subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs, "--target", target],
                              stdout=logfile, stderr=subprocess.STDOUT).returncode != 0:
                log(f"{target} does not build (see {build_dir}/bench-{target}.log)")
    if not (build_dir / "bench/benchtool").exists():
        log("benchtool did not build")
        raise SystemExit(1)
    return build_dir


def work_directory(out: Path) -> None:
    """Emptied first: only one that an earlier run made (it holds the marker file), or a
    new or empty one."""
    if out.is_dir() and any(out.iterdir()) and not (out / MARKER).exists():
        log(f"{out} is not empty and was not made by bench/run; choose another BENCH_DIR")
        raise SystemExit(1)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    (out / MARKER).touch()
