// GIF files: one frame into a raster, animations composed up to a chosen frame, frame
// counting, and single-frame writing. The LZW coding is reached through the GIF hooks
// of the parameters record (or the process-wide defaults).
#pragma once

#include <memory>
#include <string>

#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

// Reads frame params.GifImageIndex: the GIF fields, width and height of that frame,
// palette and, unless keepNoMask, its transparency as an 8-bit mask (created when
// `mask` is empty). frameCount receives the number of frames in the file. With
// paramsOnly no pixels are decoded. With nativePixelFormat the frame stays ie8Indexed.
void ReadGifFrame(TIEStream& stream, TIEBitmap& image, int& frameCount, bool keepNoMask,
                  std::unique_ptr<TIEMask>& mask, bool paramsOnly, TIEProgressRecord& progress,
                  TIOParamsVals& params, bool nativePixelFormat = false);

// Composes the animation up to params.GifImageIndex (the last frame when the index is
// past the end) into `image`; returns the frame count.
int LoadGif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
            bool nativePixelFormat = false);
// Opens the file (EFOpenError when it cannot), loads it and stores the file name.
int LoadGifFile(const std::string& fileName, TIEBitmap& image, TIOParamsVals& params,
                TIEProgressRecord& progress, bool nativePixelFormat = false);

// Writes `image` as a single-frame GIF of params.BitsPerSample bits.
void WriteGif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);
// Creates (or empties) the file and writes it; EFCreateError when it cannot.
void WriteGifFile(const std::string& fileName, TIEBitmap& image, TIOParamsVals& params,
                  TIEProgressRecord& progress);

// Number of frames; 0 when the file does not start with "GIF" or cannot be read.
int CountGifFrames(const std::string& fileName);
int CountGifFrames(TIEStream& stream);

// Adapters for the codec table.
void GifFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void GifFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);
bool IsGif(TIEStream& stream);

}  // namespace velmora
