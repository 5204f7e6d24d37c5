/*
 * Finds installed applications by reading desktop entries and MIME association files, and starts
 * them on files. DesktopFiles maps each id to one file, ReadDesktopApp turns such a file into a
 * TDesktopApp or rejects it, and the two listing functions combine them. For launching, the Exec
 * line is split and expanded into an argument list, then handed to QProcess. Parsing is left to
 * the std::string functions of shell_formats.h; the small helpers here convert to and from Qt
 * strings.
 */
#include "platform/qt/desktop_apps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <string>

#include "platform/shell_formats.h"

namespace velmora {
namespace {

// A variable that is set but empty counts as unset.
QString EnvOr(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// key -> value of one group of a desktop-entry style file (unlocalised keys only).
std::map<QString, QString> ReadGroup(const QString& file, const QString& group) {
  std::map<QString, QString> keys;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return keys;
  // Desktop files are small; a bound keeps a hostile one from filling memory.
  const QByteArray text = f.read(qint64(kMaxDesktopFileBytes));
  for (const auto& [key, value] : ParseDesktopGroup(std::string_view(text.constData(), size_t(text.size())),
                                                    group.toStdString()))
    keys.emplace(QString::fromStdString(key), QString::fromStdString(value));
  return keys;
}

QString Unescape(const QString& value) {
  return QString::fromStdString(UnescapeDesktopString(value.toStdString()));
}

QStringList SplitList(const QString& value) {
  QStringList items;
  for (const std::string& item : SplitDesktopList(value.toStdString())) items << QString::fromStdString(item);
  return items;
}

std::vector<std::string> Utf8(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace

QStringList ApplicationFolders() {
  QStringList folders;
  folders << EnvOr("XDG_DATA_HOME", QDir::homePath() + "/.local/share") + "/applications";
  for (const QString& dir : EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(':', Qt::SkipEmptyParts))
    folders << dir + "/applications";
  return folders;
}

std::optional<TDesktopApp> ReadDesktopApp(const QString& file, const QString& id) {
  const auto keys = ReadGroup(file, "Desktop Entry");
  auto value = [&keys](const char* key) {
    const auto it = keys.find(key);
    return it == keys.end() ? QString() : it->second;
  };
  // Values are compared exactly, so only a lower-case "true" hides an entry.
  if (value("Type") != "Application" || value("Hidden") == "true" || value("NoDisplay") == "true") return std::nullopt;
  TDesktopApp app;
  app.id = id;
  app.file = file;
  app.name = Unescape(value("Name"));
  app.exec = Unescape(value("Exec"));
  app.icon = Unescape(value("Icon"));
  app.mimeTypes = SplitList(value("MimeType"));
  if (app.exec.isEmpty()) return std::nullopt;
  // Lists need something to show, so a nameless entry goes by its id.
  if (app.name.isEmpty()) app.name = id;
  return app;
}

namespace {

// id -> file of every desktop entry, the earlier folder winning.
std::map<QString, QString> DesktopFiles(const QStringList& folders) {
  // Entries are not read yet, so a hidden entry in an earlier folder still shadows a visible one
  // of the same id in a later folder.
  std::map<QString, QString> files;
  for (const QString& folder : folders) {
    QDirIterator it(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      // The id is the path below the folder with '/' turned into '-'.
      QString id = QDir(folder).relativeFilePath(file);
      // For example "kde/paint.desktop" below the folder becomes "kde-paint.desktop".
      id.replace('/', '-');
      // emplace leaves an existing id alone, which lets the earlier folder win.
      files.emplace(id, file);
    }
  }
  return files;
}

}  // namespace

std::vector<TDesktopApp> AllApplications(const QStringList& folders) {
  std::vector<TDesktopApp> apps;
  for (const auto& [id, file] : DesktopFiles(folders))
    if (auto app = ReadDesktopApp(file, id)) apps.push_back(*app);
  // The input comes in id order from the map, and the stable sort keeps that order among equal
  // names.
  std::stable_sort(apps.begin(), apps.end(), [](const TDesktopApp& a, const TDesktopApp& b) {
    return QString::localeAwareCompare(a.name, b.name) < 0;
  });
  return apps;
}

// Collects ids in order of preference first and reads the entries only at the end. `ids` holds
// what was accepted so far, without duplicates; `removed` holds what later sources may no longer
// add.
std::vector<TDesktopApp> ApplicationsFor(const QString& mimeType, const QStringList& folders, const QString& firstId) {
  const std::map<QString, QString> files = DesktopFiles(folders);
  QStringList ids, removed;
  auto addAll = [&ids, &removed](const QStringList& more) {
    for (const QString& id : more)
      if (!ids.contains(id) && !removed.contains(id)) ids << id;
  };
  QStringList lists;
  lists << EnvOr("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/mimeapps.list";
  for (const QString& dir : EnvOr("XDG_CONFIG_DIRS", "/etc/xdg").split(':', Qt::SkipEmptyParts))
    lists << dir + "/mimeapps.list";
  for (const QString& folder : folders) lists << folder + "/mimeapps.list";
  // A file earlier in the order overrides the later ones, removals included.
  for (const QString& list : lists) {
    const auto removals = ReadGroup(list, "Removed Associations");
    for (const char* group : {"Default Applications", "Added Associations"}) {
      const auto keys = ReadGroup(list, group);
      if (const auto it = keys.find(mimeType); it != keys.end()) addAll(SplitList(it->second));
    }
    // Done after this file's own additions: a removal blocks the id in later sources but does not
    // take back one already accepted. If the first list removes an id that the second names as
    // default, it stays out.
    if (const auto it = removals.find(mimeType); it != removals.end()) removed << SplitList(it->second);
  }
  for (const QString& folder : folders) {
    const auto cache = ReadGroup(folder + "/mimeinfo.cache", "MIME Cache");
    if (const auto it = cache.find(mimeType); it != cache.end()) addAll(SplitList(it->second));
  }
  // Entries that name the type themselves, for folders without a cache.
  for (const auto& [id, file] : files)
    if (!ids.contains(id) && !removed.contains(id))
      if (auto app = ReadDesktopApp(file, id); app && app->mimeTypes.contains(mimeType)) ids << id;

  std::vector<TDesktopApp> apps;
  // Needs only an installed, usable entry: neither the MIME type nor a removal is checked for it.
  if (files.count(firstId))
    if (auto app = ReadDesktopApp(files.at(firstId), firstId)) apps.push_back(*app);
  for (const QString& id : ids) {
    // Association files can name programs that are not installed; those ids have no file and are
    // skipped.
    if (id == firstId || !files.count(id)) continue;
    if (auto app = ReadDesktopApp(files.at(id), id)) apps.push_back(*app);
  }
  return apps;
}

std::optional<QStringList> ExpandExec(const TDesktopApp& app, const QStringList& files) {
  const TExecEntry entry{app.exec.toStdString(), app.name.toStdString(), app.icon.toStdString(),
                         app.file.toStdString()};
  // The argument types select the TExecEntry overload, not this function again.
  const auto args = ExpandExec(entry, Utf8(files));
  if (!args) return std::nullopt;
  QStringList out;
  for (const std::string& a : *args) out << QString::fromStdString(a);
  return out;
}

bool LaunchApplication(const TDesktopApp& app, const QStringList& files) {
  // A single-file code starts the program once per file.
  const auto tokens = SplitExec(app.exec.toStdString());
  if (!tokens) return false;
  const bool many = ExecTakesManyFiles(*tokens);
  std::vector<QStringList> runs;
  // With no files the program still starts once, with an empty list. Three files and a single-file
  // code give three runs.
  if (many || files.size() <= 1) runs.push_back(files);
  else
    for (const QString& f : files) runs.push_back({f});
  // Stops at the first failure; programs started by earlier runs keep running.
  for (const QStringList& run : runs) {
    const auto args = ExpandExec(app, run);
    if (!args) return false;
    QString program = args->front();
    // A bare name is looked up on PATH and comes back empty when not found; a name with a slash is
    // used as it stands.
    if (!program.contains('/')) program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QProcess::startDetached(program, args->mid(1))) return false;
  }
  return true;
}

}  // namespace velmora
