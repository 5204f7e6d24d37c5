/*
 * Parses effect specs into a list, runs that list on a picture, and builds the help text from the
 * effect and adjustment tables. AddEffect looks a name up and sends an adjustment to
 * AddAdjustment, which reads and range-checks its values; an entry joins the list only once it is
 * complete. ApplyEffects does not check the values again, so lists should be built through
 * AddEffect. Entries point at table rows rather than hold copies, so those rows must outlive the
 * list.
 */
#include "cli/cli_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace velmora::cli {

namespace {

// The stream prints up to six significant digits without padding zeros: 1.80 gives "1.8" and 255
// gives "255".
std::string Number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Keeps empty parts: "3,,5" gives "3", "" and "5", and an empty text gives one empty part, which
// is why AddAdjustment does not call it without values.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// A value of parameter p: a number, or for a choice its word or index.
bool ReadValue(const TIEAdjustParam& p, const std::string& text, double* value) {
  for (size_t i = 0; i < p.Choices.size(); ++i)
    if (text == p.Choices[i]) return *value = double(i), true;
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  // An index into the choices must be whole; isfinite above has already refused "inf" and "nan",
  // which strtod accepts. The caller checks the range.
  if (!p.Choices.empty() && v != std::floor(v)) return false;
  *value = v;
  return true;
}

std::string RangeText(const TIEAdjustParam& p) {
  if (p.Choices.empty()) return Number(p.Min) + ".." + Number(p.Max);
  std::string words;
  for (const char* word : p.Choices) words += (words.empty() ? "" : "|") + std::string(word);
  return words;
}

bool AddAdjustment(const TIEAdjustPage& page, const std::string& args, TEffectList* effects, std::string* problem) {
  TEffect effect;
  effect.page = &page;
  effect.values = AdjustDefaults(page);
  std::vector<std::string> parts = args.empty() ? std::vector<std::string>{} : SplitCommas(args);
  // The user filter's 3 x 3 form: nine weights placed in the middle of the 5 x 5 one.
  std::vector<size_t> slots;
  // Up to eleven values are the small form: weights go to slots 6-8, 11-13 and 16-18, then the
  // divisor to 25 and the bias to 26. Twelve or more fill the slots from 0 on as the 5 x 5 form,
  // and no values at all leave the defaults.
  if (page.Op == aoUserFilter && parts.size() <= 11 && !parts.empty()) {
    for (size_t j = 1; j <= 3; ++j)
      for (size_t i = 1; i <= 3; ++i) slots.push_back(j * 5 + i);
    slots.push_back(25), slots.push_back(26);
    effect.values[12] = 0;  // the default identity's centre is replaced by the given kernel
  } else {
    for (size_t i = 0; i < page.Params.size(); ++i) slots.push_back(i);
  }
  if (parts.size() > slots.size())
    return *problem = std::string(page.Name) + " takes at most " + std::to_string(slots.size()) + " values", false;
  // Slots without a part keep their default. Only trailing values can be left out this way, since
  // an empty part is still read as a value.
  for (size_t i = 0; i < parts.size(); ++i) {
    const TIEAdjustParam& p = page.Params[slots[i]];
    double v = 0;
    if (!ReadValue(p, parts[i], &v))
      return *problem = std::string(page.Name) + ": " + p.Name + " \"" + parts[i] + "\" is not " +
                        (p.Choices.empty() ? "a number" : "one of " + RangeText(p)),
             false;
    if (v < p.Min || v > p.Max)
      return *problem = std::string(page.Name) + ": " + p.Name + " " + parts[i] + " is out of range " + RangeText(p),
             false;
    effect.values[slots[i]] = v;
  }
  if (page.Op == aoFft) {
    std::string why;
    if (!FftAvailable(&why)) return *problem = why, false;
  }
  effects->push_back(std::move(effect));
  return true;
}

}  // namespace

bool AddEffect(const std::string& spec, TEffectList* effects, std::string* problem) {
  const size_t equals = spec.find('=');
  const std::string name = spec.substr(0, equals);
  if (const TIEAdjustPage* page = FindAdjustPage(name))
    return AddAdjustment(*page, equals == std::string::npos ? std::string() : spec.substr(equals + 1), effects,
                         problem);
  // A fixed effect is looked up only without '='; with one, row stays null and the second lookup
  // picks between the two messages.
  const TIEEffectRow* row = equals == std::string::npos ? FindEffect(name.c_str()) : nullptr;
  if (!row) {
    if (equals != std::string::npos && FindEffect(name.c_str()))
      return *problem = "effect \"" + name + "\" takes no values", false;
    return *problem = "unknown effect \"" + name + "\" (velmora-cli --help lists them)", false;
  }
  effects->push_back(TEffect{row, nullptr, {}});
  return true;
}

void ApplyEffects(const TEffectList& effects, TIEBitmap& bitmap, TIOParamsVals& params) {
  if (effects.empty()) return;
  const TIEPixelKind before = bitmap.PixelKind();
  const int width = bitmap.Width(), height = bitmap.Height();
  TPictureProc proc(bitmap);
  for (const TEffect& effect : effects) {
    if (effect.row) effect.row->Apply(proc);
    else ApplyAdjustment(bitmap, effect.page->Op, effect.values);
  }
  // A 640 x 480 picture turned to 480 x 640 swaps the recorded sides; another new size is copied
  // from the bitmap. A turned square changes nothing here.
  if (bitmap.Width() != width || bitmap.Height() != height) {
    if (bitmap.Width() == height && bitmap.Height() == width) std::swap(params.Width, params.Height);
    else params.Width = bitmap.Width(), params.Height = bitmap.Height();
  }
  if (bitmap.PixelKind() == before) return;
  switch (bitmap.PixelKind()) {
    case ie8Gray: params.BitsPerSample = 8, params.SamplesPerPixel = 1; break;
    case ie24Bgr: params.BitsPerSample = 8, params.SamplesPerPixel = 3; break;
    default: break;
  }
}

std::string EffectHelp() {
  std::string text = "effects (--effect NAME, repeatable, applied in the order given):\n";
  for (const TIEEffectRow& row : EffectRows()) {
    std::string line = "  " + std::string(row.Name);
    line.resize(std::max<size_t>(line.size() + 1, 14), ' ');
    text += line + row.Description + "\n";
  }
  text += "adjustments (--effect NAME=V1,V2,..., missing trailing values take the default):\n";
  for (const TIEAdjustPage& page : AdjustPages()) {
    std::string line = "  " + std::string(page.Name);
    line.resize(std::max<size_t>(line.size() + 1, 17), ' ');
    text += line + page.Title + ":";
    // The line below is written by hand, so it must be changed along with the filter's parameters
    // or the slot rules in AddAdjustment.
    if (page.Op == aoUserFilter) {
      text += " 9 or 25 weights (-100..100, rows first), divisor -1000..1000 (1), bias -255..255 (0)\n";
      continue;
    }
    for (size_t i = 0; i < page.Params.size(); ++i) {
      const TIEAdjustParam& p = page.Params[i];
      // The default of a choice is an index into Choices, so it must lie within that list.
      text += std::string(i ? "," : "") + " " + p.Name + " " + RangeText(p) + " (" +
              (p.Choices.empty() ? Number(p.Default) : std::string(p.Choices[size_t(p.Default)])) + ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace velmora::cli
