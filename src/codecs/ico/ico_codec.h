// Windows icons (.ico, read and written) and cursors (.cur, read only): the directory
// tests, the choice of the image by index, the bitmap or PNG data of that image and the
// AND mask, which becomes a transparency mask.
#pragma once

#include <memory>

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

// Directory tests: at least 23 bytes, reserved 0, the type (1 icon, 2 cursor), a count
// above 0, and every entry with reserved 0, data size above 0 and data offset not before
// the end of that entry. The stream position is restored.
bool IsIco(TIEStream& stream);
bool IsCur(TIEStream& stream);
// The count word of the directory; the position is restored.
int IcoImageCount(TIEStream& stream);

// Bits needed for c colours: log2 for a power of two, else the highest set bit + 1.
int BitsForColors(int colors);

// Reads the image IcoImageIndex (CurImageIndex) of the file. An index outside the
// directory reads nothing and is no error. With maskWanted, `mask` receives the
// transparency (8 bits, 0 transparent). Structural faults set Aborting.
void ReadIco(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             bool maskWanted, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress);
void ReadCur(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             bool maskWanted, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress);

// Writes an icon file holding the picture at `count` sizes (at most 16), each at the
// depth of the matching entry of `bitCounts` (1, 4, 8, 24, 32; 0 follows Params). Works
// on ie24Bgr and ie1Bit pictures; the alpha plane gives the masks.
void WriteIco(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const int* bitCounts,
              const TIOParamsVals::IcoSize* sizes, int count, TIEProgressRecord& progress);

// Adapters for the codec table.
void IcoFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void CurFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void IcoFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);

}  // namespace velmora
