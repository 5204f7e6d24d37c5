/*
 * Finds an icon for a file name, first in the icon theme by MIME type and then by drawing one.
 * FileIconFor tries the type's own theme icon, then its generic one, and falls back to
 * DrawnFileIcon, which paints a page with a coloured band and keeps the result per extension.
 * ChooseIconTheme affects only the theme lookups, so it has to run before them to be of use.
 */
#include "ui/file_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace velmora {

namespace {

// A colour per format family, so neighbouring types differ.
QColor FamilyColour(const QString& extension) {
  // Keys are lower case and the lookup is exact, so callers pass a lowered extension; an extension
  // not listed gets the grey below.
  static const QHash<QString, QColor> kColours = {
      {"jpg", QColor(0xC0, 0x50, 0x20)},  {"jpeg", QColor(0xC0, 0x50, 0x20)}, {"jpe", QColor(0xC0, 0x50, 0x20)},
      {"png", QColor(0x20, 0x80, 0xC0)},  {"gif", QColor(0x80, 0x40, 0xB0)},  {"bmp", QColor(0x30, 0x90, 0x40)},
      {"dib", QColor(0x30, 0x90, 0x40)},  {"rle", QColor(0x30, 0x90, 0x40)},  {"tif", QColor(0x90, 0x70, 0x10)},
      {"tiff", QColor(0x90, 0x70, 0x10)}, {"fax", QColor(0x90, 0x70, 0x10)},  {"pcx", QColor(0x50, 0x50, 0x90)},
      {"tga", QColor(0xA0, 0x30, 0x60)},  {"ico", QColor(0x20, 0x90, 0x90)},  {"cur", QColor(0x20, 0x90, 0x90)},
      {"jp2", QColor(0xB0, 0x80, 0x30)},  {"j2k", QColor(0xB0, 0x80, 0x30)},  {"wmf", QColor(0x60, 0x60, 0x60)},
      {"emf", QColor(0x60, 0x60, 0x60)},
  };
  return kColours.value(extension, QColor(0x70, 0x78, 0x80));
}

}  // namespace

void ChooseIconTheme() {
  const QString present = QIcon::themeName();
  // "hicolor" is the common fallback theme, so it counts here as no theme chosen.
  if (!present.isEmpty() && present != "hicolor") return;
  // Without a platform theme Qt searches only its resources: the data folders' icons too.
  const QStringList folders =
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory);
  QStringList searched = QIcon::themeSearchPaths();
  for (const QString& folder : folders)
    if (!searched.contains(folder)) searched << folder;
  // The widened search paths stay even if no folder holds Adwaita; the theme name is then left as
  // it was.
  QIcon::setThemeSearchPaths(searched);
  for (const QString& folder : folders) {
    if (QFileInfo(QDir(folder).filePath("Adwaita/index.theme")).isFile()) {
      QIcon::setThemeName("Adwaita");
      return;
    }
  }
}

QIcon DrawnFileIcon(const QString& extension) {
  // Shared by all calls and without a lock: call this from the GUI thread, which QPixmap needs as
  // well.
  static QHash<QString, QIcon> drawn;
  const QString key = extension.toLower();
  if (const auto at = drawn.constFind(key); at != drawn.constEnd()) return *at;
  QIcon icon;
  for (const int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16 x 16 grid: at side 32 a unit is 2 pixels, so the page's right
    // edge at 13.5 lands on 27.
    const qreal unit = side / 16.0;
    // a page with a folded corner, a coloured band with the extension
    QPolygonF page({QPointF(2.5 * unit, 0.5 * unit), QPointF(10 * unit, 0.5 * unit), QPointF(13.5 * unit, 4 * unit),
                    QPointF(13.5 * unit, 15.5 * unit), QPointF(2.5 * unit, 15.5 * unit)});
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    painter.setBrush(Qt::white);
    painter.drawPolygon(page);
    const QRectF band(1 * unit, 8 * unit, 14 * unit, 6 * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FamilyColour(key));
    painter.drawRect(band);
    // The letters are 5 units high, 10 pixels at side 32; at side 16 they would be 5, so the small
    // icon has the colour alone.
    if (side >= 32) {
      QFont font = painter.font();
      font.setPixelSize(int(5 * unit));
      font.setBold(true);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(band, Qt::AlignCenter, key.left(4).toUpper());
    }
    // The painter lets go of the pixmap before the icon takes it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  drawn.insert(key, icon);
  return icon;
}

QIcon FileIconFor(const QString& fileName) {
  static QMimeDatabase types;
  // Matching by extension alone never opens the file, so the name need not exist on disk.
  const QMimeType type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (!icon.isNull()) return icon;
  // suffix() is the part after the last dot; without one the drawn icon has a grey band and no
  // letters.
  return DrawnFileIcon(QFileInfo(fileName).suffix());
}

}  // namespace velmora
