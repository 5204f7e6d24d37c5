// Camera RAW adapter (CR2, CR3, NEF, ARW, DNG, ORF, RW2, RAF, PEF and the rest LibRaw
// knows) through LibRaw, loaded on first use.
#pragma once

#include "imageio/codec_api.h"

namespace velmora {

// Camera raw content, position kept: the signatures of Olympus (IIRO, IIRS, MMOR),
// Panasonic (IIU), Fujifilm ("FUJIFILMCCD-RAW") and Canon CR3 (ftyp "crx "); and among
// TIFF-shaped files (CR2, NEF, ARW, DNG, PEF ...) CR2's "CR" after the header, DNG's
// DNGVersion in IFD 0, or, when IFD 0 names a raw camera's maker and has a raw file's
// layout, LibRaw's identification. Plain TIFFs cost the reading of IFD 0 only.
bool IsCameraRaw(TIEStream& stream);

// Fills Width, Height, the camera's Exif fields (make, model, exposure, aperture, ISO,
// focal length, date) and RawPreviewWidth/Height. Unless paramsOnly: the embedded preview
// when RawDevelop is off and the preview is large enough (at least WantedSide when that is
// set, else at least half the developed picture's longer side), with the Exif orientation
// the camera recorded; otherwise the picture developed with the camera's white balance
// (already turned). RawPreviewShown says which. LibRaw's failures set Aborting with its
// message.
void ReadCameraRaw(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                   int64_t dataSize, TIEProgressRecord& progress);

void RawFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);

}  // namespace velmora
