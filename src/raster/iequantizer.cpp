/*
 * Turns a picture into a palette of at most 256 colours and then maps packed colours to indices in
 * it. The TIEQuantizer constructor does the heavy work: it tests for gray, tries to collect the
 * distinct colours, and falls back to splitting a histogram or training a network. It writes the
 * palette out and leaves the chosen structure in Impl with method_ naming it. ColorIndex later
 * switches on method_ and asks that same structure, so the indices it returns match the order in
 * which the palette was written. Pixel rows are read as blue, green, red bytes throughout.
 */
#include "raster/iequantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "raster/iebitmap.h"

namespace velmora {

namespace {

// Blue lands in the low byte and the top byte stays zero, which keeps every packed pixel distinct
// from ColorTable's empty marker.
inline uint32_t PixelAt(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }

// Open-addressing set of packed colours that remembers the order of first appearance.
class ColorTable {
 public:
  // Rounds four times the capacity up to a power of two, so that mask_ can replace a modulo:
  // capacity 17 needs 68 and gets 128 slots. The table never grows. Callers must stay within the
  // capacity, because both probe loops end only at a match or an empty slot.
  explicit ColorTable(int capacity) {
    int size = 1;
    while (size < capacity * 4) size <<= 1;
    keys_.assign(size_t(size), kEmpty);
    values_.assign(size_t(size), 0);
    mask_ = uint32_t(size - 1);
  }
  // Index of the colour, or -1 when absent.
  int Find(uint32_t color) const {
    for (uint32_t slot = Hash(color);; slot = (slot + 1) & mask_) {
      if (keys_[slot] == color) return values_[slot];
      if (keys_[slot] == kEmpty) return -1;
    }
  }
  // Adds the colour with the next index; returns its index.
  int Insert(uint32_t color) {
    // Linear probing with the same sequence as Find. A repeated colour returns its old index and
    // leaves count_ and order_ untouched, so order_[i] is the colour with index i.
    for (uint32_t slot = Hash(color);; slot = (slot + 1) & mask_) {
      if (keys_[slot] == color) return values_[slot];
      if (keys_[slot] == kEmpty) {
        keys_[slot] = color;
        values_[slot] = count_;
        order_.push_back(color);
        return count_++;
      }
    }
  }
  int Count() const { return count_; }
  const std::vector<uint32_t>& Order() const { return order_; }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  // The product wraps modulo 2^32 by unsigned arithmetic; the shift drops its lowest bits before
  // the mask picks the slot.
  uint32_t Hash(uint32_t c) const { return (c * 2654435761u >> 7) & mask_; }
  std::vector<uint32_t> keys_;
  std::vector<int> values_;
  std::vector<uint32_t> order_;
  uint32_t mask_ = 0;
  int count_ = 0;
};

// ---------------------------------------------------------------------------------------
// Variance-split quantizer over a 32 x 32 x 32 histogram of 5-bit colours.

constexpr double kNoSplitScore = 17523.6;

// Red is the most significant part, and bins of 0 to 31 give cells 0 to 32767. BuildLookup takes
// the number apart again, so both must agree on the layout.
inline int CellOf(int r5, int g5, int b5) { return r5 * 1024 + g5 * 32 + b5; }

struct Box {
  int64_t count = 0;
  int64_t hist[3][32] = {};
  int low[3] = {0, 0, 0}, high[3] = {32, 32, 32};  // [low, high) in bins
  double mean[3] = {0, 0, 0};
  double error = 0;
};

// Starts with one box over the whole colour cube and keeps splitting the box with the largest
// error until the requested number is reached or no box can be split. The result can hold fewer
// boxes than asked for.
class VarianceSplit {
 public:
  VarianceSplit(const std::vector<int64_t>& cells, int64_t totalPixels, int colors)
      : cells_(cells), total_(totalPixels) {
    Box first;
    Recount(first, false);
    boxes_.push_back(first);
    while (int(boxes_.size()) < colors) {
      int best = -1;
      for (int i = 0; i < int(boxes_.size()); ++i)
        if (boxes_[size_t(i)].error > 0 && (best < 0 || boxes_[size_t(i)].error > boxes_[size_t(best)].error)) best = i;
      if (best < 0) break;
      Box second;
      // Split leaves the box unchanged when it fails. Clearing its error takes it out of the
      // search above; otherwise the loop would pick the same box forever.
      if (Split(boxes_[size_t(best)], second)) boxes_.push_back(second);
      else boxes_[size_t(best)].error = 0;
    }
    BuildLookup();
  }

  int BoxCount() const { return int(boxes_.size()); }
  TIEBgr Entry(int k) const {
    const Box& b = boxes_[size_t(k)];
    // A bin is eight levels wide, so a mean of 12.4 becomes bin 12 and level 96, and bin 31 gives
    // 248.
    auto level = [](double m) { return uint8_t(std::min(255, int(std::nearbyint(m)) * 8)); };
    return MakeBgr(level(b.mean[0]), level(b.mean[1]), level(b.mean[2]));
  }
  int Index(uint32_t packed) const {
    const int b5 = int(packed & 0xFF) >> 3, g5 = int((packed >> 8) & 0xFF) >> 3, r5 = int((packed >> 16) & 0xFF) >> 3;
    return lookup_[size_t(CellOf(r5, g5, b5))];
  }

 private:
  // Fills the per-channel histograms of the box's cell range; optionally tightens the
  // ranges to non-empty bins; then means and error.
  void Recount(Box& box, bool tighten) {
    box.count = 0;
    std::memset(box.hist, 0, sizeof(box.hist));
    for (int r = box.low[0]; r < box.high[0]; ++r)
      for (int g = box.low[1]; g < box.high[1]; ++g)
        for (int b = box.low[2]; b < box.high[2]; ++b) {
          const int64_t n = cells_[size_t(CellOf(r, g, b))];
          if (!n) continue;
          box.count += n;
          box.hist[0][r] += n;
          box.hist[1][g] += n;
          box.hist[2][b] += n;
        }
    // A non-zero count means each channel has a non-empty bin, which is what stops the two loops
    // inside. The bins cut away are empty, so the counts need no second pass.
    if (tighten && box.count > 0) {
      for (int c = 0; c < 3; ++c) {
        while (box.hist[c][box.low[c]] == 0) ++box.low[c];
        while (box.hist[c][box.high[c] - 1] == 0) --box.high[c];
      }
    }
    Measure(box);
  }

  // Uses the identity that the sum of squared deviations equals the sum of squares minus count
  // times mean squared. One pixel in bin 10 and one in bin 20 give a mean of 15 and 500 - 2 * 225
  // = 50 for that channel.
  void Measure(Box& box) const {
    box.error = 0;
    for (int c = 0; c < 3; ++c) {
      double sum = 0, squares = 0;
      for (int bin = box.low[c]; bin < box.high[c]; ++bin) {
        sum += double(bin) * double(box.hist[c][bin]);
        squares += double(bin) * double(bin) * double(box.hist[c][bin]);
      }
      box.mean[c] = box.count > 0 ? sum / double(box.count) : 0;
      box.error += squares - double(box.count) * box.mean[c] * box.mean[c];
    }
    box.error = total_ > 0 ? box.error / double(total_) : 0;
  }

  // Best cut of one channel; false when no cut leaves both halves non-empty.
  bool BestCut(const Box& box, int c, int* cut) const {
    // Candidates run from halfway between the low edge and the mean to halfway between the mean
    // and the high edge. Pixels in bins 10 and 20, one each, give low 10, mean 15, high 21, so
    // from is 12 (12.5 rounds to even) and to is 18.
    const int from = int(std::nearbyint((box.low[c] + box.mean[c]) / 2));
    const int to = int(std::nearbyint((box.mean[c] + box.high[c]) / 2));
    int64_t below = 0;
    double s = 0;
    // Accumulates the bins before the first candidate, so that below and s cover everything up to
    // and including cand inside the main loop.
    for (int bin = box.low[c]; bin < from; ++bin) {
      below += box.hist[c][bin];
      s += double(bin) * double(box.hist[c][bin]) / double(box.count);
    }
    double bestScore = -1;
    for (int cand = from; cand <= to && cand < box.high[c]; ++cand) {
      if (cand >= box.low[c]) {
        below += box.hist[c][cand];
        s += double(cand) * double(box.hist[c][cand]) / double(box.count);
      }
      // Nothing is left above this cut, nor above a later one, since below cannot shrink. Leaving
      // here also keeps the divisor of the score above zero.
      if (below >= box.count) break;
      if (below <= 0) continue;
      // s is the share of the mean contributed by bins up to cand, so d is the share from the bins
      // above. In the example of bins 10 and 20, s is 5, d is 10 and the score is 1 / 1 * 100;
      // later candidates only tie, so the cut stays at 12.
      const double d = box.mean[c] - s;
      const double score = double(below) / double(box.count - below) * d * d;
      if (score > bestScore) {
        bestScore = score;
        *cut = cand;
      }
    }
    return bestScore >= 0;
  }

  // Tries a cut in each channel that spans more than one bin and keeps the pair with the lowest
  // summed error; on a tie the earlier channel wins. The box is overwritten only after all
  // channels have been tried, because each trial starts from it.
  bool Split(Box& box, Box& second) {
    double bestScore = kNoSplitScore;
    int bestChannel = -1, bestCut = 0;
    Box bestA, bestB;
    for (int c = 0; c < 3; ++c) {
      if (box.high[c] - box.low[c] <= 1) continue;
      int cut = 0;
      double score = kNoSplitScore;
      Box a = box, b = box;
      if (BestCut(box, c, &cut)) {
        // The cut bin belongs to the lower half, as high is exclusive. A cut at 12 gives ranges
        // ending at 13 and starting at 13, which Recount then tightens to the occupied bins.
        a.high[c] = cut + 1;
        b.low[c] = cut + 1;
        Recount(a, true);
        Recount(b, true);
        if (a.count > 0 && b.count > 0) score = a.error + b.error;
      }
      if (score < bestScore) {
        bestScore = score;
        bestChannel = c;
        bestCut = cut;
        bestA = a;
        bestB = b;
      }
    }
    (void)bestCut;
    if (bestChannel < 0) return false;
    box = bestA;
    second = bestB;
    return true;
  }

  void BuildLookup() {
    // Boxes never overlap, so the order in which they are written does not matter, and -1 marks
    // the cells that no box covers.
    lookup_.assign(32768, -1);
    for (int k = 0; k < int(boxes_.size()); ++k) {
      const Box& b = boxes_[size_t(k)];
      for (int r = b.low[0]; r < b.high[0]; ++r)
        for (int g = b.low[1]; g < b.high[1]; ++g)
          for (int bl = b.low[2]; bl < b.high[2]; ++bl) lookup_[size_t(CellOf(r, g, bl))] = int16_t(k);
    }
    // Cells between the tightened boxes hold no pixel of the source; give them the
    // nearest entry so that any colour gets a sensible index.
    for (int cell = 0; cell < 32768; ++cell) {
      if (lookup_[size_t(cell)] >= 0) continue;
      // Undoes CellOf. The distance below is measured in bins against the box means, and on equal
      // distance the lower index wins.
      const int r = cell >> 10, g = (cell >> 5) & 31, bl = cell & 31;
      int best = 0;
      double bestD = 1e300;
      for (int k = 0; k < int(boxes_.size()); ++k) {
        const Box& b = boxes_[size_t(k)];
        const double dr = r - b.mean[0], dg = g - b.mean[1], db = bl - b.mean[2];
        const double d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
          bestD = d;
          best = k;
        }
      }
      lookup_[size_t(cell)] = int16_t(best);
    }
  }

  // Refers to the caller's histogram and is read only by Recount during construction; Entry and
  // Index work from boxes_ and lookup_.
  const std::vector<int64_t>& cells_;
  int64_t total_;
  std::vector<Box> boxes_;
  std::vector<int16_t> lookup_;
};

// ---------------------------------------------------------------------------------------
// NeuQuant neural-network quantizer (Dekker 1994) with its published constants.

class NeuQuant {
 public:
  static constexpr int kCycles = 100;
  static constexpr int kNetBiasShift = 4;  // colour values scaled by 16
  static constexpr int kIntBiasShift = 16;
  // Stands for 1.0 in freq_ and bias_. kBeta is therefore 64, or 1/1024, and kBetaGamma is again
  // 65536.
  static constexpr int kIntBias = 1 << kIntBiasShift;
  static constexpr int kGammaShift = 10;
  static constexpr int kBetaShift = 10;
  static constexpr int kBeta = kIntBias >> kBetaShift;
  static constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
  static constexpr int kRadiusBiasShift = 6;
  static constexpr int kRadiusBias = 1 << kRadiusBiasShift;
  static constexpr int kRadiusDec = 30;
  static constexpr int kAlphaBiasShift = 10;
  static constexpr int kInitAlpha = 1 << kAlphaBiasShift;
  static constexpr int kRadBiasShift = 8;
  static constexpr int kRadBias = 1 << kRadBiasShift;
  // Full strength for the radPower_ weights: 1024 for alpha times 256 for the distance falloff, or
  // 262144.
  static constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
  static constexpr int kPrimes[4] = {499, 491, 487, 503};

  // Spreads the neurons evenly along the gray diagonal and gives each an equal frequency of 1/n.
  // With 256 neurons, number 128 starts at 2048, which is level 128 times 16. The fourth element
  // keeps the original number through the later sort. The three steps must run in this order:
  // Unbias saves the palette before BuildIndex reorders net_, and BuildIndex needs values of
  // 0..255.
  NeuQuant(TIEBitmap& source, int neurons, int sampleFactor) : n_(neurons) {
    net_.assign(size_t(n_), {0, 0, 0, 0});
    bias_.assign(size_t(n_), 0);
    freq_.assign(size_t(n_), kIntBias / n_);
    radPower_.assign(size_t(std::max(n_ >> 3, 1)), 0);
    for (int i = 0; i < n_; ++i) {
      const int v = (i << (kNetBiasShift + 8)) / n_;
      net_[size_t(i)] = {v, v, v, i};
    }
    Learn(source, sampleFactor);
    Unbias();
    BuildIndex();
  }

  // Reads the copy made before sorting, so i is the same number that Search returns from p[3].
  TIEBgr Entry(int i) const {
    const auto& p = trained_[size_t(i)];
    return TIEBgr{uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])};
  }

  // Finds the entry with the smallest sum of channel differences. It starts at the indexed
  // position for g and walks outwards both ways; as net_ is sorted by green, a side is finished
  // once its green difference alone reaches the best distance. The starting bound of 1000 exceeds
  // the largest possible distance, 765.
  int Search(int b, int g, int r) const {
    int bestD = 1000, best = -1;
    int i = index_[size_t(g)], j = i - 1;
    while (i < n_ || j >= 0) {
      if (i < n_) {
        const auto& p = net_[size_t(i)];
        int dist = p[1] - g;
        if (dist >= bestD) {
          i = n_;
        } else {
          ++i;
          if (dist < 0) dist = -dist;
          dist += std::abs(p[0] - b);
          if (dist < bestD) {
            dist += std::abs(p[2] - r);
            if (dist < bestD) {
              bestD = dist;
              best = p[3];
            }
          }
        }
      }
      if (j >= 0) {
        const auto& p = net_[size_t(j)];
        int dist = g - p[1];
        if (dist >= bestD) {
          j = -1;
        } else {
          --j;
          if (dist < 0) dist = -dist;
          dist += std::abs(p[0] - b);
          if (dist < bestD) {
            dist += std::abs(p[2] - r);
            if (dist < bestD) {
              bestD = dist;
              best = p[3];
            }
          }
        }
      }
    }
    return best < 0 ? 0 : best;
  }

 private:
  // Finds the neuron nearest to the colour and also the nearest after subtracting bias, and
  // returns the second. Neurons that rarely win gain bias and so get their turn, while a frequent
  // winner is held back.
  int Contest(int b, int g, int r) {
    int bestD = INT32_MAX, bestBiasD = INT32_MAX, bestPos = -1, bestBiasPos = -1;
    for (int i = 0; i < n_; ++i) {
      const auto& p = net_[size_t(i)];
      const int dist = std::abs(p[0] - b) + std::abs(p[1] - g) + std::abs(p[2] - r);
      if (dist < bestD) {
        bestD = dist;
        bestPos = i;
      }
      const int biasDist = dist - (bias_[size_t(i)] >> (kIntBiasShift - kNetBiasShift));
      if (biasDist < bestBiasD) {
        bestBiasD = biasDist;
        bestBiasPos = i;
      }
      // Frequency decays by 1/1024 and bias grows by 1024 times that loss: 2048 loses 2 and adds
      // 2048 to the bias. The nearest neuron then pays 65536 of bias, which counts as 16 units of
      // distance, or one colour level, in the next contest.
      const int betaFreq = freq_[size_t(i)] >> kBetaShift;
      freq_[size_t(i)] -= betaFreq;
      bias_[size_t(i)] += betaFreq << kGammaShift;
    }
    freq_[size_t(bestPos)] += kBeta;
    bias_[size_t(bestPos)] -= kBetaGamma;
    return bestBiasPos;
  }

  // Moves the neuron by alpha/1024 of its distance to the colour: with alpha 512, a value of 1600
  // moves to 1200 for a target of 800.
  void AlterSingle(int alpha, int i, int b, int g, int r) {
    auto& p = net_[size_t(i)];
    p[0] -= (alpha * (p[0] - b)) / kInitAlpha;
    p[1] -= (alpha * (p[1] - g)) / kInitAlpha;
    p[2] -= (alpha * (p[2] - r)) / kInitAlpha;
  }

  void AlterNeighbours(int rad, int i, int b, int g, int r) {
    // Both bounds are exclusive, so neighbours at distances 1 to rad - 1 move. q is that distance
    // and stays inside radPower_; weight 0 is not used, as AlterSingle has already moved the
    // winner.
    const int lo = std::max(i - rad, -1), hi = std::min(i + rad, n_);
    int j = i + 1, k = i - 1, q = 0;
    while (j < hi || k > lo) {
      const int64_t a = radPower_[size_t(++q)];
      if (j < hi) {
        auto& p = net_[size_t(j++)];
        p[0] -= int((a * (p[0] - b)) / kAlphaRadBias);
        p[1] -= int((a * (p[1] - g)) / kAlphaRadBias);
        p[2] -= int((a * (p[2] - r)) / kAlphaRadBias);
      }
      if (k > lo) {
        auto& p = net_[size_t(k--)];
        p[0] -= int((a * (p[0] - b)) / kAlphaRadBias);
        p[1] -= int((a * (p[1] - g)) / kAlphaRadBias);
        p[2] -= int((a * (p[2] - r)) / kAlphaRadBias);
      }
    }
  }

  // Weights fall off with the square of the distance. For rad 32 and distance 16 the factor is 192
  // of 256, so neighbours move three quarters as far as alpha alone would take them. A rad of 0
  // skips the loop and with it the division.
  void SetRadPower(int rad, int alpha) {
    for (int i = 0; i < rad; ++i)
      radPower_[size_t(i)] = int(int64_t(alpha) * (((int64_t(rad) * rad - int64_t(i) * i) * kRadBias) / (int64_t(rad) * rad)));
  }

  void Learn(TIEBitmap& source, int sampleFactor) {
    const int w = source.Width(), h = source.Height();
    const int64_t pixels = int64_t(w) * h;
    const int64_t bytes = pixels * 3;
    const int alphaDec = 30 + (sampleFactor - 1) / 3;
    const int64_t samplePixels = pixels / sampleFactor;
    // Sets the number of samples between two reductions of alpha and radius, giving about 100
    // reductions in a run: 100000 samples reduce them after every 1000. The minimum of 1 keeps the
    // modulo below valid.
    int64_t delta = samplePixels / kCycles;
    if (delta == 0) delta = 1;
    int alpha = kInitAlpha;
    int radius = (n_ >> 3) * kRadiusBias;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    SetRadPower(rad, alpha);
    // The step counts pixels. A prime that does not divide the byte count shares no factor with
    // the pixel count, so the walk scatters over the picture and visits each pixel once before
    // repeating. The last prime is the fallback when the first three all divide it.
    int step = kPrimes[3];
    for (int k = 0; k < 3; ++k)
      if (bytes % kPrimes[k] != 0) {
        step = kPrimes[k];
        break;
      }
    int64_t pos = 0;
    for (int64_t i = 0; i < samplePixels;) {
      const uint8_t* row = source.ScanLine(int(pos / w));
      const uint8_t* p = row ? row + (pos % w) * 3 : nullptr;
      const int b = p ? p[0] << kNetBiasShift : 0;
      const int g = p ? p[1] << kNetBiasShift : 0;
      const int r = p ? p[2] << kNetBiasShift : 0;
      const int j = Contest(b, g, r);
      AlterSingle(alpha, j, b, g, r);
      if (rad) AlterNeighbours(rad, j, b, g, r);
      pos += step;
      if (pos >= pixels) pos %= pixels;
      ++i;
      if (i % delta == 0) {
        alpha -= alpha / alphaDec;
        radius -= radius / kRadiusDec;
        rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        SetRadPower(rad, alpha);
      }
    }
  }

  void Unbias() {
    // Drops the 4 fraction bits. The clamp matters beyond the palette, since BuildIndex uses the
    // green value as a position in a table of 256.
    for (auto& p : net_)
      for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c] >> kNetBiasShift, 0, 255);
    trained_ = net_;  // palette order is the training order
  }

  // Sorts the network by green and indexes it by green value.
  void BuildIndex() {
    // A green value that occurs maps to the middle of its run, a missing one to the start of the
    // next higher run, and values above the largest to the last entry. Sorted greens 10, 10, 10,
    // 20 give index_[10] = 1, and 3 from 11 upwards.
    index_.assign(256, 0);
    int previous = 0, start = 0;
    for (int i = 0; i < n_; ++i) {
      int smallPos = i, smallVal = net_[size_t(i)][1];
      for (int j = i + 1; j < n_; ++j)
        if (net_[size_t(j)][1] < smallVal) {
          smallPos = j;
          smallVal = net_[size_t(j)][1];
        }
      if (i != smallPos) std::swap(net_[size_t(i)], net_[size_t(smallPos)]);
      if (smallVal != previous) {
        index_[size_t(previous)] = (start + i) >> 1;
        for (int j = previous + 1; j < smallVal; ++j) index_[size_t(j)] = i;
        previous = smallVal;
        start = i;
      }
    }
    index_[size_t(previous)] = (start + n_ - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j) index_[size_t(j)] = n_ - 1;
  }

  int n_;
  std::vector<std::array<int, 4>> net_, trained_;
  std::vector<int> bias_, freq_, radPower_, index_;
};

int SampleFactor(int64_t pixels, int quality) {
  // Maps quality 100 to factor 1, which takes as many samples as there are pixels, and quality 0
  // to factor 30. A negative quality derives the factor from the size: 76800 pixels give 8.57,
  // rounded to 9.
  if (quality >= 0) return int(std::nearbyint((100 - std::min(quality, 100)) / 100.0 * 29)) + 1;
  if (pixels < 2000) return 1;
  const double f = std::nearbyint((double(pixels) * 13 - 26000) / 148000 + 2);
  return int(std::clamp(f, 1.0, 30.0));
}

}  // namespace

// At most one of exact, split and neural is set, matching method_. Indexed pictures use
// sourcePalette instead, and the gray ramp needs just colors.
struct TIEQuantizer::Impl {
  int colors = 0;
  bool gray = false;
  bool indexed = false;
  std::unique_ptr<ColorTable> exact;
  std::unique_ptr<VarianceSplit> split;
  std::unique_ptr<NeuQuant> neural;
  std::vector<TIEBgr> sourcePalette;
  // Answers of the network search by packed colour, filled on first use (index + 1,
  // 0 = not asked yet): a photo has far fewer distinct colours than pixels.
  struct FreeDeleter {
    // The cache comes from calloc and so has to be released with free, not delete.
    void operator()(void* p) const { std::free(p); }
  };
  mutable std::unique_ptr<uint16_t[], FreeDeleter> cachedIndex;
  mutable bool cacheFailed = false;

  int NeuralIndex(uint32_t packed) const {
    packed &= 0xFFFFFF;
    if (!cachedIndex && !cacheFailed) {
      // One 16-bit slot for each 24-bit colour, 32 MB in all, zeroed by calloc so that each slot
      // starts as not asked. After a failed allocation cacheFailed prevents further attempts, and
      // each call searches the network directly.
      cachedIndex.reset(static_cast<uint16_t*>(std::calloc(size_t(1) << 24, sizeof(uint16_t))));
      cacheFailed = !cachedIndex;
    }
    if (!cachedIndex) return Search(packed);
    uint16_t& slot = cachedIndex[packed];
    if (slot == 0) slot = uint16_t(Search(packed) + 1);
    return slot - 1;
  }
  int Search(uint32_t packed) const {
    return neural->Search(int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF));
  }
};

namespace {

// An indexed picture is judged by its palette alone, whether or not pixels use the entries. For
// 24-bit pictures the scan stops at the first coloured pixel.
bool SourceIsGray(TIEBitmap& source) {
  const TIEPixelKind kind = source.PixelKind();
  if (kind == ie8Indexed) {
    for (int i = 0; i < source.PaletteCount(); ++i) {
      const TIEBgr c = source.Palette(i);
      if (c.r != c.g || c.g != c.b) return false;
    }
    return true;
  }
  if (kind != ie24Bgr) return true;
  const int w = source.Width(), h = source.Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = source.ScanLine(y);
    if (!p) continue;
    for (int x = 0; x < w; ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

// Distinct colours in row order, giving up once there are more than `limit`.
std::unique_ptr<ColorTable> CollectColors(TIEBitmap& source, int limit) {
  // One place more than the limit, because the colour that exceeds it is inserted before the count
  // is checked.
  auto table = std::make_unique<ColorTable>(limit + 1);
  const int w = source.Width(), h = source.Height();
  // Remembers the previous pixel so that runs of one colour skip the table; the starting value
  // cannot equal a 24-bit colour.
  uint32_t last = 0xFFFFFFFFu;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = source.ScanLine(y);
    if (!p) continue;
    for (int x = 0; x < w; ++x, p += 3) {
      const uint32_t c = PixelAt(p);
      if (c == last) continue;
      last = c;
      table->Insert(c);
      if (table->Count() > limit) return nullptr;
    }
  }
  return table;
}

std::vector<int64_t> Histogram5(TIEBitmap& source) {
  std::vector<int64_t> cells(32768, 0);
  const int w = source.Width(), h = source.Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = source.ScanLine(y);
    if (!p) continue;
    for (int x = 0; x < w; ++x, p += 3) ++cells[size_t(CellOf(p[2] >> 3, p[1] >> 3, p[0] >> 3))];
  }
  return cells;
}

}  // namespace

TIEQuantizer::TIEQuantizer(TIEBitmap& source, int colors, int quality, TIEBgr* paletteOut)
    : impl_(std::make_unique<Impl>()) {
  Impl& q = *impl_;
  q.colors = std::clamp(colors, 1, 256);
  const TIEPixelKind kind = source.PixelKind();
  const int w = source.Width(), h = source.Height();
  if (kind == ieNoPixels || w <= 0 || h <= 0) {
    method_ = Method::None;
    return;
  }
  q.gray = SourceIsGray(source);
  // Gray 24-bit pictures skip this branch and get the even ramp at the end, even when their exact
  // shades would fit.
  if (kind == ie24Bgr && !q.gray) {
    q.exact = CollectColors(source, q.colors);
    if (q.exact) {
      method_ = Method::Exact;
      const auto& order = q.exact->Order();
      for (size_t i = 0; i < order.size(); ++i) paletteOut[i] = UnpackBgr(order[i]);
      return;
    }
    if (q.colors < 128) {
      const std::vector<int64_t> cells = Histogram5(source);
      q.split = std::make_unique<VarianceSplit>(cells, int64_t(w) * h, q.colors);
      method_ = Method::VarianceSplit;
      for (int k = 0; k < q.split->BoxCount(); ++k) paletteOut[k] = q.split->Entry(k);
    } else {
      q.neural = std::make_unique<NeuQuant>(source, q.colors, SampleFactor(int64_t(w) * h, quality));
      method_ = Method::NeuQuant;
      for (int k = 0; k < q.colors; ++k) paletteOut[k] = q.neural->Entry(k);
    }
    return;
  }
  if (kind == ie8Indexed) {
    q.indexed = true;
    method_ = Method::Indexed;
    // A palette longer than the requested number is cut off, not reduced; ColorIndex then sends
    // colours of the dropped entries to the nearest kept one.
    const int count = std::min(q.colors, source.PaletteCount());
    q.sourcePalette.resize(size_t(count));
    for (int i = 0; i < count; ++i) paletteOut[i] = q.sourcePalette[size_t(i)] = source.Palette(i);
    return;
  }
  method_ = Method::Gray;
  for (int i = 0; i < q.colors; ++i) {
    // Spaces the levels 256 / colors apart from black: four colours give 0, 64, 128 and 192.
    const int v = std::min(255, int(std::nearbyint(256.0 / q.colors * i)));
    paletteOut[i] = TIEBgr{uint8_t(v), uint8_t(v), uint8_t(v)};
  }
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
TIEQuantizer::~TIEQuantizer() = default;

bool TIEQuantizer::IsGraySource() const { return impl_->gray; }

int TIEQuantizer::ColorIndex(uint32_t packedColor) const {
  const Impl& q = *impl_;
  const int b = int(packedColor & 0xFF), g = int((packedColor >> 8) & 0xFF), r = int((packedColor >> 16) & 0xFF);
  switch (method_) {
    // Gives -1 for a colour that did not occur in the source; the other methods always return an
    // index of 0 or more.
    case Method::Exact: return q.exact->Find(packedColor & 0xFFFFFF);
    // Red stands for all three channels. With four colours, 100 gives 1.56 and index 2, while 255
    // would round to 4 and is held at 3.
    case Method::Gray: return std::min(q.colors - 1, int(std::nearbyint(double(r) * q.colors / 256.0)));
    case Method::VarianceSplit: return q.split->Index(packedColor);
    case Method::NeuQuant: return q.NeuralIndex(packedColor);
    case Method::Indexed: {
      // The first equal entry; a colour that is not in the palette gets the nearest.
      int best = 0, bestD = INT32_MAX;
      for (int i = 0; i < int(q.sourcePalette.size()); ++i) {
        const TIEBgr c = q.sourcePalette[size_t(i)];
        const int d = std::abs(c.r - r) + std::abs(c.g - g) + std::abs(c.b - b);
        if (d == 0) return i;
        if (d < bestD) {
          bestD = d;
          best = i;
        }
      }
      return best;
    }
    case Method::None: break;
  }
  return 0;
}

}  // namespace velmora
