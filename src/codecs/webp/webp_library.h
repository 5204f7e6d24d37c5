// libwebp, libwebpdemux and libwebpmux, loaded on first use. Only the types come from
// the library headers; every function is resolved with dlsym, so a program that never
// reads a WebP file does not load them and a machine without them reads everything else.
#pragma once

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

namespace velmora::webpglue {

struct TWebpApi {
  // libwebp
  decltype(&WebPGetFeaturesInternal) GetFeatures = nullptr;
  decltype(&WebPInitDecoderConfigInternal) InitDecoderConfig = nullptr;
  decltype(&WebPDecode) Decode = nullptr;
  decltype(&WebPFreeDecBuffer) FreeDecBuffer = nullptr;
  decltype(&WebPConfigInitInternal) ConfigInit = nullptr;
  decltype(&WebPValidateConfig) ValidateConfig = nullptr;
  decltype(&WebPPictureInitInternal) PictureInit = nullptr;
  decltype(&WebPPictureImportBGR) PictureImportBGR = nullptr;
  decltype(&WebPPictureImportBGRA) PictureImportBGRA = nullptr;
  decltype(&WebPPictureFree) PictureFree = nullptr;
  decltype(&WebPEncode) Encode = nullptr;
  decltype(&WebPMemoryWriterInit) MemoryWriterInit = nullptr;
  decltype(&WebPMemoryWrite) MemoryWrite = nullptr;
  decltype(&WebPMemoryWriterClear) MemoryWriterClear = nullptr;
  decltype(&WebPFree) Free = nullptr;
  // libwebpdemux
  decltype(&WebPDemuxInternal) Demux = nullptr;
  decltype(&WebPDemuxDelete) DemuxDelete = nullptr;
  decltype(&WebPDemuxGetI) DemuxGetI = nullptr;
  decltype(&WebPDemuxGetFrame) DemuxGetFrame = nullptr;
  decltype(&WebPDemuxReleaseIterator) DemuxReleaseIterator = nullptr;
  decltype(&WebPDemuxGetChunk) DemuxGetChunk = nullptr;
  decltype(&WebPDemuxReleaseChunkIterator) DemuxReleaseChunkIterator = nullptr;
  decltype(&WebPAnimDecoderOptionsInitInternal) AnimOptionsInit = nullptr;
  decltype(&WebPAnimDecoderNewInternal) AnimNew = nullptr;
  decltype(&WebPAnimDecoderGetNext) AnimGetNext = nullptr;
  decltype(&WebPAnimDecoderDelete) AnimDelete = nullptr;
  // libwebpmux
  decltype(&WebPMuxCreateInternal) MuxCreate = nullptr;
  decltype(&WebPMuxSetChunk) MuxSetChunk = nullptr;
  decltype(&WebPMuxAssemble) MuxAssemble = nullptr;
  decltype(&WebPMuxDelete) MuxDelete = nullptr;

  bool Loaded = false;
  std::string Missing;  // why the libraries could not be used, when not Loaded
};

// The process-wide table, loaded on the first call.
const TWebpApi& WebpApi();

}  // namespace velmora::webpglue
