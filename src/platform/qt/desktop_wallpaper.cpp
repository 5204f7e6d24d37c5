/*
 * Sets the desktop background on GNOME-like desktops by running the gsettings command. Every query
 * and change goes through RunGsettings, which waits for the command and turns a failure into a
 * readable message. The schema's key list is asked for first, because it shows both that the
 * schema exists and which picture keys it has.
 */
#include "platform/qt/desktop_wallpaper.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

namespace velmora {
namespace {

constexpr char kSchema[] = "org.gnome.desktop.background";
constexpr int kWaitMs = 10000;  // gsettings answers at once; a stuck one must not hang the viewer

// Runs gsettings with `arguments`; false with *problem unless it ends with status 0.
bool RunGsettings(const QStringList& arguments, QString* output, QString* problem) {
  QProcess process;
  process.start("gsettings", arguments);
  // Starting and finishing each get the full wait, so one call can block for up to 20 seconds.
  const bool finished = process.waitForStarted(kWaitMs) && process.waitForFinished(kWaitMs);
  if (!finished) process.kill();
  // Filled on failure too; callers should go by the return value.
  if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return true;
  if (problem) {
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    *problem = QString("\"gsettings %1\" %2").arg(arguments.join(' '),
                                                  !finished ? QString("did not run to its end")
                                                            : said.isEmpty() ? QString("failed (status %1)").arg(process.exitCode())
                                                                             : "failed: " + said);
  }
  return false;
}

bool SchemaKeys(QStringList* keys) {
  QString out;
  if (!RunGsettings({"list-keys", kSchema}, &out, nullptr)) return false;
  *keys = out.split('\n', Qt::SkipEmptyParts);
  return true;
}

}  // namespace

bool GnomeCompatibleDesktop() {
  const QString desktops = QProcessEnvironment::systemEnvironment().value("XDG_CURRENT_DESKTOP").toLower();
  bool known = false;
  // The variable can hold several names: "ubuntu:GNOME" is lowered and split, and its second part
  // matches.
  for (const QString& d : desktops.split(':', Qt::SkipEmptyParts))
    if (d == "gnome" || d == "unity" || d == "budgie" || d == "pantheon" || d == "gnome-classic" || d == "gnome-flashback")
      known = true;
  QStringList keys;
  // The name test comes first, so no process is started on other desktops.
  return known && SchemaKeys(&keys) && keys.contains("picture-uri");
}

// A null `pictureOption` leaves the current scaling mode alone. The first failing step ends the
// call, and settings already made stay in place.
bool TellGnomeDesktop(const QString& path, const char* pictureOption, QString* problem) {
  QStringList keys;
  if (!SchemaKeys(&keys)) {
    if (problem) *problem = QString("gsettings does not know %1").arg(kSchema);
    return false;
  }
  const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  if (pictureOption && !RunGsettings({"set", kSchema, "picture-options", pictureOption}, nullptr, problem)) return false;
  if (!RunGsettings({"set", kSchema, "picture-uri", uri}, nullptr, problem)) return false;
  // Set only where the schema lists it, since setting an unknown key fails and would make the
  // whole call fail.
  if (keys.contains("picture-uri-dark") && !RunGsettings({"set", kSchema, "picture-uri-dark", uri}, nullptr, problem))
    return false;
  return true;
}

}  // namespace velmora
