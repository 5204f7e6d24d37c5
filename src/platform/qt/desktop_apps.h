// The applications the desktop registers (freedesktop desktop entries and the MIME
// applications database) and starting one of them on files.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

struct TDesktopApp {
  QString id;    // desktop file id, e.g. "org.example.Paint.desktop"
  QString file;  // the .desktop file
  QString name;  // Name (unlocalised)
  QString exec;  // Exec, with the entry's string escapes already undone
  QString icon;
  QStringList mimeTypes;
};

// $XDG_DATA_HOME/applications (else ~/.local/share), then each of $XDG_DATA_DIRS (else
// /usr/local/share:/usr/share) + "/applications": earlier folders win for one id.
QStringList ApplicationFolders();

// The [Desktop Entry] group of a desktop file; nothing unless it is an application with an
// Exec line that is neither Hidden nor NoDisplay.
std::optional<TDesktopApp> ReadDesktopApp(const QString& file, const QString& id);

// Every application of the folders, sorted by name.
std::vector<TDesktopApp> AllApplications(const QStringList& folders);

// The applications for a MIME type: the defaults and added associations of the
// mimeapps.list files ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then the applications
// folders), then those of each folder's mimeinfo.cache, then entries naming the type,
// without the removed associations. `firstId` (our own entry), when registered at all,
// comes first.
std::vector<TDesktopApp> ApplicationsFor(const QString& mimeType, const QStringList& folders,
                                         const QString& firstId);

// Exec split into arguments by the entry's quoting rules with the field codes expanded:
// %f/%u the first file, %F/%U all files, %i the icon, %c the name, %k the entry's file,
// %% a percent sign; deprecated codes vanish. Files are appended when Exec names none.
// Nothing when the quoting is broken.
std::optional<QStringList> ExpandExec(const TDesktopApp& app, const QStringList& files);

// Starts the application on the files, detached, as a program and its arguments (never
// through a shell). False when Exec is broken or the program cannot be started.
bool LaunchApplication(const TDesktopApp& app, const QStringList& files);

}  // namespace velmora
