/*
 * Checks how DosDirectoryOf turns a host directory into a DOS directory, given the host directory
 * behind each of the 26 drives. A table of cases runs against two mappings; an empty result means
 * that the directory has no DOS form there.
 */
#include "commands/help_location.h"

#include <gtest/gtest.h>

TEST(HelpLocation, HostDirectoryAsDosDirectory) {
  // Index 0 is drive A, so 2 is C and 3 is D; entries left empty are unmapped drives.
  std::string defaultMapping[26];
  defaultMapping[2] = "/";
  std::string twoDrives[26];
  twoDrives[2] = "/srv";
  twoDrives[3] = "/srv/data";
  struct Case { const char* host; const std::string (*drives)[26]; const char* dos; };
  const Case cases[] = {
      {"/usr/local/share/zoryx", &defaultMapping, "C:\\USR\\LOCAL\\SHARE\\ZORYX\\"},
      {"/", &defaultMapping, "C:\\"},
      {"/opt/zoryx-1.2/share/zoryx", &defaultMapping, "C:\\OPT\\ZORYX-1.2\\SHARE\\ZORYX\\"},
      {"/opt/zoryx-1.2.0/share/zoryx", &defaultMapping, ""},  // no 8.3 name: its alias is the platform's
      {"/home/me/.local/share/zoryx", &defaultMapping, ""},
      {"/srv/data/share/zoryx", &twoDrives, "D:\\SHARE\\ZORYX\\"},  // the deepest drive
      {"/srv/x", &twoDrives, "C:\\X\\"},
      {"/srvx/share", &twoDrives, ""},  // a drive holds whole names only
      {"/usr/share", &twoDrives, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosDirectoryOf(c.host, *c.drives), c.dos) << c.host;
  }
}
