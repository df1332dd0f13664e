// ZORYX entry point.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "version.h"
#include "zoryx/browser/startup.h"
#include "zoryx/commands/help_location.h"

namespace {

constexpr const char* Usage = "zoryx [1M] [2HELPDIR] [3DIR] | -h | --help | --version";

constexpr const char* HelpText =
    "Usage: zoryx [1M] [2HELPDIR] [3DIR]\n"
    "\n"
    "ZORYX " ZORYX_VERSION
    ", a full-screen file manager for the 80x25 text screen.\n"
    "\n"
    "  1M        draw with the monochrome colours\n"
    "  2HELPDIR  directory (as a DOS path) that holds the help file ZORYX.HLP\n"
    "  3DIR      directory (as a DOS path) to list first, such as 3C:\\WORK\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Drives, the printer, the command interpreter and colours are set through the\n"
    "environment: DOS_DRIVE_<L>, DOS_LABEL_<L>, DOS_DISK_<L>, DOS_LPT1, COMSPEC and\n"
    "NO_COLOR. Without DOS_DRIVE_<L>, drive C is the host root.\n"
    "The manual page tells all: man zoryx\n";

constexpr const char* VersionText = "ZORYX " ZORYX_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  if (int answered = host::AnswerOptions(argc, argv, HelpText, VersionText, Usage); answered >= 0) return answered;
  // Said before the terminal is taken, so that the lines stay readable above the screen.
  for (const std::string& line : dos::DrivesNotReady()) std::fprintf(stderr, "zoryx: %s\n", line.c_str());
  if (!host::Start()) return 1;  // it has said why
  // An installed copy names its help directory first; a 2 parameter of the user's
  // own comes later and wins.
  std::string installedHelp = InstalledHelpParameter();
  std::vector<char*> args(argv, argv + argc);
  if (!installedHelp.empty()) args.insert(args.begin() + 1, installedHelp.data());
  RunZoryx(static_cast<int>(args.size()), args.data());
}
