/*
 * Binds the three WebP shared libraries at run time and hands out one process-wide table of
 * function pointers. The first WebpApi call opens the libraries in order and looks up each entry
 * point by name; later calls return the same table. Missing keeps the first reason for a failure,
 * and Loaded is set only from a complete set of lookups, so callers must check it before using a
 * pointer.
 */
#include "codecs/webp/webp_library.h"

#include <dlfcn.h>

#include <mutex>

#include "codecs/libinput/library_input.h"

namespace velmora::webpglue {

namespace {

template <typename T>
bool Resolve(void* library, const char* name, T& target, std::string& missing) {
  // T comes from the table field, and the cast checks nothing: a field whose signature differs
  // from the named function would compile and fail when called.
  target = reinterpret_cast<T>(dlsym(library, name));
  if (!target && missing.empty()) missing = std::string("the WebP library has no ") + name;
  return target != nullptr;
}

void* Open(const char* soname, std::string& missing) {
  // RTLD_NOW makes a library with unresolved symbols fail here instead of at a later call.
  // RTLD_LOCAL keeps its symbols out of global lookup, so dlsym needs the handle.
  void* library = LibraryDisabled("webp") ? nullptr : dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library && missing.empty()) missing = std::string(soname) + " is not installed";
  return library;
}

}  // namespace

const TWebpApi& WebpApi() {
  static TWebpApi api;
  static std::once_flag once;
  // Concurrent first callers wait until the table is filled. A failed attempt is also final:
  // libraries installed later are not noticed until the process restarts.
  std::call_once(once, [] {
    std::string& m = api.Missing;
    void* webp = Open("libwebp.so.7", m);
    // Each library is tried only if the one before it opened, so a non-null mux means all three
    // are there. The handles are never closed, which keeps the stored pointers valid.
    void* demux = webp ? Open("libwebpdemux.so.2", m) : nullptr;
    void* mux = demux ? Open("libwebpmux.so.3", m) : nullptr;
    if (!mux) return;
    bool ok = true;
    // The &= does not short-circuit, so all lookups run even after a miss. Names ending in
    // Internal are the exported symbols behind inline header functions, which dlsym could not
    // find.
    ok &= Resolve(webp, "WebPGetFeaturesInternal", api.GetFeatures, m);
    ok &= Resolve(webp, "WebPInitDecoderConfigInternal", api.InitDecoderConfig, m);
    ok &= Resolve(webp, "WebPDecode", api.Decode, m);
    ok &= Resolve(webp, "WebPFreeDecBuffer", api.FreeDecBuffer, m);
    ok &= Resolve(webp, "WebPConfigInitInternal", api.ConfigInit, m);
    ok &= Resolve(webp, "WebPValidateConfig", api.ValidateConfig, m);
    ok &= Resolve(webp, "WebPPictureInitInternal", api.PictureInit, m);
    ok &= Resolve(webp, "WebPPictureImportBGR", api.PictureImportBGR, m);
    ok &= Resolve(webp, "WebPPictureImportBGRA", api.PictureImportBGRA, m);
    ok &= Resolve(webp, "WebPPictureFree", api.PictureFree, m);
    ok &= Resolve(webp, "WebPEncode", api.Encode, m);
    ok &= Resolve(webp, "WebPMemoryWriterInit", api.MemoryWriterInit, m);
    ok &= Resolve(webp, "WebPMemoryWrite", api.MemoryWrite, m);
    ok &= Resolve(webp, "WebPMemoryWriterClear", api.MemoryWriterClear, m);
    ok &= Resolve(webp, "WebPFree", api.Free, m);
    ok &= Resolve(demux, "WebPDemuxInternal", api.Demux, m);
    ok &= Resolve(demux, "WebPDemuxDelete", api.DemuxDelete, m);
    ok &= Resolve(demux, "WebPDemuxGetI", api.DemuxGetI, m);
    ok &= Resolve(demux, "WebPDemuxGetFrame", api.DemuxGetFrame, m);
    ok &= Resolve(demux, "WebPDemuxReleaseIterator", api.DemuxReleaseIterator, m);
    ok &= Resolve(demux, "WebPDemuxGetChunk", api.DemuxGetChunk, m);
    ok &= Resolve(demux, "WebPDemuxReleaseChunkIterator", api.DemuxReleaseChunkIterator, m);
    ok &= Resolve(demux, "WebPAnimDecoderOptionsInitInternal", api.AnimOptionsInit, m);
    ok &= Resolve(demux, "WebPAnimDecoderNewInternal", api.AnimNew, m);
    ok &= Resolve(demux, "WebPAnimDecoderGetNext", api.AnimGetNext, m);
    ok &= Resolve(demux, "WebPAnimDecoderDelete", api.AnimDelete, m);
    ok &= Resolve(mux, "WebPMuxCreateInternal", api.MuxCreate, m);
    ok &= Resolve(mux, "WebPMuxSetChunk", api.MuxSetChunk, m);
    ok &= Resolve(mux, "WebPMuxAssemble", api.MuxAssemble, m);
    ok &= Resolve(mux, "WebPMuxDelete", api.MuxDelete, m);
    api.Loaded = ok;
  });
  return api;
}

}  // namespace velmora::webpglue
