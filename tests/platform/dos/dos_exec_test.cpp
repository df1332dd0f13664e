// Load and Execute with real programs, and the environment block.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos_fixture.h"

namespace {

using Execute = DosTree;

// Runs the program with the child's standard output going to a file; returns what
// the child wrote.
std::string RunChild(const TempDir& tree, std::string_view program, std::string_view tail, int& result, int& exitCode) {
  std::string out = tree / ".child-output";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int saved = dup(1);
  fflush(stdout);
  dup2(fd, 1);
  close(fd);
  result = dos::Execute(program, tail, exitCode);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return ReadFile(out);
}

TEST_F(Execute, ATailIsSplitAtBlanksWithNoShell) {
  int result = -1, exitCode = -1;
  EXPECT_EQ(RunChild(tree, "/bin/echo", "  Hello   World $HOME;*  ", result, exitCode), "Hello World $HOME;*\n");
  EXPECT_EQ(result, dos::Success);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(RunChild(tree, "/bin/echo", "", result, exitCode), "\n");
  RunChild(tree, "/bin/false", "", result, exitCode);
  EXPECT_EQ(result, dos::Success);
  EXPECT_EQ(exitCode, 1);
}

TEST_F(Execute, ADosPathReachesTheHostProgramAndTheChildStartsInTheCurrentDirectory) {
  ASSERT_EQ(symlink("/bin/pwd", (tree / "Print Dir.exe").c_str()), 0);
  MakeDirs(tree / "Work Area");
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORKAR~1"), dos::Success);
  int result = -1, exitCode = -1;
  char* real = realpath(tree.Path().c_str(), nullptr);
  std::string expected = std::string(real) + "/Work Area\n";
  free(real);
  EXPECT_EQ(RunChild(tree, "c:\\printd~1.exe", "", result, exitCode), expected);
  EXPECT_EQ(result, dos::Success);
}

TEST_F(Execute, FailuresToStartGiveDosCodes) {
  WriteFile(tree / "notes.com", "this is text\n");
  chmod((tree / "notes.com").c_str(), 0644);
  WriteFile(tree / "garbage.exe", std::string("\x01\x02\x03garbage", 10));
  chmod((tree / "garbage.exe").c_str(), 0755);
  MakeDirs(tree / "folder.exe");
  ASSERT_EQ(mkfifo((tree / "pipe.com").c_str(), 0755), 0);
  int exitCode;
  EXPECT_EQ(dos::Execute("C:\\MISSING.COM", "", exitCode), dos::FileNotFound);
  EXPECT_EQ(dos::Execute("C:\\NODIR\\MISSING.COM", "", exitCode), dos::FileNotFound);
  EXPECT_EQ(dos::Execute("/no/such/program", "", exitCode), dos::FileNotFound);
  EXPECT_EQ(dos::Execute("C:\\NOTES.COM", "", exitCode), dos::InvalidFormat);
  EXPECT_EQ(dos::Execute("C:\\GARBAGE.EXE", "", exitCode), dos::InvalidFormat);
  EXPECT_EQ(dos::Execute("C:\\FOLDER.EXE", "", exitCode), dos::InvalidFormat);
  EXPECT_EQ(dos::Execute("C:\\PIPE.COM", "", exitCode), dos::InvalidFormat);
}

// Sets the locale variables of the run (and so of the child) for one scope.
class LocaleOfTheRun {
 public:
  LocaleOfTheRun(const std::string& all, const std::string& path) {
    for (const char* name : {"LC_ALL", "LOCPATH"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LC_ALL", all.c_str(), 1);
    if (path.empty()) {
      unsetenv("LOCPATH");
    } else {
      setenv("LOCPATH", path.c_str(), 1);
    }
  }
  ~LocaleOfTheRun() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Execute, ParametersReachTheProgramInTheCharacterSetOfItsLocale) {
  // Typed "café ü ½ ░" reaches the program as code page 437 bytes.
  const std::string typed = "caf\x82 \x81 \xAB \xB0";
  // A locale in a character set beside UTF-8, made from the locale sources.
  const std::string locales = tree / ".locales";
  MakeDirs(locales);
  const bool haveLatin9 =
      std::system(("localedef -i fr_FR -f ISO-8859-15 '" + locales + "/fr_FR.ISO-8859-15' 2>/dev/null").c_str()) == 0;
  const struct {
    const char* locale;
    bool latin9;
    std::string arrives;
  } cases[] = {
      {"C.UTF-8", false, "caf\xC3\xA9 \xC3\xBC \xC2\xBD \xE2\x96\x91\n"},
      // ASCII only: each character as the Latin-1 byte a terminal in this locale sends.
      {"C", false, "caf\xE9 \xFC \xBD ?\n"},
      {"POSIX", false, "caf\xE9 \xFC \xBD ?\n"},
      {"xx_NOWHERE.UTF-8", false, "caf\xE9 \xFC \xBD ?\n"},  // missing: the child is in the C locale
      {"fr_FR.ISO-8859-15", true, "caf\xE9 \xFC ? ?\n"},     // Latin-9 has no one half
  };
  for (const auto& c : cases) {
    if (c.latin9 && !haveLatin9) {
      ADD_FAILURE() << "localedef could not make fr_FR.ISO-8859-15 (package locales)";
      continue;
    }
    LocaleOfTheRun run(c.locale, c.latin9 ? locales : "");
    int result = -1, exitCode = -1;
    EXPECT_EQ(RunChild(tree, "/bin/echo", typed, result, exitCode), c.arrives) << c.locale;
    EXPECT_EQ(result, dos::Success) << c.locale;
  }
  // ASCII goes as it is, split at blanks as ever.
  LocaleOfTheRun run("C.UTF-8", "");
  int result = -1, exitCode = -1;
  EXPECT_EQ(RunChild(tree, "/bin/echo", " plain  ascii ", result, exitCode), "plain ascii\n");
}

TEST(Environment, ComspecIsAddedOnlyWhenMissing) {
  std::string saved;
  bool had = getenv("COMSPEC") != nullptr;
  if (had) saved = getenv("COMSPEC");
  std::string shell = getenv("SHELL") ? getenv("SHELL") : "";
  std::string value;
  setenv("COMSPEC", "", 1);
  ASSERT_TRUE(dos::GetEnvironment("COMSPEC", value));
  EXPECT_EQ(value, "");  // set to nothing is kept
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/bash", 1);
  ASSERT_TRUE(dos::GetEnvironment("COMSPEC", value));
  EXPECT_EQ(value, "/bin/bash");
  EXPECT_FALSE(dos::GetEnvironment("NO_SUCH_VARIABLE_HERE", value));
  setenv("SHELL", shell.c_str(), 1);
  if (had) {
    setenv("COMSPEC", saved.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

}  // namespace
