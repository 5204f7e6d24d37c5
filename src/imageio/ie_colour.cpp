/*
 * Checks embedded ICC profiles and converts pixels between colour spaces with Little CMS, which is
 * looked up at run time instead of being linked. A conversion goes through
 * TColourTransform::Create, which loads the library if need be, opens both profiles after a header
 * check, compares their colour spaces with the pixel layouts and hands back an object for Apply.
 * The table of library functions is shared by the whole process and filled once. Failure at any of
 * these steps yields null or false instead of an exception, and the caller goes on with
 * unconverted pixels.
 */
#include "imageio/ie_colour.h"

#include <dlfcn.h>
#include <lcms2.h>

#include <mutex>

#include "raster/iebitmap.h"

namespace velmora {

namespace {

// ICC profiles store numbers with the high byte first. Widening before the shift keeps a top byte
// of 128 or more out of the sign bit of an int.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Packs four characters the way Big32 reads them, so the two compare directly: 'acsp' is
// 0x61637370. Being constexpr, it can serve as a case label.
constexpr uint32_t Sig(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// Header of 128 bytes, then the tag count and 12 bytes per tag.
constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

// The Little CMS functions the transforms need, resolved from the shared library.
struct TLcmsApi {
  cmsHPROFILE (*OpenProfileFromMem)(const void*, cmsUInt32Number) = nullptr;
  cmsHPROFILE (*CreateSrgbProfile)() = nullptr;
  cmsBool (*CloseProfile)(cmsHPROFILE) = nullptr;
  cmsColorSpaceSignature (*GetColorSpace)(cmsHPROFILE) = nullptr;
  cmsHTRANSFORM (*CreateTransform)(cmsHPROFILE, cmsUInt32Number, cmsHPROFILE, cmsUInt32Number,
                                   cmsUInt32Number, cmsUInt32Number) = nullptr;
  void (*DoTransform)(cmsHTRANSFORM, const void*, void*, cmsUInt32Number) = nullptr;
  void (*DeleteTransform)(cmsHTRANSFORM) = nullptr;
  void (*SetLogErrorHandler)(cmsLogErrorHandlerFunction) = nullptr;
  // Set last, once every pointer above is filled. Check it before calling through any of them.
  bool Loaded = false;
};

// T is deduced from the member, so the signatures declared in TLcmsApi are the only check on how
// the library is called; they have to match lcms2.h.
template <typename T>
bool Resolve(void* library, const char* name, T& target) {
  target = reinterpret_cast<T>(dlsym(library, name));
  return target != nullptr;
}

// A broken profile is an ordinary outcome here: the picture is shown unconverted.
void QuietErrors(cmsContext, cmsUInt32Number, const char*) {}

// Tries to load once per process and remembers the outcome, so a failed attempt is not repeated.
// The library is never closed after success, because the pointers are used until the program ends.
const TLcmsApi& Lcms() {
  static TLcmsApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = nullptr;
    // The name with the major version comes first, as the plain one is usually installed only with
    // development files.
    for (const char* name : {"liblcms2.so.2", "liblcms2.so"})
      if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!library) return;
    const bool ok = Resolve(library, "cmsOpenProfileFromMem", api.OpenProfileFromMem) &&
                    Resolve(library, "cmsCreate_sRGBProfile", api.CreateSrgbProfile) &&
                    Resolve(library, "cmsCloseProfile", api.CloseProfile) &&
                    Resolve(library, "cmsGetColorSpace", api.GetColorSpace) &&
                    Resolve(library, "cmsCreateTransform", api.CreateTransform) &&
                    Resolve(library, "cmsDoTransform", api.DoTransform) &&
                    Resolve(library, "cmsDeleteTransform", api.DeleteTransform) &&
                    Resolve(library, "cmsSetLogErrorHandler", api.SetLogErrorHandler);
    if (!ok) return;
    api.SetLogErrorHandler(QuietErrors);
    api.Loaded = true;
  });
  return api;
}

cmsUInt32Number FormatOf(TColourLayout layout) {
  switch (layout) {
    case TColourLayout::Bgr8: return TYPE_BGR_8;
    case TColourLayout::Bgra8Premul: return TYPE_BGRA_8_PREMUL;
    case TColourLayout::Gray8: return TYPE_GRAY_8;
    case TColourLayout::Cmyk8: return TYPE_CMYK_8;
    case TColourLayout::Cmyk8Inverted: return TYPE_CMYK_8_REV;
  }
  return 0;
}

// The colour space a profile must declare to go with a layout. Both CMYK layouts share one, since
// inversion is a matter of storage and is handled by FormatOf.
cmsColorSpaceSignature SpaceOf(TColourLayout layout) {
  switch (layout) {
    case TColourLayout::Gray8: return cmsSigGrayData;
    case TColourLayout::Cmyk8:
    case TColourLayout::Cmyk8Inverted: return cmsSigCmykData;
    default: return cmsSigRgbData;
  }
}

// Owns one open profile.
struct TProfileHandle {
  cmsHPROFILE handle = nullptr;
  ~TProfileHandle() {
    // A handle exists only if the library was loaded, so the function pointer needs no test here.
    if (handle) Lcms().CloseProfile(handle);
  }
};

// Empty bytes stand for sRGB, for the source as well as the destination. The caller must have
// checked Loaded.
bool OpenProfile(const std::vector<uint8_t>& bytes, TProfileHandle& profile) {
  const TLcmsApi& api = Lcms();
  if (bytes.empty()) {
    profile.handle = api.CreateSrgbProfile();
    return profile.handle != nullptr;
  }
  if (!InspectIccProfile(bytes).Valid) return false;
  profile.handle = api.OpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  return profile.handle != nullptr;
}

}  // namespace

TIccHeader InspectIccProfile(const uint8_t* data, size_t length) {
  TIccHeader h;
  // 132 bytes, the header and the tag count, are the least that the reads below touch.
  if (!data || length < kHeaderBytes + 4) return h;
  h.Size = Big32(data);
  h.DeviceClass = Big32(data + 12);
  switch (Big32(data + 16)) {
    case Sig('R', 'G', 'B', ' '): h.Space = TIccSpace::Rgb; break;
    case Sig('G', 'R', 'A', 'Y'): h.Space = TIccSpace::Gray; break;
    case Sig('C', 'M', 'Y', 'K'): h.Space = TIccSpace::Cmyk; break;
    default: h.Space = TIccSpace::Unknown; break;
  }
  h.Pcs = Big32(data + 20);
  h.Version = data[8];
  h.Intent = Big32(data + 64);
  const uint32_t tags = Big32(data + kHeaderBytes);
  // The size tests come first so that the subtraction cannot wrap. Dividing the room left avoids
  // an overflow from multiplying a huge tag count: a declared size of 156 leaves 24 bytes, enough
  // for 2 tags.
  h.Valid = h.Size >= kHeaderBytes + 4 && h.Size <= length && Big32(data + 36) == Sig('a', 'c', 's', 'p') &&
            tags <= (h.Size - kHeaderBytes - 4) / kTagEntryBytes;
  // Every tag lies inside the profile.
  for (uint32_t i = 0; h.Valid && i < tags; ++i) {
    const uint8_t* entry = data + kHeaderBytes + 4 + size_t(i) * kTagEntryBytes;
    const uint32_t offset = Big32(entry + 4), size = Big32(entry + 8);
    // Testing the offset first keeps the subtraction from wrapping, where offset + size could
    // overflow 32 bits. In a profile of 200 bytes a tag at 180 may have 20 bytes, not 21.
    h.Valid = offset <= h.Size && size <= h.Size - offset;
  }
  return h;
}

bool ColourManagementAvailable() { return Lcms().Loaded; }

// Create builds an object only around a transform that exists, so the library is loaded and the
// handle is not null.
TColourTransform::~TColourTransform() { Lcms().DeleteTransform(handle_); }

std::unique_ptr<TColourTransform> TColourTransform::Create(const std::vector<uint8_t>& source, TColourLayout in,
                                                           const std::vector<uint8_t>& destination,
                                                           TColourLayout out) {
  const TLcmsApi& api = Lcms();
  if (!api.Loaded) return nullptr;
  // Both profiles are closed on every way out; a finished Little CMS transform no longer needs
  // them.
  TProfileHandle from, to;
  if (!OpenProfile(source, from) || !OpenProfile(destination, to)) return nullptr;
  // A mismatch has to stop here, because the transform would otherwise read the samples with the
  // wrong meaning or channel count.
  if (api.GetColorSpace(from.handle) != SpaceOf(in) || api.GetColorSpace(to.handle) != SpaceOf(out)) return nullptr;
  // No one-pixel cache: a transform may be shared by the threads of one read.
  cmsUInt32Number flags = cmsFLAGS_NOCACHE;
  // Little CMS does not write the extra alpha channel unless told to, so without this flag the
  // output's alpha bytes would not be set.
  if (in == TColourLayout::Bgra8Premul && out == TColourLayout::Bgra8Premul) flags |= cmsFLAGS_COPY_ALPHA;
  cmsHTRANSFORM t = api.CreateTransform(from.handle, FormatOf(in), to.handle, FormatOf(out), INTENT_PERCEPTUAL, flags);
  if (!t) return nullptr;
  return std::unique_ptr<TColourTransform>(new TColourTransform(t));
}

void TColourTransform::Apply(const void* in, void* out, int pixels) const {
  if (pixels > 0) Lcms().DoTransform(handle_, in, out, cmsUInt32Number(pixels));
}

bool ConvertBitmapToSrgb(TIEBitmap& bitmap, const std::vector<uint8_t>& profile) {
  if (bitmap.PixelKind() != ie24Bgr || bitmap.Width() <= 0 || profile.empty()) return false;
  // Space is filled in even for a header that is not Valid; such a profile is turned down later,
  // inside Create.
  const TIccSpace space = InspectIccProfile(profile).Space;
  const bool gray = space == TIccSpace::Gray;
  if (!gray && space != TIccSpace::Rgb) return false;
  const auto transform =
      TColourTransform::Create(profile, gray ? TColourLayout::Gray8 : TColourLayout::Bgr8, {}, TColourLayout::Bgr8);
  if (!transform) return false;
  const int width = bitmap.Width();
  // One byte per pixel for a gray row. It needs its own buffer because the result takes three
  // bytes per pixel and would overwrite samples still to be read.
  std::vector<uint8_t> samples(gray ? size_t(width) : 0);
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    if (gray) {
      // A gray picture is held as three equal samples.
      for (int x = 0; x < width; ++x) samples[size_t(x)] = row[3 * x + 1];
      transform->Apply(samples.data(), row, width);
    } else {
      // Input and output are both Bgr8, so the row can be converted in place.
      transform->Apply(row, row, width);
    }
  }
  return true;
}

}  // namespace velmora
