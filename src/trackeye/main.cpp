// TRACKEYE entry point: --help and --version answer on standard output without
// touching the terminal; otherwise the viewer runs on the full screen.

#include "platform/host.h"
#include "trackeye/trackeye.h"
#include "version.h"

namespace {

constexpr char Usage[] = "trackeye | -h | --help | --version";

constexpr char HelpText[] =
    "Usage: trackeye\n"
    "TRACKEYE reads sectors of a floppy disk and shows them as a hexadecimal and\n"
    "character dump. It asks for the drive, side, track, first sector and number of\n"
    "sectors; Up and Down scroll the dump, Esc leaves. Exit code 0 after Esc, 1 after\n"
    "a refused answer or a failed read, 2 after an unknown option.\n"
    "\n"
    "Drive L reads the disk image or device named by DOS_DISK_L, for example:\n"
    "  DOS_DISK_A=disk.img trackeye\n"
    "After a refused answer or a failed read, one line on standard error says why.\n"
    "The manual page tells all: man trackeye\n";
constexpr char VersionText[] = "TRACKEYE (ZORYX " ZORYX_VERSION ") - Read Disk Sectors, 12th. January 1989\n";

}  // namespace

int main(int argc, char** argv) {
  if (int answered = host::AnswerOptions(argc, argv, HelpText, VersionText, Usage); answered >= 0) return answered;
  if (!host::Start()) return 1;  // it has said why
  trackeye::ReasonText reason;
  int exitCode = trackeye::TrackEye(reason);
  host::Terminate(exitCode, reason.View());  // the reason is said once the terminal is back
}
