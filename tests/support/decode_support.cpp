/*
 * Runs a reader over bytes in memory and gathers image, parameters, abort state and mask in one
 * record. The mask becomes alpha only after a full read that was not aborted, and only if the
 * options ask for it.
 */
#include "support/decode_support.h"

namespace velmora::test {

void DecodeBytes(TIEFormatReader reader, const std::vector<uint8_t>& bytes, Decoded& out,
                 DecodeOptions options) {
  TIEMemoryStream stream(bytes.data(), bytes.size());
  TIEOwnProgress progress;
  TIEReadContext context;
  context.ParamsOnly = options.paramsOnly;
  context.DataSize = int64_t(bytes.size());
  context.NativePixelFormat = options.native;
  reader(stream, out.image, out.params, progress.rec, context);
  out.aborting = progress.aborting;
  out.reason = progress.reason;
  out.mask = std::move(context.Mask);
  if (!out.aborting && !options.paramsOnly && options.applyMask && out.mask)
    out.image.AlphaChannel().MaskToAlpha(out.mask.get());
}

}  // namespace velmora::test
