/*
 * Forwards each picture operation to a function that does the pixel work, passing on the bitmap
 * and, where the operation can be limited to an area, the selection. A constant table pairs effect
 * names with calls to these methods, so a caller can look up a name and run its Apply on a
 * processor. The processor holds only a reference and a pointer, so bitmap and mask must outlive
 * it.
 */
#include "proc/picture_proc.h"

#include <cstring>

#include "proc/proc_ops.h"

namespace velmora {

void TPictureProc::Negative() { proc::NegativePicture(bitmap_, selection_); }
void TPictureProc::ConvertToGray() { proc::GrayPicture(bitmap_, selection_); }
// No selection is passed, here or in Rotate90: moving only some of the pixels would not give a
// mirrored or turned picture.
void TPictureProc::Flip(TIEFlipDir direction) { proc::FlipPicture(bitmap_, direction); }
void TPictureProc::AutoEqualize() { proc::EqualizePicture(bitmap_, selection_); }
void TPictureProc::RemoveRedEyes() { proc::RedEyePicture(bitmap_, selection_); }
void TPictureProc::Rotate90(bool anticlockwise) { proc::RotatePicture(bitmap_, anticlockwise); }
void TPictureProc::Convolve(const TIEConvolution& filter) { Convolve3x3(bitmap_, filter, selection_); }

// PresetFilter gives null for an unknown number, which leaves the picture untouched.
void TPictureProc::ApplyFilterPreset(int preset) {
  if (const TIEConvolution* filter = PresetFilter(preset)) Convolve(*filter);
}

namespace {

// The lambdas capture nothing, which lets them convert to the plain function pointer in Apply; a
// capturing one would not compile. Each receives its processor as the argument, so the table holds
// no state and one row can serve any number of pictures.
constexpr TIEEffectRow kEffects[] = {
    {"negative", "invert every colour", [](TPictureProc& p) { p.Negative(); }},
    {"gray", "grey levels (Rec. 601 luma)", [](TPictureProc& p) { p.ConvertToGray(); }},
    {"flip-h", "mirror left to right", [](TPictureProc& p) { p.Flip(fdHorizontal); }},
    {"flip-v", "mirror top to bottom", [](TPictureProc& p) { p.Flip(fdVertical); }},
    {"equalize", "histogram equalization of each channel", [](TPictureProc& p) { p.AutoEqualize(); }},
    {"blur", "3 x 3 blur", [](TPictureProc& p) { p.ApplyFilterPreset(fpBlur); }},
    {"edge", "3 x 3 edge detection", [](TPictureProc& p) { p.ApplyFilterPreset(fpEdge); }},
    {"emboss", "3 x 3 emboss", [](TPictureProc& p) { p.ApplyFilterPreset(fpEmboss); }},
    {"highpass1", "3 x 3 high-pass, level 1", [](TPictureProc& p) { p.ApplyFilterPreset(fpHighPass1); }},
    {"highpass2", "3 x 3 high-pass, level 2", [](TPictureProc& p) { p.ApplyFilterPreset(fpHighPass2); }},
    {"highpass3", "3 x 3 high-pass, level 3", [](TPictureProc& p) { p.ApplyFilterPreset(fpHighPass3); }},
    {"lowpass1", "3 x 3 low-pass, level 1", [](TPictureProc& p) { p.ApplyFilterPreset(fpLowPass1); }},
    {"lowpass2", "3 x 3 low-pass, level 2", [](TPictureProc& p) { p.ApplyFilterPreset(fpLowPass2); }},
    {"redeye", "red-eye removal", [](TPictureProc& p) { p.RemoveRedEyes(); }},
    {"rotate90", "turn by 90 degrees anticlockwise", [](TPictureProc& p) { p.Rotate90(true); }},
    {"rotate-90", "turn by 90 degrees clockwise", [](TPictureProc& p) { p.Rotate90(false); }},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const TIEEffectRow> EffectRows() { return kEffects; }

// A null name is turned away first because strcmp must not be given one. The match is exact, so
// "Blur" does not find "blur", and the returned row belongs to the table and must not be freed.
const TIEEffectRow* FindEffect(const char* name) {
  if (!name) return nullptr;
  for (const TIEEffectRow& row : kEffects)
    if (std::strcmp(row.Name, name) == 0) return &row;
  return nullptr;
}

}  // namespace velmora
