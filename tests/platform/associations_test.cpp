#include "platform/associations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct TRun {
  int status = -1;
  std::string output;
};

TRun RunCommand(const std::string& command) {
  TRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  run.status = ::pclose(pipe);
  while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run;
}

std::string DefaultValue(TRegistryHive& hive, const std::string& key) {
  TRegistry reg(hive);
  if (!reg.OpenKey(key, false)) return "<no key>";
  if (!reg.ValueExists("")) return "<no value>";
  return reg.ReadString("");
}

// A program folder with an executable "velmora" on PATH, a classes hive and the two XDG
// homes, all in one temporary folder.
class AssociationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    WriteText(program(), "#!/bin/sh\n");
    ::chmod(program().c_str(), 0755);
    fs::create_directories(root.Path() / "system");
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin().string() + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

  fs::path bin() const { return root.Path() / "opt" / "velmora"; }
  fs::path program() const { return bin() / "velmora"; }
  fs::path mimeapps() const { return root.Path() / "config" / "mimeapps.list"; }
  fs::path entry() const { return root.Path() / "data" / "applications" / "velmora.desktop"; }
  TDesktopPlaces places() const { return {(root.Path() / "data" / "applications").string(), mimeapps().string()}; }

  // What xdg-mime names as the default for a type, with only our temporary homes in sight.
  std::string XdgDefault(const std::string& type) {
    const std::string sys = (root.Path() / "system").string();
    const TRun run = RunCommand(
        "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID"
        " XDG_CONFIG_HOME='" + (root.Path() / "config").string() + "' XDG_CONFIG_DIRS='" + sys +
        "' XDG_DATA_HOME='" + (root.Path() / "data").string() + "' XDG_DATA_DIRS='" + sys +
        "' xdg-mime query default " + type);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }

  test::TempDir root;
  std::string savedPath;
};

// Each test gets its hive in its own folder.
class ClassesHive {
 public:
  explicit ClassesHive(const fs::path& path) : hive(path.string(), TRegRoot::ClassesRoot, false) { hive.Load(); }
  TRegistryHive hive;
};

TEST_F(AssociationsTest, RegisteringJpgWritesTheFourValuesAndTheDesktopDefault) {
  ClassesHive classes(root.Path() / "hives" / "classes.reg");
  TAssociations a(classes.hive, program().string(), places());
  a.SetAssociation(3, true);

  const std::string folder = bin().string();
  EXPECT_EQ(DefaultValue(classes.hive, ".jpg"), "velmora.jpg");
  EXPECT_EQ(DefaultValue(classes.hive, "velmora.jpg"), "JPEG Bitmap");
  EXPECT_EQ(DefaultValue(classes.hive, "velmora.jpg\\DefaultIcon"), folder + "/Icons/jpg.ico, 0");
  EXPECT_EQ(DefaultValue(classes.hive, "velmora.jpg\\Shell\\Open\\command"), "\"" + program().string() + "\" \"%1\"");
  for (int row = 0; row < kAssociationCount; ++row) EXPECT_EQ(a.IsAssociated(row), row == 3) << row;
  // The file holds it, not only memory.
  ClassesHive reread(root.Path() / "hives" / "classes.reg");
  EXPECT_TRUE(TAssociations(reread.hive, program().string(), places()).IsAssociated(3));

  EXPECT_EQ(XdgDefault("image/jpeg"), "velmora.desktop");
  const TRun validate = RunCommand("desktop-file-validate '" + entry().string() + "'");
  EXPECT_EQ(validate.status, 0) << validate.output;
  EXPECT_EQ(validate.output, "");
  const std::string text = ReadText(entry());
  EXPECT_NE(text.find("\nExec=velmora %f\n"), std::string::npos) << text;
  // Every row's type is offered, each once.
  const size_t at = text.find("\nMimeType=");
  ASSERT_NE(at, std::string::npos);
  const std::string list = text.substr(at + 10, text.find('\n', at + 1) - at - 10);
  std::set<std::string> offered;
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ';');) EXPECT_TRUE(offered.insert(item).second) << item;
  for (const TAssociationRow& row : kAssociations) EXPECT_TRUE(offered.count(row.MimeType)) << row.Extension;
}

TEST_F(AssociationsTest, RemovingJpgKeepsTheExtensionValueAndEveryOtherLine) {
  const std::string before =
      "[Default Applications]\r\n"
      "image/png=gimp.desktop\r\n"
      "image/jpeg=other.desktop;\r\n"
      "\n"
      "[Added Associations]\n"
      "image/jpeg=velmora.desktop;other.desktop;\n";
  WriteText(mimeapps(), before);
  // The program that was the default before us, installed system-wide.
  WriteText(root.Path() / "system" / "applications" / "other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=sh %f\nMimeType=image/jpeg;\n");
  EXPECT_EQ(XdgDefault("image/jpeg"), "other.desktop");
  ClassesHive classes(root.Path() / "classes.reg");
  TAssociations a(classes.hive, program().string(), places());
  a.SetAssociation(3, true);
  a.SetAssociation(4, true);  // ".jpeg": a sibling whose name begins like ours
  EXPECT_NE(ReadText(mimeapps()), before);
  EXPECT_EQ(XdgDefault("image/jpeg"), "velmora.desktop");

  a.SetAssociation(3, false);
  EXPECT_FALSE(a.IsAssociated(3));
  EXPECT_EQ(classes.hive.FindKey("velmora.jpg\\DefaultIcon"), nullptr);
  EXPECT_EQ(classes.hive.FindKey("velmora.jpg\\Shell\\Open\\command"), nullptr);
  EXPECT_EQ(DefaultValue(classes.hive, ".jpg"), "velmora.jpg");
  EXPECT_TRUE(a.IsAssociated(4));
  EXPECT_NE(classes.hive.FindKey("velmora.jpeg\\Shell\\Open\\command"), nullptr);
  // ".jpeg" still wants the type.
  EXPECT_EQ(XdgDefault("image/jpeg"), "velmora.desktop");

  a.SetAssociation(4, false);
  EXPECT_EQ(ReadText(mimeapps()), before);
  // ".tif" and ".tiff": one identifier is the start of the other's name.
  a.SetAssociation(23, true);
  a.SetAssociation(24, true);
  a.SetAssociation(23, false);
  EXPECT_FALSE(a.IsAssociated(23));
  EXPECT_TRUE(a.IsAssociated(24));
  EXPECT_EQ(DefaultValue(classes.hive, "velmora.tiff\\DefaultIcon"), bin().string() + "/Icons/tiff.ico, 0");
  EXPECT_EQ(XdgDefault("image/jpeg"), "other.desktop");
}

TEST_F(AssociationsTest, RemovingARowNeverRegisteredChangesNothing) {
  const fs::path hivePath = root.Path() / "classes.reg";
  ClassesHive classes(hivePath);
  TAssociations a(classes.hive, program().string(), places());
  a.SetAssociation(10, true);
  const std::string hiveBefore = ReadText(hivePath), listBefore = ReadText(mimeapps());
  a.SetAssociation(22, false);
  EXPECT_EQ(ReadText(hivePath), hiveBefore);
  EXPECT_EQ(ReadText(mimeapps()), listBefore);
  EXPECT_TRUE(a.IsAssociated(10));
  // On a machine where nothing was ever registered, nothing is created.
  test::TempDir other;
  ClassesHive empty(other.Path() / "classes.reg");
  TAssociations b(empty.hive, program().string(), {(other.Path() / "apps").string(), (other.Path() / "m.list").string()});
  b.SetAssociation(0, false);
  EXPECT_FALSE(fs::exists(other.Path() / "classes.reg"));
  EXPECT_FALSE(fs::exists(other.Path() / "m.list"));
  EXPECT_FALSE(fs::exists(other.Path() / "apps"));
}

TEST_F(AssociationsTest, AnUnwritableLocationChangesNothingAndRaisesNothing) {
  // A plain file where a folder should be: not even root can create anything below it.
  const fs::path blocker = root.Path() / "blocker";
  WriteText(blocker, "x");
  {
    ClassesHive classes(blocker / "classes.reg");
    TAssociations a(classes.hive, program().string(), places());
    EXPECT_NO_THROW(a.SetAssociation(3, true));
    EXPECT_FALSE(a.IsAssociated(3));
    EXPECT_FALSE(fs::exists(mimeapps()));
    EXPECT_FALSE(fs::exists(entry()));
  }
  {
    // The hive can be written, the desktop's homes cannot: the desktop side is left alone.
    ClassesHive classes(root.Path() / "classes.reg");
    TAssociations a(classes.hive, program().string(),
                    {(blocker / "applications").string(), (blocker / "mimeapps.list").string()});
    EXPECT_NO_THROW(a.SetAssociation(3, true));
    EXPECT_TRUE(a.IsAssociated(3));
    EXPECT_NO_THROW(a.SetAssociation(3, false));
    EXPECT_FALSE(a.IsAssociated(3));
    EXPECT_EQ(ReadText(blocker), "x");
  }
  {
    // A registered row whose hive became read-only stays registered.
    const fs::path hivePath = root.Path() / "ro" / "classes.reg";
    {
      ClassesHive classes(hivePath);
      TAssociations(classes.hive, program().string(), places()).SetAssociation(0, true);
    }
    TRegistryHive readOnly(hivePath.string(), TRegRoot::ClassesRoot, true);
    readOnly.Load();
    const std::string before = ReadText(hivePath);
    TAssociations a(readOnly, program().string(), places());
    EXPECT_NO_THROW(a.SetAssociation(0, false));
    EXPECT_TRUE(a.IsAssociated(0));
    EXPECT_EQ(ReadText(hivePath), before);
  }
}

TEST_F(AssociationsTest, AllRowsRegisterInIndexOrder) {
  ClassesHive classes(root.Path() / "classes.reg");
  TAssociations a(classes.hive, program().string(), places());
  for (int row = 0; row < kAssociationCount; ++row) a.SetAssociation(row, true);
  // Keys appear in the hive in the order they were made: extension, identifier, its two subkeys.
  const std::string text = classes.hive.Serialize();
  size_t last = 0;
  for (const TAssociationRow& row : kAssociations) {
    const size_t at = text.find(std::string("[HKEY_CLASSES_ROOT\\") + row.Extension + "]");
    ASSERT_NE(at, std::string::npos) << row.Extension;
    EXPECT_GT(at, last) << row.Extension;
    last = at;
  }
  for (const TAssociationRow& row : kAssociations) EXPECT_EQ(XdgDefault(row.MimeType), "velmora.desktop") << row.Extension;
  for (int row = 0; row < kAssociationCount; ++row) a.SetAssociation(row, false);
  for (int row = 0; row < kAssociationCount; ++row) EXPECT_FALSE(a.IsAssociated(row)) << row;
  EXPECT_EQ(ReadText(mimeapps()), "[Default Applications]\n");
}

TEST(MimeAppsEdits, OnlyOurIdChanges) {
  struct Case {
    const char* name;
    const char* before;
    const char* withUs;
  } cases[] = {
      {"new file", "", "[Default Applications]\nimage/png=velmora.desktop;\n"},
      {"no such group", "[Added Associations]\nimage/png=a.desktop;", "[Added Associations]\nimage/png=a.desktop;\n\n"
                                                                     "[Default Applications]\nimage/png=velmora.desktop;\n"},
      {"other types", "[Default Applications]\r\nimage/gif=a.desktop\r\n",
       "[Default Applications]\r\nimage/png=velmora.desktop;\nimage/gif=a.desktop\r\n"},
      {"someone else first", "[Default Applications]\nimage/png = a.desktop;b.desktop\n",
       "[Default Applications]\nimage/png = velmora.desktop;a.desktop;b.desktop\n"},
      {"key in capitals", "[Default Applications]\nIMAGE/PNG=a.desktop\n",
       "[Default Applications]\nIMAGE/PNG=velmora.desktop;a.desktop\n"},
      {"same key in another group", "[Added Associations]\nimage/png=a.desktop\n[Default Applications]\n",
       "[Added Associations]\nimage/png=a.desktop\n[Default Applications]\nimage/png=velmora.desktop;\n"},
  };
  for (const Case& c : cases) {
    const std::string with = MimeAppsWithDefault(c.before, "image/png");
    EXPECT_EQ(with, c.withUs) << c.name;
    EXPECT_EQ(MimeAppsWithDefault(with, "image/png"), with) << c.name << ": a second time changes nothing";
    const std::string without = MimeAppsWithoutDefault(with, "image/png");
    // Removal gives the original back, except that a group we had to add stays.
    const std::string original = c.before;
    if (original.find("[Default Applications]") != std::string::npos) EXPECT_EQ(without, original) << c.name;
    EXPECT_EQ(MimeAppsWithDefault(without, "image/png"), with) << c.name;
  }
  // We were later in the list: taken out, nothing else moves.
  EXPECT_EQ(MimeAppsWithoutDefault("[Default Applications]\nimage/png=a.desktop;velmora.desktop\n", "image/png"),
            "[Default Applications]\nimage/png=a.desktop\n");
  EXPECT_EQ(MimeAppsWithoutDefault("[Default Applications]\nimage/png=a.desktop;velmora.desktop;b;\n", "image/png"),
            "[Default Applications]\nimage/png=a.desktop;b;\n");
  // A program whose id merely contains ours is not ours.
  const std::string lookalike = "[Default Applications]\nimage/png=myvelmora.desktop;\n";
  EXPECT_EQ(MimeAppsWithoutDefault(lookalike, "image/png"), lookalike);
}

TEST(DesktopEntry, ExecNamesTheProgramByPathWhenPathDoesNotFindIt) {
  EXPECT_EQ(DesktopExecProgram("/nowhere/velmora"), "/nowhere/velmora");
  const std::string text = DesktopEntryText("/opt/my tools/velmora", {"image/png"});
  EXPECT_NE(text.find("\nExec=\"/opt/my tools/velmora\" %f\n"), std::string::npos) << text;
  test::TempDir dir;
  const fs::path file = dir.Path() / "applications" / "velmora.desktop";
  ASSERT_TRUE(WriteDesktopEntry({(dir.Path() / "applications").string(), ""}, text));
  const TRun validate = RunCommand("desktop-file-validate '" + file.string() + "'");
  EXPECT_EQ(validate.status, 0) << validate.output;
}

TEST(TypeIcons, EveryRowsIconIsBuiltBesideThePrograms) {
  for (const TAssociationRow& row : kAssociations) {
    const std::string text = AssociationIconText(VELMORA_BINARY_DIR "/bin", row);
    ASSERT_EQ(text.substr(text.size() - 3), ", 0");
    const std::string file = text.substr(0, text.size() - 3);
    ASSERT_TRUE(fs::exists(file)) << file;
    TPictureIO io;
    io.LoadFromFile(file);
    EXPECT_FALSE(io.Aborting) << file << ": " << io.AbortReason;
    EXPECT_EQ(io.Bitmap().Width(), 32) << file;
    EXPECT_EQ(io.Bitmap().Height(), 32) << file;
  }
}

}  // namespace
}  // namespace velmora
