// libpng plumbing: errors leave through longjmp to the frame of Try, so library calls are
// made only from code that keeps no object with a destructor alive across them.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "imageio/ieprogress.h"
#include "imageio/iestream.h"

namespace velmora::pngglue {

struct ErrorState {
  std::jmp_buf jump;
  char message[256];  // the library's text of the error, lower case
};

struct StreamIo {
  TIEStream* stream;
  TIEProgressRecord* progress;
  bool shortWrite;
};

void ErrorFn(png_structp png, png_const_charp message);
void WarningFn(png_structp png, png_const_charp message);
void ReadFn(png_structp png, png_bytep data, size_t length);
void WriteFn(png_structp png, png_bytep data, size_t length);
void FlushFn(png_structp png);

// Runs fn(context); false when libpng raised an error in it.
bool Try(ErrorState& state, void (*fn)(void*), void* context);

}  // namespace velmora::pngglue
