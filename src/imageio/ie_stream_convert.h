// Conversion of one file to another with rows passing from the reader to the writer
// through a small ring of rows, so the picture is never held whole.
//
// The reader runs on the calling thread and the writer on a second one; each sees a raster
// whose ScanLine hands out ring rows in order. Whatever does not fit that shape (rows
// asked out of order, a kind other than ie24Bgr or ie1Bit, an alpha plane or mask, a
// parameters record the reader still changed after its first row, any failure) makes the
// attempt give up: nothing is left at the output name, and the caller converts along the
// whole-picture path, which also gives the user the usual messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"
#include "raster/ie_types.h"

namespace velmora {

inline constexpr int64_t kStreamMinBytes = int64_t(256) << 20;
inline constexpr int kStreamRingRows = 4096;  // rows of the ring at most; it holds 8 MB at most
// Pairs whose codecs work row by row on one thread stream from this size on: the reader
// and the writer overlap, and no raster of the picture's size is mapped and cleared. A
// TIFF reader or writer holding the whole page codes its strips on several threads, so
// pairs with TIFF keep kStreamMinBytes.
inline constexpr int64_t kStreamRowCodersMinBytes = int64_t(8) << 20;
inline constexpr int64_t kStreamMinBytesOfPair = -1;  // TStreamConvertJob::MinBytes: StreamMinBytes

struct TStreamConvertJob {
  std::string In, Out;
  int InType = 0, OutType = 0;
  TIEBgr Background{};  // the component's background, for formats that take it before a read
  // Applied to the record once the reader has its header, before the writer starts: the
  // user's write options, as after a whole-picture read.
  std::function<void(TIOParamsVals&)> WriteOptions;
  // Pictures of fewer bytes go the whole-picture path, which is faster where memory is
  // no concern; kStreamMinBytesOfPair takes StreamMinBytes of the two types.
  int64_t MinBytes = kStreamMinBytesOfPair;
  TIEProgressEvent* OnProgress = nullptr;  // the reader's progress, 0..100
  void* Sender = nullptr;
};

// True when the pair of formats can be tried as a stream at all.
bool StreamablePair(int inType, int outType);
// The picture size from which the pair streams: kStreamRowCodersMinBytes without TIFF,
// else kStreamMinBytes.
int64_t StreamMinBytes(int inType, int outType);

// True when the file was converted (and committed at Out); false when the attempt gave up
// and left nothing behind. `params` is the record after the read, as on the other path.
bool StreamConvert(const TStreamConvertJob& job, TIOParamsVals& params);

}  // namespace velmora
