/*
 * Exercises the file-backed registry by writing through one object and checking what another
 * reads, or what bytes reached the disk. A TRegistryHive stands for one file and root, and a
 * TRegistry opens a key in it and reads or writes values. Here the file is compared after
 * CloseKey, which is also where write errors surface. A hive made for an existing file needs Load
 * before its values can be seen, and TakeLoadProblem then hands out the load error once. The tests
 * work in temporary folders, apart from the one on hive paths, which changes process-wide
 * environment variables.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace velmora {
namespace {

// Binary mode keeps carriage returns and NUL bytes, so comparisons are exact. A file that cannot
// be opened gives an empty string, the same as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a hive loads it. Existing content is replaced.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The backslash at both ends belongs to the spelling given to OpenKey. The saved section header
// has neither, while the write error text shows both.
constexpr char kKey[] = "\\Software\\VELM\\Preferences\\";

TEST(Registry, StringsAndNumbersReadBackExactlyAfterReload) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"plain", "Velmora Picture Viewer"},
      {"quotes and backslashes", "C:\\Pics\\\"odd\".jpg"},
      {"cyrillic", "Просмотр"},
      {"control characters", std::string("a\tb\r\nc\x01")},
      {"bytes that are not UTF-8", std::string("\xD0\xFF\x80/\xFE", 5)},
      {"empty", ""},
  };
  test::TempDir dir;
  const std::string path = dir.File("user.reg");
  {
    // This hive lives in its own scope, so the values checked later must come from the file and
    // not from its memory.
    TRegistryHive hive(path, TRegRoot::CurrentUser, false);
    TRegistry reg(hive);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    for (size_t i = 0; i < std::size(cases); ++i) reg.WriteString("S" + std::to_string(i), cases[i].text);
    // As a 32-bit dword, -42 has the bits ffffffd6, so reading it back has to restore the sign.
    // Big is the largest positive value that fits in the same width.
    reg.WriteInteger("Negative", -42);
    reg.WriteInteger("Big", 0x7fffffff);
    reg.CloseKey();
  }
  TRegistryHive hive(path, TRegRoot::CurrentUser, false);
  hive.Load();
  // An empty text means Load met nothing to report. Checking it first separates a refused file
  // from a value that was merely changed on the way.
  EXPECT_EQ(hive.TakeLoadProblem(), "");
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(reg.ReadString("S" + std::to_string(i)), cases[i].text) << cases[i].what;
  }
  EXPECT_EQ(reg.ReadInteger("Negative"), -42);
  EXPECT_EQ(reg.ReadInteger("Big"), 0x7fffffff);
}

TEST(Registry, FileIsTheRegistryExportFormat) {
  test::TempDir dir;
  const std::string path = dir.File("user.reg");
  TRegistryHive hive(path, TRegRoot::CurrentUser, false);
  TRegistry reg(hive);
  reg.OpenKey(kKey, true);
  reg.WriteInteger("ThumbW", 42);
  reg.WriteString("Caption", "a\"b");
  reg.CloseKey();
  // Values stand in the order they were written, not sorted, with LF line ends. 42 becomes
  // 0000002a, eight lower-case hex digits, and the quote inside a"b gets a backslash.
  EXPECT_EQ(ReadText(path),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\VELM\\Preferences]\n"
            "\"ThumbW\"=dword:0000002a\n"
            "\"Caption\"=\"a\\\"b\"\n");
}

TEST(Registry, NamesAndKeysIgnoreCase) {
  test::TempDir dir;
  const std::string path = dir.File("user.reg");
  // The input differs from what the program writes: CRLF line ends, a comment line, and other
  // letter case in the key and value names.
  WriteText(path,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "; written by hand\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\velm\\Preferences]\r\n"
            "\"thumbw\"=dword:00000060\r\n"
            "\"CAPTION\"=\"x\"\r\n");
  TRegistryHive hive(path, TRegRoot::CurrentUser, false);
  hive.Load();
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // The dword is hexadecimal: 0x60 is 96.
  EXPECT_EQ(reg.ReadInteger("ThumbW"), 96);
  EXPECT_EQ(reg.ReadString("Caption"), "x");
  reg.WriteInteger("THUMBW", 7);
  EXPECT_EQ(reg.ReadInteger("thumbW"), 7);
  reg.CloseKey();
  // Overwriting through THUMBW keeps the name as the file first spelled it, so no second entry in
  // another case appears.
  EXPECT_NE(ReadText(path).find("\"thumbw\"=dword:00000007"), std::string::npos) << ReadText(path);
}

// The two readers treat absence differently. ReadInteger throws for the absent Interval as well as
// for a value of string type, while ReadString throws for a number but returns an empty string for
// an absent name.
TEST(Registry, ReadsFailLikeThePlatform) {
  test::TempDir dir;
  TRegistryHive hive(dir.File("user.reg"), TRegRoot::CurrentUser, false);
  TRegistry reg(hive);
  // Without the create flag, opening a key that does not exist returns false. The next call
  // creates it.
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("Text", "t");
  reg.WriteInteger("Number", 1);
  struct Case {
    const char* name;
    bool asString;
  } cases[] = {{"Interval", false}, {"Text", false}, {"Number", true}};
  for (const Case& c : cases) {
    try {
      if (c.asString) reg.ReadString(c.name);
      else reg.ReadInteger(c.name);
      ADD_FAILURE() << c.name << " read without error";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Failed to get data for '") + c.name + "'");
    }
  }
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_FALSE(reg.ValueExists("Missing"));
}

TEST(Registry, UnreadableHiveIsKeptAsideAndReportedOnce) {
  // Each text breaks one thing: the first line, a value before any section, the hex digits, the
  // root, the closing quote, an embedded NUL, or a value type that is not accepted. The NUL is
  // appended as a character because it would end a plain literal.
  const std::string broken[] = {
      "not a registry file\n",
      "Windows Registry Editor Version 5.00\n\"orphan\"=dword:00000001\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"n\"=dword:zz\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"n\"=\"unterminated\n",
      std::string("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"n\"=\"a") + '\0' + "b\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"n\"=hex(1):61,00,62,00\n",
  };
  for (const std::string& text : broken) {
    test::TempDir dir;
    const std::string path = dir.File("user.reg");
    WriteText(path, text);
    TRegistryHive hive(path, TRegRoot::CurrentUser, false);
    hive.Load();
    const std::string problem = hive.TakeLoadProblem();
    EXPECT_NE(problem.find(path), std::string::npos) << text;
    // A refused file leaves nothing behind in memory. Several of these texts open section K before
    // the bad line, and even then K must be absent.
    EXPECT_EQ(hive.FindKey("K"), nullptr) << text;
    // Taking the problem clears it, so a second call returns an empty text.
    EXPECT_EQ(hive.TakeLoadProblem(), "") << text;
    EXPECT_EQ(ReadText(path + ".bad"), text);
    EXPECT_FALSE(std::filesystem::exists(path)) << text;
    EXPECT_EQ(hive.FindKey("K"), nullptr);
  }
}

// Set-aside names count upwards: .bad, then .bad.1, then .bad.2. The oldest copy therefore keeps
// the plain name.
TEST(Registry, AnEarlierCopySetAsideIsNotOverwritten) {
  test::TempDir dir;
  const std::string path = dir.File("user.reg");
  for (const char* text : {"first broken\n", "second broken\n", "third broken\n"}) {
    // The previous round's Load moved the file away, so this creates a new one under the same
    // path.
    WriteText(path, text);
    TRegistryHive hive(path, TRegRoot::CurrentUser, false);
    hive.Load();
    EXPECT_NE(hive.TakeLoadProblem(), "");
  }
  EXPECT_EQ(ReadText(path + ".bad"), "first broken\n");
  EXPECT_EQ(ReadText(path + ".bad.1"), "second broken\n");
  EXPECT_EQ(ReadText(path + ".bad.2"), "third broken\n");
}

TEST(Registry, CrashBeforeRenameKeepsThePreviousFile) {
  test::TempDir dir;
  const std::string path = dir.File("user.reg");
  TRegistryHive hive(path, TRegRoot::CurrentUser, false);
  {
    TRegistry reg(hive);
    reg.OpenKey(kKey, true);
    reg.WriteInteger("Interval", 5);
    reg.CloseKey();
  }
  const std::string before = ReadText(path);
  // The hook stands in for a crash after the new content is prepared but before it takes the place
  // of the old file. Its exception passes out through CloseKey.
  hive.beforeRenameHook = [](const std::string&) { throw std::runtime_error("power cut"); };
  {
    TRegistry reg(hive);
    reg.OpenKey(kKey, true);
    reg.WriteInteger("Interval", 9);
    EXPECT_THROW(reg.CloseKey(), std::runtime_error);
  }
  EXPECT_EQ(ReadText(path), before);
  // The first hive may still hold 9 in memory, so a new one is loaded to show that the file says
  // 5.
  TRegistryHive again(path, TRegRoot::CurrentUser, false);
  again.Load();
  TRegistry reg(again);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadInteger("Interval"), 5);
}

TEST(Registry, FailedWriteNamesTheValue) {
  test::TempDir dir;
  // the hive's folder is a file, so nothing can be written beside it
  const std::string blocker = dir.File("blocker");
  WriteText(blocker, "x");
  TRegistryHive hive(blocker + "/user.reg", TRegRoot::CurrentUser, false);
  TRegistry reg(hive);
  reg.OpenKey(kKey, true);
  reg.WriteInteger("MTop", 1);
  reg.WriteInteger("MLeft", 2);
  try {
    reg.CloseKey();
    ADD_FAILURE() << "write succeeded";
  } catch (const ERegistryException& e) {
    // Both WriteInteger calls succeed and the failure appears at CloseKey. The text quotes the key
    // path exactly as OpenKey received it.
    EXPECT_STREQ(e.what(), "Failed to set data for '\\Software\\VELM\\Preferences\\'");
  }

  // The last constructor argument makes the hive read-only, and asking to create a missing key in
  // it then returns false.
  TRegistryHive readOnly(dir.File("machine.reg"), TRegRoot::LocalMachine, true);
  TRegistry ro(readOnly);
  EXPECT_FALSE(ro.OpenKey("\\Software\\VELM", true));
}

// Variables are cleared between steps because an earlier one would hide the next.
// VELMORA_CONFIG_HOME is used as the folder itself, XDG_CONFIG_HOME gets a velmora subfolder, and
// the machine hive falls back to a fixed path under /etc.
TEST(Registry, HivePathsFollowTheEnvironment) {
  ::setenv("VELMORA_CONFIG_HOME", "/tmp/cfg-a", 1);
  EXPECT_EQ(HivePath(TRegRoot::CurrentUser), "/tmp/cfg-a/user.reg");
  EXPECT_EQ(HivePath(TRegRoot::ClassesRoot), "/tmp/cfg-a/classes.reg");
  ::unsetenv("VELMORA_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-b", 1);
  EXPECT_EQ(HivePath(TRegRoot::CurrentUser), "/tmp/xdg-b/velmora/user.reg");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("VELMORA_MACHINE_REG", "/tmp/m.reg", 1);
  EXPECT_EQ(HivePath(TRegRoot::LocalMachine), "/tmp/m.reg");
  ::unsetenv("VELMORA_MACHINE_REG");
  EXPECT_EQ(HivePath(TRegRoot::LocalMachine), "/etc/velmora/machine.reg");
}

}  // namespace
}  // namespace velmora
