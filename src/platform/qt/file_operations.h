// File operations of the browser's list as the desktop's file managers do them: the
// freedesktop trash, the file clipboard they share (text/uri-list plus
// x-special/gnome-copied-files) and copies that never leave a half-written file behind.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "ui/lang/text_ids.h"

class QMimeData;

namespace velmora {

// Files on the clipboard: copied, or cut (the pasting side moves them).
struct TClipboardFiles {
  QStringList paths;  // absolute local paths
  bool cut = false;
};

// text/uri-list, x-special/gnome-copied-files ("copy" or "cut", then one URI a line) and
// the paths as plain text.
QMimeData* FileClipboardData(const QStringList& paths, bool cut);
// The local files of clipboard or drop data; the gnome list decides copy or cut, a plain
// uri-list is a copy. Nothing when the data holds no local file.
std::optional<TClipboardFiles> ClipboardFiles(const QMimeData* data);

// What happens when a copied or moved file meets a file of its name in the target folder.
enum class TNameConflict { Replace, Skip, KeepBoth };

// "name (2).ext", "name (3).ext", ...: the first name not yet taken in `folder`.
QString FreeNameIn(const QString& folder, const QString& fileName);

// A failed operation names the file and says why; empty when it worked. A reason of our
// own names its entry of the string tables (`detail` fills its %1) and is kept in English
// in `reason`; the system's own words have no entry.
struct TFileError {
  QString file;
  QString reason;
  TText reasonText = kRunTimeText;
  QString detail;
  bool ok() const { return reason.isEmpty(); }
  // The reason in an interface language ("ENU", "RUS", "BUL"); `reason` for another code.
  QString Reason(const std::string& language) const;
  QString Text(const std::string& language = {}) const { return file + ": " + Reason(language); }
};

// Called with the bytes copied so far; false cancels.
using TCopyProgress = std::function<bool(qint64 done)>;

// Copies `source` to `target` through a temporary file beside the target, renamed over it
// once complete; on any failure the temporary file is removed and the target untouched.
// The copy keeps the source's permissions and modification time.
TFileError CopyFileSafely(const QString& source, const QString& target, const TCopyProgress& progress = {});
// Renames when source and target share a file system, else copies safely and removes the
// source once the copy is complete.
TFileError MoveFileSafely(const QString& source, const QString& target, const TCopyProgress& progress = {});

// Moves the file into the user's freedesktop trash (the file under Trash/files and its
// .trashinfo with the original path and the deletion date under Trash/info).
TFileError MoveToTrash(const QString& path);
TFileError DeletePermanently(const QString& path);

// A name a user typed for a file in a folder: not empty, no slash, not "." or "..".
bool IsValidFileName(const QString& name);

}  // namespace velmora
