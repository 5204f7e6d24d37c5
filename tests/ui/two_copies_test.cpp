// Two real copies of the viewer: a normal one, and one started with --new-instance beside
// it on the same settings. The separate copy saves neither settings nor favourites when
// it ends, and the first copy's socket still takes hand-overs afterwards.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/single_instance.h"
#include "viewer_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::optional<std::vector<uint8_t>> BytesIfThere(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return test::ReadFileBytes(file);
}

// The process has its handler for SIGTERM in place (bit 15 of SigCgt): a signal sent now
// waits for its event loop instead of killing it.
bool CatchesTerm(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// Asks the copy to stop as the session would, and waits until it has.
void Stop(QProcess& copy) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesTerm(copy.processId()); }, 30000));
  copy.terminate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return copy.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
}

TEST(TwoCopies, ASeparateCopyBesideARunningOneSavesNothingAndTheFirstKeepsServing) {
  test::EnsureQtApp();
  test::TempDir config, runtime, home, pics, other;
  test::WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  test::WriteColourPicture(other.File("far.bmp"), 9, 9, MakeBgr(0, 0, 255));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  auto set = [&](const char* name, const fs::path& value) { env.insert(name, QString::fromStdString(value.string())); };
  set("XDG_RUNTIME_DIR", runtime.Path());
  set("VELMORA_CONFIG_HOME", config.Path());
  set("XDG_CONFIG_HOME", config.Path());
  set("HOME", home.Path());
  set("XDG_CACHE_HOME", home.Path() / "cache");
  set("XDG_DATA_HOME", home.Path() / "data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const QString socket = QString::fromStdString(runtime.File("velmora.socket"));
  const fs::path settings = config.Path() / "user.reg", favourites = config.Path() / "velmora.pth";

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(VELMORA_VIEWER_BINARY, {QString::fromStdString(pics.Path().string())});
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return TSingleInstance::HandOverToRunning("", socket); }, 30000))
      << "the first copy never answered on its socket";
  const auto settingsBefore = BytesIfThere(settings), favouritesBefore = BytesIfThere(favourites);

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(VELMORA_VIEWER_BINARY, {"--new-instance", QString::fromStdString(other.File("far.bmp"))});
  ASSERT_TRUE(second.waitForStarted(10000));
  Stop(second);
  EXPECT_EQ(BytesIfThere(settings), settingsBefore) << "the separate copy saved its settings";
  EXPECT_EQ(BytesIfThere(favourites), favouritesBefore) << "the separate copy saved its favourites";

  // the first copy still takes a hand-over, shows the file's folder and saves at its end
  EXPECT_TRUE(TSingleInstance::HandOverToRunning(QString::fromStdString(other.File("far.bmp")), socket));
  Stop(first);
  ASSERT_TRUE(fs::exists(settings));
  const std::vector<uint8_t> saved = test::ReadFileBytes(settings);
  const std::string text(saved.begin(), saved.end());
  EXPECT_NE(text.find(other.Path().string()), std::string::npos) << "the handed-over folder is the last one\n" << text;
}

}  // namespace
}  // namespace velmora
