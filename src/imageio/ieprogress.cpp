/*
 * Raises the stop flag, if there is one, then stores a reason of at most 511 characters unless one
 * exists.
 */
#include "imageio/ieprogress.h"

#include <cstdarg>
#include <cstdio>

namespace velmora {

void TIEProgressRecord::Abort(const char* format, ...) {
  if (Aborting) *Aborting = true;
  if (!AbortReason || !AbortReason->empty() || !format) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *AbortReason = text;
}

}  // namespace velmora
