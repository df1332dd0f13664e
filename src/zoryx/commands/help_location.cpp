#include "zoryx/commands/help_location.h"

#include "platform/dos.h"
#include "zoryx/screen/screen.h"

std::string InstalledHelpParameter() {
  std::string programDirectory = dos::ProgramDirectory();
  if (programDirectory.empty()) return {};
  for (const char* place : {"/ZORYX.HLP", "/../share/zoryx/ZORYX.HLP"}) {
    std::string dosPath;
    if (dos::DosPathOfHost(programDirectory + place, dosPath) == 0) {
      return "2" + DirectoryPart(dosPath).Str();
    }
  }
  return {};
}
