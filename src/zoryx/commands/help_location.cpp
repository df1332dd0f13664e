#include "zoryx/commands/help_location.h"

#include <optional>

#include "platform/dos.h"
#include "zoryx/screen/screen.h"

namespace {

constexpr const char* InstalledPlaces[] = {"/ZORYX.HLP", "/../share/zoryx/ZORYX.HLP"};

}  // namespace

std::string InstalledHelpParameter() {
  std::string programDirectory = dos::ProgramDirectory();
  if (programDirectory.empty()) return {};
  for (const char* place : InstalledPlaces) {
    std::string dosPath;
    if (dos::DosPathOfHost(programDirectory + place, dosPath) != dos::Success) continue;
    std::optional<PathText> whole = PathText::Whole(dosPath);
    const std::string parameter = whole ? "2" + dos::DirectoryPart(*whole).Str() : std::string();
    // Cut short, it would name another directory: then none.
    return parameter.size() <= ParameterLength ? parameter : std::string();
  }
  return {};
}

int OpenInstalledHelpFile(int& handle) {
  std::string programDirectory = dos::ProgramDirectory();
  if (programDirectory.empty()) return dos::FileNotFound;
  // Only an installation's file: a build tree's help beside the program is found
  // through a drive, and its absence is what the missing-file dialog is for.
  return dos::OpenProgramFile(programDirectory + InstalledPlaces[1], handle);
}
