// libheif (with the AV1 and HEVC decoders and encoders Debian builds into it), loaded on
// first use. The types come from its header; every function is resolved with dlsym.
#pragma once

#include <libheif/heif.h>

#include <string>

namespace velmora::heifglue {

// The functions the adapter calls: member name, library symbol.
#define VELMORA_HEIF_FUNCTIONS(X)                                              \
  X(Init, heif_init)                                                           \
  X(ContextAlloc, heif_context_alloc)                                          \
  X(ContextFree, heif_context_free)                                            \
  X(ReadFromMemory, heif_context_read_from_memory_without_copy)                \
  X(SetMaxImageSize, heif_context_set_maximum_image_size_limit)                \
  X(TopLevelCount, heif_context_get_number_of_top_level_images)                \
  X(TopLevelIds, heif_context_get_list_of_top_level_image_IDs)                 \
  X(PrimaryId, heif_context_get_primary_image_ID)                              \
  X(ImageHandle, heif_context_get_image_handle)                                \
  X(HandleRelease, heif_image_handle_release)                                  \
  X(HandleWidth, heif_image_handle_get_width)                                  \
  X(HandleHeight, heif_image_handle_get_height)                                \
  X(HandleHasAlpha, heif_image_handle_has_alpha_channel)                       \
  X(HandleLumaBits, heif_image_handle_get_luma_bits_per_pixel)                 \
  X(ThumbnailCount, heif_image_handle_get_number_of_thumbnails)                \
  X(ThumbnailIds, heif_image_handle_get_list_of_thumbnail_IDs)                 \
  X(Thumbnail, heif_image_handle_get_thumbnail)                                \
  X(MetadataCount, heif_image_handle_get_number_of_metadata_blocks)            \
  X(MetadataIds, heif_image_handle_get_list_of_metadata_block_IDs)             \
  X(MetadataSize, heif_image_handle_get_metadata_size)                         \
  X(Metadata, heif_image_handle_get_metadata)                                  \
  X(RawProfileSize, heif_image_handle_get_raw_color_profile_size)              \
  X(RawProfile, heif_image_handle_get_raw_color_profile)                       \
  X(DecodingOptionsAlloc, heif_decoding_options_alloc)                         \
  X(DecodingOptionsFree, heif_decoding_options_free)                           \
  X(DecodeImage, heif_decode_image)                                            \
  X(ImageRelease, heif_image_release)                                          \
  X(ImageWidth, heif_image_get_width)                                          \
  X(ImageHeight, heif_image_get_height)                                        \
  X(PlaneReadonly, heif_image_get_plane_readonly)                              \
  X(Plane, heif_image_get_plane)                                               \
  X(ImageCreate, heif_image_create)                                            \
  X(ImageAddPlane, heif_image_add_plane)                                       \
  X(SetRawProfile, heif_image_set_raw_color_profile)                           \
  X(SetNclxProfile, heif_image_set_nclx_color_profile)                         \
  X(NclxAlloc, heif_nclx_color_profile_alloc)                                  \
  X(NclxFree, heif_nclx_color_profile_free)                                    \
  X(EncoderForFormat, heif_context_get_encoder_for_format)                     \
  X(EncoderRelease, heif_encoder_release)                                      \
  X(EncoderSetQuality, heif_encoder_set_lossy_quality)                         \
  X(EncoderSetLossless, heif_encoder_set_lossless)                             \
  X(EncoderSetParameter, heif_encoder_set_parameter_string)                    \
  X(EncodingOptionsAlloc, heif_encoding_options_alloc)                         \
  X(EncodingOptionsFree, heif_encoding_options_free)                           \
  X(EncodeImage, heif_context_encode_image)                                    \
  X(AddExif, heif_context_add_exif_metadata)                                   \
  X(Write, heif_context_write)

// Both the members and the dlsym calls that fill them are expanded from VELMORA_HEIF_FUNCTIONS, so
// a new libheif function needs one new row in that list. Each row is a hard requirement: HeifApi
// stops before it sets Loaded when a symbol is absent, so code that has seen Loaded true can call
// a member without testing it for null, and a function that an installed library lacks turns off
// reading and writing alike. With Loaded false the members may be null, and heif_init may not have
// run.
struct THeifApi {
// decltype takes the pointer type from the declaration in the libheif header, so a call through a
// member is checked against the real signature. Its operand is not evaluated, so this adds no
// link-time need for the symbol. The row X(Init, heif_init) becomes decltype(&heif_init) Init =
// nullptr.
#define VELMORA_HEIF_MEMBER(member, symbol) decltype(&symbol) member = nullptr;
  // Gives one pointer for each row, in list order. The order carries no meaning, as HeifApi fills
  // the members by name.
  VELMORA_HEIF_FUNCTIONS(VELMORA_HEIF_MEMBER)
#undef VELMORA_HEIF_MEMBER
  bool Loaded = false;
  // Stays empty when the load succeeds. The reader and writer append it to their Abort message
  // after a colon, so a new text should read as the end of a sentence.
  std::string Missing;  // why the library cannot be used, when not Loaded
};

// The process-wide table, loaded (and the library initialised) on the first call.
const THeifApi& HeifApi();

}  // namespace velmora::heifglue
