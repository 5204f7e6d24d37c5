// LibRaw, loaded on first use through its C entry points. The types (libraw_data_t and
// the processed-image record) come from the header of the version whose soname is opened.
#pragma once

#include <libraw/libraw.h>

#include <string>

namespace velmora::rawglue {

#define VELMORA_RAW_FUNCTIONS(X)                        \
  X(Init, libraw_init)                                  \
  X(OpenBuffer, libraw_open_buffer)                     \
  X(Unpack, libraw_unpack)                              \
  X(UnpackThumb, libraw_unpack_thumb)                   \
  X(Process, libraw_dcraw_process)                      \
  X(MakeImage, libraw_dcraw_make_mem_image)             \
  X(MakeThumb, libraw_dcraw_make_mem_thumb)             \
  X(ClearMem, libraw_dcraw_clear_mem)                   \
  X(StrError, libraw_strerror)                          \
  X(SetOutputBps, libraw_set_output_bps)                \
  X(Close, libraw_close)

struct TRawApi {
#define VELMORA_RAW_MEMBER(member, symbol) decltype(&symbol) member = nullptr;
  VELMORA_RAW_FUNCTIONS(VELMORA_RAW_MEMBER)
#undef VELMORA_RAW_MEMBER
  bool Loaded = false;
  std::string Missing;
};

const TRawApi& RawApi();

}  // namespace velmora::rawglue
