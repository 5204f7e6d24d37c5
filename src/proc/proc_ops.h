// The operations behind TPictureProc, one function each. The selection is a mask or
// null for the whole picture.
#pragma once

#include "proc/picture_proc.h"

namespace velmora::proc {

void FlipPicture(TIEBitmap& bitmap, TIEFlipDir direction);
void RotatePicture(TIEBitmap& bitmap, bool anticlockwise);

void NegativePicture(TIEBitmap& bitmap, const TIEMask* selection);
void GrayPicture(TIEBitmap& bitmap, const TIEMask* selection);
void EqualizePicture(TIEBitmap& bitmap, const TIEMask* selection);
void RedEyePicture(TIEBitmap& bitmap, const TIEMask* selection);

// The grey level of a colour by Rec. 601 luma, rounded.
inline int Luma601(int r, int g, int b) { return (298839 * r + 586811 * g + 114350 * b + 500000) / 1000000; }

}  // namespace velmora::proc
