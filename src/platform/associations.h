// File-type associations: the program registers itself as the opener of its 33 picture
// extensions in the classes hive (the extension names a program identifier, which holds
// the description, the icon and the open command) and, because the desktop reads none of
// that, in the freedesktop places too (desktop_entry.h).
#pragma once

#include <string>

#include "platform/desktop_entry.h"
#include "platform/registry.h"

namespace velmora {

struct TAssociationRow {
  const char* Extension;   // with its dot
  const char* ProgId;      // "velmora." + the extension without its dot
  const char* Description;
  const char* IconFile;    // the extension without its dot + ".ico", in the Icons folder
  const char* MimeType;    // the shared MIME database's name for the extension
};

inline constexpr int kAssociationCount = 33;

// Rows 0 to 32, in the order of the preferences dialog's check list.
inline constexpr TAssociationRow kAssociations[kAssociationCount] = {
    {".bmp", "velmora.bmp", "Windows Bitmap", "bmp.ico", "image/bmp"},
    {".dib", "velmora.dib", "DIB Bitmap", "dib.ico", "image/bmp"},
    {".rle", "velmora.rle", "RLE Bitmap", "rle.ico", "image/rle"},
    {".jpg", "velmora.jpg", "JPEG Bitmap", "jpg.ico", "image/jpeg"},
    {".jpeg", "velmora.jpeg", "JPEG Bitmap", "jpeg.ico", "image/jpeg"},
    {".jpe", "velmora.jpe", "JPEG Bitmap", "jpe.ico", "image/jpeg"},
    {".j2k", "velmora.j2k", "JPEG2000", "j2k.ico", "image/x-jp2-codestream"},
    {".jpc", "velmora.jpc", "JPEG2000", "jpc.ico", "image/x-jp2-codestream"},
    {".j2c", "velmora.j2c", "JPEG2000", "j2c.ico", "image/x-jp2-codestream"},
    {".jp2", "velmora.jp2", "JPEG2000", "jp2.ico", "image/jp2"},
    {".gif", "velmora.gif", "CompuServe GIF", "gif.ico", "image/gif"},
    {".tga", "velmora.tga", "TARGA Bitmap", "tga.ico", "image/x-tga"},
    {".targa", "velmora.targa", "TARGA Bitmap", "targa.ico", "image/x-tga"},
    {".vda", "velmora.vda", "TARGA Bitmap", "vda.ico", "image/x-tga"},
    {".icb", "velmora.icb", "TARGA Bitmap", "icb.ico", "image/x-tga"},
    {".vst", "velmora.vst", "TARGA Bitmap", "vst.ico", "image/x-tga"},
    {".pix", "velmora.pix", "TARGA Bitmap", "pix.ico", "image/x-tga"},
    {".pcx", "velmora.pcx", "PaintBrush", "pcx.ico", "image/vnd.zbrush.pcx"},
    {".wmf", "velmora.wmf", "Windows Metafile", "wmf.ico", "image/wmf"},
    {".emf", "velmora.emf", "Enhanced Windows Metafile", "emf.ico", "image/emf"},
    {".ico", "velmora.ico", "Icon", "ico.ico", "image/vnd.microsoft.icon"},
    {".cur", "velmora.cur", "Cursor", "cur.ico", "image/x-win-bitmap"},
    {".png", "velmora.png", "Portable Network Graphics", "png.ico", "image/png"},
    {".tif", "velmora.tif", "TIFF Bitmap", "tif.ico", "image/tiff"},
    {".tiff", "velmora.tiff", "TIFF Bitmap", "tiff.ico", "image/tiff"},
    {".fax", "velmora.fax", "TIFF Bitmap", "fax.ico", "image/tiff"},
    {".g3n", "velmora.g3n", "TIFF Bitmap", "g3n.ico", "image/tiff"},
    {".g3f", "velmora.g3f", "TIFF Bitmap", "g3f.ico", "image/tiff"},
    {".pxm", "velmora.pxm", "Portable PixMap", "pxm.ico", "image/x-portable-pixmap"},
    {".ppm", "velmora.ppm", "Portable PixMap", "ppm.ico", "image/x-portable-pixmap"},
    {".pgm", "velmora.pgm", "Portable GrayMap", "pgm.ico", "image/x-portable-graymap"},
    {".pbm", "velmora.pbm", "Portable BitMap", "pbm.ico", "image/x-portable-bitmap"},
    {".wbmp", "velmora.wbmp", "Wireless Bitmap", "wbmp.ico", "image/vnd.wap.wbmp"},
};

// The default value of "<ProgId>\DefaultIcon": "<folder>/Icons/<icon>, 0".
std::string AssociationIconText(const std::string& programFolder, const TAssociationRow& row);
// The default value of "<ProgId>\Shell\Open\command": the program in double quotes, a
// space and "%1" in double quotes.
std::string AssociationCommandText(const std::string& programFile);

class TAssociations {
 public:
  // `classes` is the classes hive (loaded by the caller); `programFile` the program's full
  // file name, whose folder holds the Icons folder.
  TAssociations(TRegistryHive& classes, std::string programFile, TDesktopPlaces places);

  // Registers (on) or removes (off) row `index`; an index outside 0..32 does nothing.
  // Never reports an error: a step that fails ends the operation there, the steps before
  // it stay done, and the hive in memory is read back from its file so that IsAssociated
  // tells what is stored.
  void SetAssociation(int index, bool on);
  // The row's program identifier key exists in the classes hive.
  bool IsAssociated(int index) const;

 private:
  bool Register(const TAssociationRow& row);
  bool Remove(const TAssociationRow& row);
  // Another associated row shares the MIME type of row `index`.
  bool MimeTypeStillOurs(int index) const;

  TRegistryHive& classes_;
  std::string programFile_;
  std::string programFolder_;
  TDesktopPlaces places_;
};

}  // namespace velmora
