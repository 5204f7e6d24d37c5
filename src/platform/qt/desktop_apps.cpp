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

namespace velmora {
namespace {

QString EnvOr(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// key -> value of one group of a desktop-entry style file (unlocalised keys only).
std::map<QString, QString> ReadGroup(const QString& file, const QString& group) {
  std::map<QString, QString> keys;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  bool inGroup = false;
  // Desktop files are small; a bound keeps a hostile one from filling memory.
  constexpr qint64 kMaxLine = 64 * 1024;
  int lines = 0;
  while (!f.atEnd() && ++lines < 100000) {
    const QString line = QString::fromUtf8(f.readLine(kMaxLine)).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      inGroup = line == '[' + group + ']';
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    if (key.contains('[')) continue;
    keys.emplace(key, line.mid(eq + 1).trimmed());
  }
  return keys;
}

// The string type's escapes: \s \n \t \r \\.
QString Unescape(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const QChar c = value[++i];
    if (c == 's') out += ' ';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'r') out += '\r';
    else if (c == '\\') out += '\\';
    else out += QString('\\') + c;
  }
  return out;
}

QStringList SplitList(const QString& value) { return value.split(';', Qt::SkipEmptyParts); }

struct TExecToken {
  QString text;
  bool quoted = false;
};

// Exec's arguments: separated by spaces; a double-quoted argument keeps its spaces, and in
// it a backslash escapes ", `, $ and \.
std::optional<std::vector<TExecToken>> SplitExec(const QString& exec) {
  std::vector<TExecToken> tokens;
  TExecToken current;
  bool inToken = false, inQuotes = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\' && i + 1 < exec.size() && QString("\"`$\\").contains(exec[i + 1])) {
        current.text += exec[++i];
      } else {
        current.text += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inToken) tokens.push_back(current);
      current = {};
      inToken = false;
    } else if (c == '"') {
      inQuotes = true;
      inToken = true;
      current.quoted = true;
    } else {
      current.text += c;
      inToken = true;
    }
  }
  if (inQuotes) return std::nullopt;
  if (inToken) tokens.push_back(current);
  if (tokens.empty()) return std::nullopt;
  return tokens;
}

bool NamesManyFiles(const QString& token) { return token == "%F" || token == "%U"; }
bool NamesOneFile(const QString& token) { return token.contains("%f") || token.contains("%u"); }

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
  if (value("Type") != "Application" || value("Hidden") == "true" || value("NoDisplay") == "true") return std::nullopt;
  TDesktopApp app;
  app.id = id;
  app.file = file;
  app.name = Unescape(value("Name"));
  app.exec = Unescape(value("Exec"));
  app.icon = Unescape(value("Icon"));
  app.mimeTypes = SplitList(value("MimeType"));
  if (app.exec.isEmpty()) return std::nullopt;
  if (app.name.isEmpty()) app.name = id;
  return app;
}

namespace {

// id -> file of every desktop entry, the earlier folder winning.
std::map<QString, QString> DesktopFiles(const QStringList& folders) {
  std::map<QString, QString> files;
  for (const QString& folder : folders) {
    QDirIterator it(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      // The id is the path below the folder with '/' turned into '-'.
      QString id = QDir(folder).relativeFilePath(file);
      id.replace('/', '-');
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
  std::stable_sort(apps.begin(), apps.end(), [](const TDesktopApp& a, const TDesktopApp& b) {
    return QString::localeAwareCompare(a.name, b.name) < 0;
  });
  return apps;
}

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
  if (files.count(firstId))
    if (auto app = ReadDesktopApp(files.at(firstId), firstId)) apps.push_back(*app);
  for (const QString& id : ids) {
    if (id == firstId || !files.count(id)) continue;
    if (auto app = ReadDesktopApp(files.at(id), id)) apps.push_back(*app);
  }
  return apps;
}

std::optional<QStringList> ExpandExec(const TDesktopApp& app, const QStringList& files) {
  const auto tokens = SplitExec(app.exec);
  if (!tokens) return std::nullopt;
  QStringList args;
  bool namedFiles = false;
  for (const TExecToken& token : *tokens) {
    if (!token.quoted && NamesManyFiles(token.text)) {
      args << files;
      namedFiles = true;
      continue;
    }
    if (!token.quoted && token.text == "%i") {
      if (!app.icon.isEmpty()) args << "--icon" << app.icon;
      continue;
    }
    QString out;
    bool hadCode = false;
    for (qsizetype i = 0; i < token.text.size(); ++i) {
      const QChar c = token.text[i];
      if (c != '%' || i + 1 == token.text.size()) {
        out += c;
        continue;
      }
      const QChar code = token.text[++i];
      hadCode = hadCode || code != '%';
      if (code == 'f' || code == 'u') {
        if (!files.isEmpty()) out += files.front();
        namedFiles = true;
      } else if (code == 'F' || code == 'U') {
        out += files.join(' ');
        namedFiles = true;
      } else if (code == 'c') {
        out += app.name;
      } else if (code == 'k') {
        out += app.file;
      } else if (code == '%') {
        out += '%';
      }
      // %d %D %n %N %v %m and unknown codes vanish.
    }
    // A word of codes that expanded to nothing is no argument at all.
    if (!(hadCode && out.isEmpty())) args << out;
  }
  if (!namedFiles) args << files;
  if (args.isEmpty() || args.front().isEmpty()) return std::nullopt;
  return args;
}

bool LaunchApplication(const TDesktopApp& app, const QStringList& files) {
  // A single-file code starts the program once per file.
  const auto tokens = SplitExec(app.exec);
  if (!tokens) return false;
  bool many = true;
  for (const TExecToken& t : *tokens) {
    if (NamesManyFiles(t.text)) {
      many = true;
      break;
    }
    if (NamesOneFile(t.text)) many = false;
  }
  std::vector<QStringList> runs;
  if (many || files.size() <= 1) runs.push_back(files);
  else
    for (const QString& f : files) runs.push_back({f});
  for (const QStringList& run : runs) {
    const auto args = ExpandExec(app, run);
    if (!args) return false;
    QString program = args->front();
    if (!program.contains('/')) program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QProcess::startDetached(program, args->mid(1))) return false;
  }
  return true;
}

}  // namespace velmora
