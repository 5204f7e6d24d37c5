// The file list's icon for a file: the desktop theme's icon for its type, else one we draw
// (a page with the extension on a colour of its format), so that a machine without an icon
// theme still tells a JPEG from a TIFF at a glance.
#pragma once

#include <QIcon>
#include <QString>

namespace velmora {

// Picks a standard theme (Adwaita, where installed) when the platform named none: without
// a desktop session Qt has no theme and every lookup comes back empty.
void ChooseIconTheme();

QIcon FileIconFor(const QString& fileName);
// Our own icon for an extension ("jpg"), whatever the theme has.
QIcon DrawnFileIcon(const QString& extension);

}  // namespace velmora
