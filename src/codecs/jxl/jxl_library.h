// libjxl and its thread pool, loaded on first use. The types come from the headers; every
// function is resolved with dlsym from the soname of the version the headers describe
// (libjxl changed some calls between minor versions).
#pragma once

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/resizable_parallel_runner.h>

#include <string>

namespace velmora::jxlglue {

// One list drives two expansions: X(member, symbol) declares a pointer in TJxlApi and, in JxlApi,
// looks the symbol up with dlsym. A function added here is therefore declared and resolved
// together, and it becomes required, because one absent symbol leaves Loaded false.
#define VELMORA_JXL_FUNCTIONS(X)                                 \
  X(SignatureCheck, JxlSignatureCheck)                           \
  X(DecoderCreate, JxlDecoderCreate)                             \
  X(DecoderDestroy, JxlDecoderDestroy)                           \
  X(DecoderSubscribe, JxlDecoderSubscribeEvents)                 \
  X(DecoderSetInput, JxlDecoderSetInput)                         \
  X(DecoderCloseInput, JxlDecoderCloseInput)                     \
  X(DecoderProcess, JxlDecoderProcessInput)                      \
  X(DecoderBasicInfo, JxlDecoderGetBasicInfo)                    \
  X(DecoderFrameHeader, JxlDecoderGetFrameHeader)                \
  X(DecoderSkipFrames, JxlDecoderSkipFrames)                     \
  X(DecoderOutSize, JxlDecoderImageOutBufferSize)                \
  X(DecoderSetOut, JxlDecoderSetImageOutBuffer)                  \
  X(DecoderIccSize, JxlDecoderGetICCProfileSize)                 \
  X(DecoderIcc, JxlDecoderGetColorAsICCProfile)                  \
  X(DecoderSetRunner, JxlDecoderSetParallelRunner)               \
  X(DecoderDecompressBoxes, JxlDecoderSetDecompressBoxes)        \
  X(DecoderBoxType, JxlDecoderGetBoxType)                        \
  X(DecoderSetBoxBuffer, JxlDecoderSetBoxBuffer)                 \
  X(DecoderReleaseBoxBuffer, JxlDecoderReleaseBoxBuffer)         \
  X(EncoderCreate, JxlEncoderCreate)                             \
  X(EncoderDestroy, JxlEncoderDestroy)                           \
  X(EncoderSetRunner, JxlEncoderSetParallelRunner)               \
  X(EncoderInitBasicInfo, JxlEncoderInitBasicInfo)               \
  X(EncoderSetBasicInfo, JxlEncoderSetBasicInfo)                 \
  X(EncoderInitExtraChannelInfo, JxlEncoderInitExtraChannelInfo) \
  X(EncoderSetExtraChannelInfo, JxlEncoderSetExtraChannelInfo)   \
  X(ColorSetSrgb, JxlColorEncodingSetToSRGB)                     \
  X(EncoderSetColor, JxlEncoderSetColorEncoding)                 \
  X(EncoderSetIcc, JxlEncoderSetICCProfile)                      \
  X(EncoderFrameSettings, JxlEncoderFrameSettingsCreate)         \
  X(EncoderSetLossless, JxlEncoderSetFrameLossless)              \
  X(EncoderSetDistance, JxlEncoderSetFrameDistance)              \
  X(EncoderSetOption, JxlEncoderFrameSettingsSetOption)          \
  X(EncoderAddFrame, JxlEncoderAddImageFrame)                    \
  X(EncoderUseBoxes, JxlEncoderUseBoxes)                         \
  X(EncoderAddBox, JxlEncoderAddBox)                             \
  X(EncoderCloseInput, JxlEncoderCloseInput)                     \
  X(EncoderProcessOutput, JxlEncoderProcessOutput)               \
  X(EncoderError, JxlEncoderGetError)

// Kept apart from the list above because these symbols are looked up in the handle of the second
// library, libjxl_threads. Runner is the callback given to the decoder, while the other entries
// create, size and destroy the pool it works on.
#define VELMORA_JXL_THREAD_FUNCTIONS(X)                           \
  X(RunnerCreate, JxlResizableParallelRunnerCreate)               \
  X(Runner, JxlResizableParallelRunner)                           \
  X(RunnerSetThreads, JxlResizableParallelRunnerSetThreads)       \
  X(RunnerSuggestThreads, JxlResizableParallelRunnerSuggestThreads) \
  X(RunnerDestroy, JxlResizableParallelRunnerDestroy)

// Table of entry points, filled once by JxlApi. Check Loaded before calling through a member:
// after a failed load some or all pointers can be null.
struct TJxlApi {
// decltype does not evaluate its operand, so naming the function takes its exact type from the
// header without making the program link against libjxl.
#define VELMORA_JXL_MEMBER(member, symbol) decltype(&symbol) member = nullptr;
  VELMORA_JXL_FUNCTIONS(VELMORA_JXL_MEMBER)
  VELMORA_JXL_THREAD_FUNCTIONS(VELMORA_JXL_MEMBER)
#undef VELMORA_JXL_MEMBER
  bool Loaded = false;
  // Reason for a failed load, written to be shown to the user; it stays empty when Loaded is true.
  std::string Missing;
};

// The first call loads the libraries under std::call_once, so concurrent first callers wait for
// one load. A failure is kept too and is not retried.
const TJxlApi& JxlApi();

// A thread pool sized for a picture, freed with the object.
class TJxlRunner {
 public:
  // The size in pixels goes to the library's own suggestion for the number of threads.
  TJxlRunner(uint64_t width, uint64_t height);
  ~TJxlRunner();
  // Copying is disabled because two objects holding the same pool would destroy it twice.
  TJxlRunner(const TJxlRunner&) = delete;
  TJxlRunner& operator=(const TJxlRunner&) = delete;
  // Null when the library is not loaded or the pool could not be created; DecodePixels then sets
  // no runner and decodes without one.
  void* Opaque() const { return runner_; }

 private:
  void* runner_ = nullptr;
};

}  // namespace velmora::jxlglue
