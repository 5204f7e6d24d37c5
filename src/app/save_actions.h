// The parts of saving that are decided without a window: the save dialog's filter and
// what the chosen name and filter entry mean for the writer.
#pragma once

#include <QString>

namespace velmora {

class TIEBitmap;
class TIOParamsVals;

// "JPEG Bitmap (JPG)|*.jpg|...|Portable Bitmap (PBM)|*.pbm": the eleven entries.
QString SaveDialogFilterText();
inline constexpr int kSaveFilterEntryCount = 11;
inline constexpr int kDefaultSaveFilterEntry = 2;  // "PaintBrush (PCX)", from 0
// The extension (no dot) of an entry; empty outside 0..10.
QString SaveFilterExtension(int entry);

// The name to write: as typed when its extension is one the format table knows, else
// with the entry's extension added ("photo" with the PNG entry -> "photo.png").
QString CompleteSaveName(const QString& typed, int entry);

// True when the name's extension selects a writer.
bool HasWriterFor(const QString& fileName);

// The bits per sample and samples per pixel that keep the picture's kind (1-bit,
// gray, colour): where the save options start.
void MatchPictureKind(TIEBitmap& picture, TIOParamsVals& params);

// What the name and entry fix for the writer: a .pbm is 1-bit, a .pgm gray and a .ppm
// colour; the OS/2 entry writes the OS/2 bitmap header, the Windows entry the Windows one.
void FitToNameAndEntry(const QString& fileName, int entry, TIOParamsVals& params);

}  // namespace velmora
