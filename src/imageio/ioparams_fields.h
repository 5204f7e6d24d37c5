// The plain fields of the parameters record, one row each:
//   F(type, name, default, groups)
// The record declares its members from these rows; SetDefaults, Assign, CopyWriteOptions,
// ClearExif and ResetForRead, and velmora-cli's `--set`, all walk them. The default is an
// expression that SetDefaults evaluates (so hooks and today's date are taken then).
//
// Not rows: the owner, the coupled resolution and orientation (behind accessors), and the
// owned lists (ColorMap, TiffAnnotations, GifComments, JpegMarkers, IptcInfo, PnmComments,
// ExifThumbnail), which the record handles one by one.
#pragma once

#include <cstdint>

namespace velmora {

// Groups a field belongs to (bits of the last column).
inline constexpr unsigned kIoNone = 0;
// Only CopyWriteOptions tests this bit; Assign copies a row whatever its groups are. No row
// combines it with kIoExif or kIoReadText, so a write option survives ResetForRead and keeps its
// value until something assigns it again. The four LZW hooks carry it without kIoSet: they go
// along when options are copied, but have no text form to be set from. A new writer option without
// this bit would be lost whenever options are handed from one record to another, and the target
// would silently keep its own value.
inline constexpr unsigned kIoWrite = 1u << 0;      // a write option: copied by CopyWriteOptions
// The record's own methods never test this bit, so adding or removing it changes nothing in
// defaults, copies or resets. The rows that carry it are of the types int, uint8_t, bool, double,
// std::string and TIEBgr; arrays, hooks and the ICC bytes do without, so a row of a new type needs
// matching text parsing before it gets the bit. Order matters where it meets kIoReadText or
// kIoExif: TiffDocumentName has 8 | 2 = 10, so a value set before ResetForRead is emptied by it,
// and one set afterwards stays.
inline constexpr unsigned kIoSet = 1u << 1;        // settable by `velmora-cli convert --set`
// ClearExif writes the row's default, so that default has to be the empty value: false, 0, an
// empty text or {}. A row with another default would seem to hold data after clearing. ExifMake
// has 4 | 2 = 6, and 6 & 4 is not 0, so it is cleared. ResetForRead calls ClearExif, which is why
// these rows need no kIoReadText as well. The two Exif resolutions are in the group, so after
// ClearExif they are 0 while DpiX and DpiY keep their values, until SetDpiX and SetDpiY are called
// again.
inline constexpr unsigned kIoExif = 1u << 2;       // emptied by ClearExif
// ResetForRead puts the row back to its default, which is empty for each row in this group.
// Numbers beside these texts are not covered: TgaAuthor is emptied while TgaDate stays, and
// TiffPageName is emptied while TiffPageNumber stays, so a reader has to assign such numbers
// itself if they are to describe the new file. The PostScript and PDF texts do not carry the bit,
// so a PsTitle or PdfAuthor given earlier outlives a read. With this bit on PsTitle, a read would
// bring back "No Title".
inline constexpr unsigned kIoReadText = 1u << 3;   // a text (or profile) of the file, emptied before every read
// This one works the other way round: SetDefaults skips the rows that have it. Width has 16 | 2 =
// 18, and 18 & 16 is not 0, so its default 0 is not written; BitsPerSample has 3, and 3 & 16 is 0,
// so it becomes 8. The bit only holds the default back. Fetching the value is written out in
// SetDefaults for Width and Height, so another row given this bit would simply keep its old value
// unless an assignment is added there. A 640 x 480 record without an owner is still 640 x 480
// after SetDefaults, and Assign copies both fields as usual.
inline constexpr unsigned kIoFromOwner = 1u << 4;  // SetDefaults takes it from the owner, or keeps it

// TiffCompression: 0 none, 1 Huffman, 2 Group 3 1-D, 3 Group 3 2-D, 4 Group 4, 5 LZW,
// 6 old JPEG, 7 JPEG, 8 PackBits, 9 other; then the values added later.
inline constexpr uint8_t kTiffCompressionDeflate = 10;  // Deflate with horizontal differencing

}  // namespace velmora

// clang-format off
#define VELMORA_IOPARAMS_FIELDS(F)                                                     \
  /* common */                                                                         \
  F(int, BitsPerSample, 8, kIoWrite | kIoSet)                                          \
  F(int, SamplesPerPixel, 3, kIoWrite | kIoSet)                                        \
  F(int, Width, 0, kIoFromOwner | kIoSet)                                              \
  F(int, Height, 0, kIoFromOwner | kIoSet)                                             \
  F(int, FileType, 0, kIoNone)                                                         \
  F(std::string, FileName, "", kIoNone)                                                \
  /* embedded ICC profile as stored (JPEG APP2 chunks joined, PNG iCCP, TIFF 34675) */ \
  F(std::vector<uint8_t>, IccProfile, {}, kIoReadText)                                 \
  /* TIFF */                                                                           \
  F(uint8_t, TiffCompression, 0, kIoWrite | kIoSet)                                    \
  F(int, TiffImageIndex, 0, kIoSet)                                                    \
  F(uint8_t, TiffPhotometric, 2, kIoWrite | kIoSet)                                    \
  F(int, TiffPlanarConfig, 1, kIoWrite | kIoSet)                                       \
  F(int, TiffXPos, 0, kIoSet)                                                          \
  F(int, TiffYPos, 0, kIoSet)                                                          \
  F(std::string, TiffDocumentName, "", kIoReadText | kIoSet)                           \
  F(std::string, TiffImageDescription, "", kIoReadText | kIoSet)                       \
  F(std::string, TiffPageName, "", kIoReadText | kIoSet)                               \
  F(int, TiffPageNumber, 0, kIoSet)                                                    \
  F(int, TiffPageTotal, 0, kIoSet)                                                     \
  F(TTiffLzwDecodeHook, TiffLzwDecodeHook, DefaultLzwHooks().TiffDecode, kIoWrite)     \
  F(TTiffLzwEncodeHook, TiffLzwEncodeHook, DefaultLzwHooks().TiffEncode, kIoWrite)     \
  F(bool, TiffAdjustOrientation, false, kIoWrite | kIoSet)                             \
  F(int, TiffJpegQuality, 80, kIoWrite | kIoSet)                                       \
  F(uint8_t, TiffJpegColorSpace, 2, kIoWrite | kIoSet)                                 \
  F(int, TiffImageCount, 0, kIoNone)                                                   \
  /* GIF */                                                                            \
  F(std::string, GifVersion, "GIF89a", kIoSet)                                         \
  F(int, GifImageIndex, 0, kIoSet)                                                     \
  F(int, GifLeft, 0, kIoSet)                                                           \
  F(int, GifTop, 0, kIoSet)                                                            \
  F(int, GifDelay, 0, kIoSet)                                                          \
  F(bool, GifTransparent, false, kIoSet)                                               \
  F(TIEBgr, GifTransparentColor, {}, kIoSet)                                           \
  F(bool, GifInterlaced, false, kIoWrite | kIoSet)                                     \
  F(int, GifScreenWidth, 0, kIoSet)                                                    \
  F(int, GifScreenHeight, 0, kIoSet)                                                   \
  F(TIEBgr, GifBackground, {}, kIoSet)                                                 \
  F(int, GifAspect, 0, kIoSet)                                                         \
  F(uint8_t, GifDisposal, 0, kIoSet)                                                   \
  F(TGifLzwDecodeHook, GifLzwDecodeHook, DefaultLzwHooks().GifDecode, kIoWrite)        \
  F(TGifLzwEncodeHook, GifLzwEncodeHook, DefaultLzwHooks().GifEncode, kIoWrite)        \
  F(int, GifImageCount, 0, kIoNone)                                                    \
  /* JPEG */                                                                           \
  F(uint8_t, JpegColorSpace, 2, kIoWrite | kIoSet)                                     \
  F(int, JpegQuality, 80, kIoWrite | kIoSet)                                           \
  F(uint8_t, JpegDctMethod, 0, kIoWrite | kIoSet)                                      \
  F(bool, JpegOptimalHuffman, false, kIoWrite | kIoSet)                                \
  F(int, JpegSmoothing, 0, kIoWrite | kIoSet)                                          \
  F(bool, JpegProgressive, false, kIoWrite | kIoSet)                                   \
  F(uint8_t, JpegScale, 1, kIoWrite | kIoSet)                                          \
  F(int, JpegScaleUsed, 1, kIoNone)                                                    \
  F(int, JpegWarningTotal, 0, kIoNone)                                                 \
  F(int, JpegWarningCode, 0, kIoNone)                                                  \
  F(int, JpegOriginalWidth, 0, kIoNone)                                                \
  F(int, JpegOriginalHeight, 0, kIoNone)                                               \
  /* JPEG 2000 */                                                                      \
  F(uint8_t, J2kColorSpace, 1, kIoWrite | kIoSet)                                      \
  F(double, J2kRate, 1.0, kIoWrite | kIoSet)                                           \
  F(uint8_t, J2kScalableBy, 0, kIoWrite | kIoSet)                                      \
  /* PCX, BMP, ICO, CUR */                                                             \
  F(int, PcxVersion, 5, kIoWrite | kIoSet)                                             \
  F(uint8_t, PcxCompression, 1, kIoWrite | kIoSet)                                     \
  F(uint8_t, BmpVersion, 1, kIoWrite | kIoSet)                                         \
  F(uint8_t, BmpCompression, 0, kIoWrite | kIoSet)                                     \
  F(int, IcoImageIndex, 0, kIoSet)                                                     \
  F(TIEBgr, IcoBackground, (TIEBgr{255, 255, 255}), kIoSet)                            \
  F(int, CurImageIndex, 0, kIoSet)                                                     \
  F(int, CurHotSpotX, 0, kIoSet)                                                       \
  F(int, CurHotSpotY, 0, kIoSet)                                                       \
  F(TIEBgr, CurBackground, (TIEBgr{255, 255, 255}), kIoSet)                            \
  /* one 64 x 64 image of 8 bits; the list ends at the first 0 width */                \
  F(TIcoSizes, IcoSizes, (TIcoSizes{{{64, 64}}}), kIoNone)                             \
  F(TInts<16>, IcoBitCounts, (TInts<16>{8}), kIoNone)                                  \
  /* PNG */                                                                            \
  F(bool, PngInterlaced, false, kIoWrite | kIoSet)                                     \
  F(TIEBgr, PngBackground, {}, kIoSet)                                                 \
  F(uint8_t, PngFilter, 0, kIoWrite | kIoSet)                                          \
  F(int, PngCompression, 5, kIoWrite | kIoSet)                                         \
  /* TGA */                                                                            \
  F(int, TgaXPos, 0, kIoSet)                                                           \
  F(int, TgaYPos, 0, kIoSet)                                                           \
  F(bool, TgaCompressed, true, kIoWrite | kIoSet)                                      \
  F(std::string, TgaDescriptor, "", kIoReadText | kIoSet)                              \
  F(std::string, TgaAuthor, "", kIoReadText | kIoSet)                                  \
  /* days since 1899-12-30, like a platform date */                                    \
  F(double, TgaDate, TodayAsPlatformDate(), kIoSet)                                    \
  F(std::string, TgaImageName, "", kIoReadText | kIoSet)                               \
  F(TIEBgr, TgaBackground, {}, kIoSet)                                                 \
  F(double, TgaAspectRatio, 1.0, kIoSet)                                               \
  F(double, TgaGamma, 2.2, kIoSet)                                                     \
  F(bool, TgaGrayLevel, false, kIoWrite | kIoSet)                                      \
  /* video, PostScript, PDF */                                                         \
  F(int, AviFrameCount, 0, kIoNone)                                                    \
  F(int, AviFrameDelay, 0, kIoNone)                                                    \
  F(int, PsPaperWidth, 595, kIoSet)                                                    \
  F(int, PsPaperHeight, 842, kIoSet)                                                   \
  F(uint8_t, PsCompression, 1, kIoSet)                                                 \
  F(std::string, PsTitle, "No Title", kIoSet)                                          \
  F(int, PdfPaperWidth, 595, kIoSet)                                                   \
  F(int, PdfPaperHeight, 842, kIoSet)                                                  \
  F(uint8_t, PdfCompression, 2, kIoSet)                                                \
  F(std::string, PdfTitle, "", kIoSet)                                                 \
  F(std::string, PdfAuthor, "", kIoSet)                                                \
  F(std::string, PdfSubject, "", kIoSet)                                               \
  F(std::string, PdfKeywords, "", kIoSet)                                              \
  F(std::string, PdfCreator, "", kIoSet)                                               \
  F(std::string, PdfProducer, "", kIoSet)                                              \
  /* WebP: WebpLossless and the frame fields say what a read found */                  \
  F(int, WebpQuality, 75, kIoWrite | kIoSet)                                           \
  F(bool, WebpLossless, false, kIoWrite | kIoSet)                                      \
  F(int, WebpImageIndex, 0, kIoSet)                                                    \
  F(int, WebpImageCount, 0, kIoNone)                                                   \
  F(int, WebpDelay, 0, kIoNone)    /* milliseconds the frame read is shown */          \
  F(int, WebpLoopCount, 0, kIoNone)                                                    \
  /* AVIF and HEIC: image 0 is the primary one, the others follow in file order */    \
  F(int, HeifImageIndex, 0, kIoSet)                                                    \
  F(int, HeifImageCount, 0, kIoNone)                                                   \
  F(int, HeifBitDepth, 0, kIoNone)     /* bits of the file's samples; rasters get 8 */ \
  F(int, HeifQuality, 60, kIoWrite | kIoSet)                                           \
  F(bool, HeifLossless, false, kIoWrite | kIoSet)                                      \
  /* JPEG XL: the frame fields say what a read found */                              \
  F(int, JxlImageIndex, 0, kIoSet)                                                     \
  F(int, JxlImageCount, 0, kIoNone)                                                    \
  F(int, JxlDelay, 0, kIoNone)         /* milliseconds the frame read is shown */      \
  F(int, JxlBitDepth, 0, kIoNone)      /* bits of the file's samples; rasters get 8 */ \
  F(bool, JxlLossless, false, kIoWrite | kIoSet)                                       \
  F(double, JxlDistance, 1.0, kIoWrite | kIoSet)  /* 0.1 .. 25; 1 visually lossless */\
  F(int, JxlEffort, 7, kIoWrite | kIoSet)        /* 1 fastest .. 9 smallest */        \
  /* camera RAW */                                                                    \
  F(bool, RawDevelop, false, kIoSet)   /* develop even when the preview would serve */ \
  F(bool, RawPreviewShown, false, kIoNone)                                             \
  F(int, RawPreviewWidth, 0, kIoNone)                                                  \
  F(int, RawPreviewHeight, 0, kIoNone)                                                 \
  /* 0, or the side a smaller picture may have (an embedded thumbnail or preview) */   \
  F(int, WantedSide, 0, kIoSet)                                                        \
  /* Exif (tag numbers in the comments); the texts the writers store back are settable */ \
  F(bool, ExifPresent, false, kIoExif)                                                 \
  F(std::string, ExifImageDescription, "", kIoExif | kIoSet)   /* 270 */               \
  F(std::string, ExifMake, "", kIoExif | kIoSet)               /* 271 */               \
  F(std::string, ExifModel, "", kIoExif | kIoSet)              /* 272 */               \
  F(double, ExifXResolution, 0, kIoExif)                       /* 282, mirrors DpiX */ \
  F(double, ExifYResolution, 0, kIoExif)                       /* 283, mirrors DpiY */ \
  F(int, ExifResolutionUnit, 0, kIoExif)                       /* 296 */               \
  F(std::string, ExifSoftware, "", kIoExif | kIoSet)           /* 305 */               \
  F(std::string, ExifDateTime, "", kIoExif | kIoSet)           /* 306 */               \
  F(TReals<2>, ExifWhitePoint, {}, kIoExif)                    /* 318 */               \
  F(TReals<6>, ExifPrimaryChromaticities, {}, kIoExif)         /* 319 */               \
  F(TReals<3>, ExifYCbCrCoefficients, {}, kIoExif)             /* 529 */               \
  F(int, ExifYCbCrPositioning, 0, kIoExif)                     /* 531 */               \
  F(TReals<6>, ExifReferenceBlackWhite, {}, kIoExif)           /* 532 */               \
  F(std::string, ExifRightsNotice, "", kIoExif | kIoSet)       /* 33432 */             \
  F(double, ExifExposureTime, 0, kIoExif)                      /* 33434 */             \
  F(double, ExifFNumber, 0, kIoExif)                           /* 33437 */             \
  F(int, ExifExposureProgram, 0, kIoExif)                      /* 34850 */             \
  F(TInts<2>, ExifIsoSpeedRatings, {}, kIoExif)                /* 34855 */             \
  F(std::string, ExifVersion, "", kIoExif)                     /* 36864 */             \
  F(std::string, ExifDateTimeOriginal, "", kIoExif)            /* 36867 */             \
  F(std::string, ExifDateTimeDigitized, "", kIoExif)           /* 36868 */             \
  F(double, ExifCompressedBitsPerPixel, 0, kIoExif)            /* 37122 */             \
  F(double, ExifShutterSpeedValue, 0, kIoExif)                 /* 37377 */             \
  F(double, ExifApertureValue, 0, kIoExif)                     /* 37378 */             \
  F(double, ExifBrightnessValue, 0, kIoExif)                   /* 37379 */             \
  F(double, ExifExposureBiasValue, 0, kIoExif)                 /* 37380 */             \
  F(double, ExifMaxApertureValue, 0, kIoExif)                  /* 37381 */             \
  F(double, ExifSubjectDistance, 0, kIoExif)                   /* 37382 */             \
  F(int, ExifMeteringMode, 0, kIoExif)                         /* 37383 */             \
  F(int, ExifLightSource, 0, kIoExif)                          /* 37384 */             \
  F(int, ExifFlash, 0, kIoExif)                                /* 37385 */             \
  F(double, ExifFocalLength, 0, kIoExif)                       /* 37386 */             \
  F(std::string, ExifSubsecTime, "", kIoExif)                  /* 37520 */             \
  F(std::string, ExifSubsecTimeOriginal, "", kIoExif)          /* 37521 */             \
  F(std::string, ExifSubsecTimeDigitized, "", kIoExif)         /* 37522 */             \
  F(std::string, ExifFlashPixVersion, "", kIoExif)             /* 40960 */             \
  F(int, ExifColorSpace, 0, kIoExif)                           /* 40961 */             \
  F(int, ExifImageWidth, 0, kIoExif)                           /* 40962 */             \
  F(int, ExifImageHeight, 0, kIoExif)                          /* 40963 */             \
  F(std::string, ExifRelatedSoundFile, "", kIoExif)            /* 40964 */             \
  F(double, ExifFocalPlaneXResolution, 0, kIoExif)             /* 41486 */             \
  F(double, ExifFocalPlaneYResolution, 0, kIoExif)             /* 41487 */             \
  F(int, ExifFocalPlaneResolutionUnit, 0, kIoExif)             /* 41488 */             \
  F(double, ExifExposureIndex, 0, kIoExif)                     /* 41493 */             \
  F(int, ExifSensingMethod, 0, kIoExif)                        /* 41495 */             \
  F(int, ExifFileSource, 0, kIoExif)                           /* 41728 */             \
  F(int, ExifSceneType, 0, kIoExif)                            /* 41729 */             \
  /* 37510: the 8-byte character-code prefix, then the text */                         \
  F(std::string, ExifUserCommentCode, "", kIoExif)                                     \
  F(std::string, ExifUserComment, "", kIoExif | kIoSet)
// clang-format on
