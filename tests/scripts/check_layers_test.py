#!/usr/bin/python3
"""scripts/check-layers on a copy of the tree with one probe file added: each probe
that breaks a rule is refused with its file named, the allowed ones pass."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(sys.argv[1])
CASES = [  # probe file, the include it makes, refused?
    ("src/zoryx/commands/probe.cpp", "platform/dos/host/host_drive.h", True),
    ("src/zoryx/browser/probe.cpp", "platform/dos/image/image_session.h", True),
    ("src/trackeye/probe.cpp", "platform/backend/terminal/terminal.h", True),
    ("tests/zoryx/commands/probe_test.cpp", "platform/backend/backend.h", True),
    ("tests/trackeye/probe_test.cpp", "platform/bios/printer_internal.h", True),
    ("src/zoryx/screen/probe.cpp", "zoryx/commands/commands.h", True),
    ("src/trackeye/probe.cpp", "zoryx/screen/screen.h", True),
    ("src/platform/dos/fat/probe.cpp", "platform/dos/host/host_drive.h", True),
    ("src/platform/dos/fat/probe.cpp", "platform/console.h", True),
    ("src/platform/dos/fat/probe.cpp", "platform/text.h", False),
    ("src/platform/dos/fat/probe.cpp", "platform/utf8.h", False),
    ("src/platform/backend/terminal/probe.cpp", "platform/backend/headless/keyscript.h", True),
    ("src/platform/dos/host/probe.cpp", "platform/dos/image/image_drive.h", True),
    ("src/platform/dos/image/probe.cpp", "platform/dos/host/host_drive.h", True),
    ("src/platform/dos/image/probe.h", "platform/dos/host/host_drive.h", True),
    ("src/platform/dos/image/probe.cpp", "platform/dos/dos_kernel.h", False),
    ("src/platform/dos/host/probe.cpp", "platform/dos/dos_fcb.h", False),
    ("src/platform/dos/probe.cpp", "platform/dos/image/image_drive.h", False),
    ("src/platform/dos/host/probe.cpp", "platform/backend/backend.h", True),
    ("src/platform/bios/probe.cpp", "platform/backend/backend.h", True),
    ("src/zoryx/commands/probe.cpp", "platform/dos.h", False),
    ("src/trackeye/probe.cpp", "platform/disk.h", False),
    ("src/platform/dos/fat/probe.cpp", "platform/dos.h", False),
    ("src/platform/dos/host/probe.cpp", "platform/busy.h", False),
    ("tests/platform/dos/host/probe_test.cpp", "platform/dos/host/host_drive.h", False),
]
failures = 0
with tempfile.TemporaryDirectory() as tmp:
    base = pathlib.Path(tmp) / "tree"
    for top in ("src", "tests", "scripts"):
        shutil.copytree(root / top, base / top)
    clean = subprocess.run([base / "scripts/check-layers", base], capture_output=True, text=True)
    if clean.returncode != 0:
        print("the tree itself is refused:\n" + clean.stdout)
        failures += 1
    for probe, include, refused in CASES:
        path = base / probe
        path.write_text(f'#include "{include}"\n')
        run = subprocess.run([base / "scripts/check-layers", base], capture_output=True, text=True)
        path.unlink()
        named = probe in run.stdout
        if refused != (run.returncode == 1 and named) or (not refused and run.returncode != 0):
            print(f"{probe} including {include}: expected {'refusal' if refused else 'pass'}, "
                  f"got exit {run.returncode}:\n{run.stdout}")
            failures += 1
print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
