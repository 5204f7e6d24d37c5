// The adjustment operations: colour corrections, filters, distortions and free
// rotation, each with explicit parameters and ranges.
//
// Pixel kinds: operations that make new levels turn a 1-bit picture into 8-bit grey and
// an indexed picture into 24-bit colour first; the per-sample corrections (contrast,
// gamma, levels, HSV, HSL) change an indexed picture through its palette when the whole
// picture is meant. Grey pictures (8, 16 bits, float) keep their kind: a colour
// correction sees a grey pixel as red = green = blue. Morphology keeps a 1-bit picture
// 1-bit (minimum and maximum of two levels), and so does rotation without smoothing.
// Every operation but free rotation changes only the selected pixels when a selection
// mask is given; rotation turns the whole picture.
// The alpha plane, when there is one, goes with the pixels: lens and wave sample it at the
// same source positions as the colour, sharpening sharpens it alike and the user filter
// filters it with its weights scaled to sum 1 (weights summing to 0, edge finders, leave
// it). The colour corrections, equalization, FFT filtering, morphology and the bump map,
// which moves no pixel, leave it as it is.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raster/iebitmap.h"

namespace velmora {

// --- the operations -------------------------------------------------------------------
// Ranges are given beside each parameter; values outside them are clamped.

// GIMP's legacy brightness-contrast on values v in 0..1: brightness b = B/100 first
// (b < 0: v * (1 + b); else v + (1 - v) * b), then contrast with slope
// tan((C/100 + 1) * pi/4) about 0.5. B, C in -100..100.
void AdjustContrast(TIEBitmap& bitmap, double contrast, double brightness, const TIEMask* selection = nullptr);

// Hexcone HSV (A. R. Smith, 1978): hue turned by `hue` degrees (-180..180), saturation
// and value multiplied by (100 + s)/100 and (100 + v)/100 (s, v in -100..100), clamped
// to 0..1.
void AdjustHsv(TIEBitmap& bitmap, double hue, double saturation, double value, const TIEMask* selection = nullptr);

// HSL as in CSS Color 4: hue turned by `hue` degrees (-180..180), saturation and
// lightness multiplied by (100 + s)/100 and (100 + l)/100 (-100..100), clamped. The
// same as ImageMagick's -modulate (100+l),(100+s),(100+hue*100/180) in HSL.
void AdjustHsl(TIEBitmap& bitmap, double hue, double saturation, double lightness, const TIEMask* selection = nullptr);

// Adds red, green and blue levels (-255..255, in 8-bit units) to each channel, clamped.
// A grey picture takes the mean of the three.
void AdjustRgb(TIEBitmap& bitmap, int red, int green, int blue, const TIEMask* selection = nullptr);

// Histogram equalization of the chosen channels over the selected pixels into the
// output range low..high (8-bit units, 0..255): level v goes to
// low + (high - low) * (cdf(v) - cdf(lowest level present)) / (count - that).
// For a grey picture any chosen channel means its one channel.
void EqualizeRange(TIEBitmap& bitmap, int low, int high, bool red, bool green, bool blue,
                   const TIEMask* selection = nullptr);

// Gaussian filtering in the frequency domain (FFTW, loaded on first use): each channel's
// spectrum is multiplied by H(f) = exp(-f^2 / (2 s^2)), s = cutoff/100 * 0.5 cycles per
// pixel (cutoff 1..100); a high-pass uses 1 - H and adds mid-grey, so a flat picture
// stays flat. False with *why when the library cannot be loaded.
enum TIEFftMode : int { fftLowPass = 0, fftHighPass = 1 };
bool FftFilter(TIEBitmap& bitmap, TIEFftMode mode, double cutoff, const TIEMask* selection = nullptr,
               std::string* why = nullptr);
// Whether the FFT library loads; *why names it when it does not.
bool FftAvailable(std::string* why = nullptr);
// The library file FFT filtering loads (for tests: a name that does not exist).
void SetFftLibrary(const std::string& file);
std::string FftLibrary();

// out = max * (v / max)^(1 / gamma), gamma 0.1..10 (above 1 brightens).
void AdjustGamma(TIEBitmap& bitmap, double gamma, const TIEMask* selection = nullptr);

// Unsharp mask: d = v - gaussian(v, sigma = radius), out = v + amount * d where
// |d| >= threshold (8-bit units). amount 0..5, radius 0.1..10 pixels, threshold 0..255.
void Sharpen(TIEBitmap& bitmap, double amount, double radius, int threshold, const TIEMask* selection = nullptr);

// A 5 x 5 convolution (a 3 x 3 kernel is its centre with a zero ring): out =
// round(sum(k * p) / divisor) + bias, clamped; border pixels repeat outward. kernel[0]
// is the top-left weight, rows first; weights -100..100, divisor -1000..1000 (0 counts
// as 1), bias -255..255.
void UserFilter(TIEBitmap& bitmap, const int kernel[25], int divisor, int bias, const TIEMask* selection = nullptr);

// Lambert shading of the picture's luma read as a height field: normal
// n = (-depth * dh/dx, -depth * dh/dy, 1) (Sobel gradients), light from `azimuth`
// degrees (0..360, 0 = from the right, anticlockwise) at `elevation` degrees (1..90);
// out = v * max(0, n . l) / sin(elevation), so flat areas keep their colour. depth 1..50.
void BumpMap(TIEBitmap& bitmap, double azimuth, double elevation, double depth, const TIEMask* selection = nullptr);

// A magnifying lens of radius r = radius/100 of half the shorter side (1..100) at the
// centre (cx, cy in per cent of the width and height): a pixel at distance d < r shows
// the source at distance r * (d / r)^refraction (refraction 1..5; 1 is the identity).
void Lens(TIEBitmap& bitmap, double refraction, double radius, double cx, double cy,
          const TIEMask* selection = nullptr);

// A sine wave: horizontal waves move row y sideways by amplitude * sin(2 pi y /
// wavelength + phase), vertical ones move column x up and down. amplitude 0..100,
// wavelength 2..1000 pixels, phase 0..360 degrees. Bilinear, border pixels repeat.
enum TIEWaveDir : int { wvHorizontal = 0, wvVertical = 1 };
void Wave(TIEBitmap& bitmap, double amplitude, double wavelength, double phase, TIEWaveDir direction,
          const TIEMask* selection = nullptr);

// Grey-level morphology with a (2 radius + 1) square window (radius 1..25), border
// pixels repeating: erode takes the minimum, dilate the maximum, open erodes then
// dilates, close dilates then erodes (ImageMagick's -morphology OP Square:radius).
enum TIEMorphOp : int { mpErode = 0, mpDilate = 1, mpOpen = 2, mpClose = 3 };
void Morphology(TIEBitmap& bitmap, TIEMorphOp op, int radius, const TIEMask* selection = nullptr);

// Turns the whole picture by `angle` degrees anticlockwise (-360..360); the picture
// grows to hold the turned one (sides floor(w |cos| + h |sin| + 0.5) and the mirror).
// New corners take the background; transparent ones get an alpha plane. Multiples of
// 90 degrees are exact quarter turns. Smoothing: nearest pixel or bilinear.
enum TIERotateBackground : int { rbBlack = 0, rbWhite = 1, rbTransparent = 2 };
void RotateFree(TIEBitmap& bitmap, double angle, TIERotateBackground background, bool smooth);

// --- the pages: names, parameters and ranges, for the dialog and the command line --------

enum TIEAdjustOp : int {
  aoContrast, aoHsv, aoHsl, aoRgb, aoEqualize, aoFft, aoGamma,
  aoSharpen, aoUserFilter, aoBumpMap, aoLens, aoWave, aoMorph, aoRotate,
};

struct TIEAdjustParam {
  const char* Name;        // lower case, for help, the dialog's labels and messages
  double Min, Max, Default;
  int Decimals;            // 0: whole numbers
  std::span<const char* const> Choices;  // non-empty: the value is the index of a word
};

struct TIEAdjustPage {
  TIEAdjustOp Op;
  const char* Name;        // the command line's effect name
  const char* Title;       // the dialog's page title
  std::span<const TIEAdjustParam> Params;
};

// The fourteen pages, in the dialog's order.
std::span<const TIEAdjustPage> AdjustPages();
const TIEAdjustPage* FindAdjustPage(std::string_view name);
const TIEAdjustPage& AdjustPage(TIEAdjustOp op);
// The parameters' default values.
std::vector<double> AdjustDefaults(const TIEAdjustPage& page);

// Runs the page's operation with one value per parameter (clamped into range; missing
// ones take their defaults). False with *why when it cannot run (FFT library missing)
// or `cancel` was set while it ran (the picture is then left part-done: run on a copy).
bool ApplyAdjustment(TIEBitmap& bitmap, TIEAdjustOp op, std::span<const double> values,
                     const TIEMask* selection = nullptr, std::string* why = nullptr,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora
