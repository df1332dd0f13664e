#include "zoryx/commands/copy_target.h"

#include "platform/dos.h"
#include "zoryx/screen/screen.h"

std::string NormaliseTargetPath(std::string_view typed) {
  if (typed.empty()) return "\\";
  std::string path(typed);
  if (path.front() != '\\') path.insert(path.begin(), '\\');
  if (path.back() != '\\') path.push_back('\\');
  return path;
}

namespace {

// A host name that is not the DOS name it is listed under (in any letter case).
bool IsAliased(std::string_view hostName, std::string_view dosName) {
  return !hostName.empty() && dos::UpperCaseText(hostName) != dos::UpperCaseText(dosName);
}

}  // namespace

CopyTarget ChooseCopyTarget(std::string_view directory, std::string_view dosName, std::string_view sourceHostName,
                            TargetNaming naming, PathText& target) {
  std::string name(dosName);
  if (naming == TargetNaming::UnderSourceName && IsAliased(sourceHostName, dosName)) {
    std::string own;
    // A drive without host names takes the DOS name itself.
    if (dos::DosNameForHostName(directory, sourceHostName, own) == dos::Success) name = own;
  }
  if (!dos::JoinPath(directory, name, target)) return CopyTarget::PathTooLong;
  target = dos::UpperCaseText(target);
  // A typed name may reach into a subdirectory: the entry's own name is what counts.
  const std::string_view whole = target.View();
  const std::string_view entryName = whole.substr(whole.rfind('\\') + 1);
  std::string existingHost;
  if (dos::GetHostName(target, existingHost) == dos::Success && IsAliased(existingHost, entryName) &&
      existingHost != sourceHostName) {
    return CopyTarget::AnotherFilesAlias;
  }
  return CopyTarget::Named;
}
