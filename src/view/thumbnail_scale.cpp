/*
 * Shrinks a picture to fit a box, in up to two stages. Shrink converts to premultiplied ARGB, so
 * averaging does not let the colour of transparent pixels bleed in, and gets the output size from
 * FitInto. Without a filter Qt picks the pixels; otherwise BoxReduce first cuts a large picture by
 * a whole factor, and Filtered finishes with a horizontal and a vertical pass weighted by
 * BuildTaps. No state is kept between calls.
 */
#include "view/thumbnail_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::thumbscale {

namespace {

// weights[k] belongs to source pixel first + k. After BuildTaps the weights of one tap add up to
// 1, apart from float rounding.
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

float Kernel(TResampleFilter filter, float x) {
  x = std::fabs(x);
  if (x >= 1.0f) return 0.0f;
  // A smooth step falling from 1 at x = 0 through 0.5 at x = 0.5 to 0 at x = 1.
  if (filter == rfHermite) return (2.0f * x - 3.0f) * x * x + 1.0f;
  return 1.0f - x;  // triangle
}

// For each output position, the source span and its normalised weights. Shrinking widens
// the filter to cover the source pixels that fall on one output pixel.
std::vector<Tap> BuildTaps(int sourceLength, int outLength, TResampleFilter filter) {
  std::vector<Tap> taps(outLength);
  const float scale = float(outLength) / float(sourceLength);
  const float support = scale < 1.0f ? 1.0f / scale : 1.0f;
  for (int i = 0; i < outLength; ++i) {
    // Maps the middle of output pixel i to source coordinates in which whole numbers are pixel
    // centres. Shrinking 8 pixels to 4 gives scale 0.5 and support 2, so output 0 is centred at
    // 0.5.
    const float center = (float(i) + 0.5f) / scale - 0.5f;
    // The + 1 here and the - 1 below leave out pixels exactly at the filter's ends, where the
    // kernel is 0. In the 8 to 4 case the span -1..2 is then clipped to 0..2.
    int first = int(std::floor(center - support)) + 1;
    int last = int(std::ceil(center + support)) - 1;
    first = std::max(first, 0);
    last = std::min(last, sourceLength - 1);
    Tap& tap = taps[i];
    tap.first = first;
    float sum = 0.0f;
    for (int s = first; s <= last; ++s) {
      const float w = Kernel(filter, (float(s) - center) / support);
      tap.weights.push_back(w);
      sum += w;
    }
    if (sum <= 0.0f) {  // nothing under the filter: take the nearest pixel
      tap.first = std::clamp(int(std::lround(center)), 0, sourceLength - 1);
      tap.weights.assign(1, 1.0f);
      continue;
    }
    // Dividing by the sum makes up for weights clipped at the borders, which would otherwise
    // darken and turn partly transparent. For output 0 above, the triangle gives 0.75, 0.75 and
    // 0.25, which become 3/7, 3/7 and 1/7.
    for (float& w : tap.weights) w /= sum;
  }
  return taps;
}

// Averages blocks of factor x factor pixels: cheap first step for a large shrink, so the
// filter runs on a picture about twice the final size.
QImage BoxReduce(const QImage& source, int factor) {
  // Rounding down keeps every block wholly inside the source.
  const int w = source.width() / factor, h = source.height() / factor;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  std::vector<uint32_t> acc(size_t(w) * 4);
  const uint32_t area = uint32_t(factor * factor);
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (int dy = 0; dy < factor; ++dy) {
      const auto* row = reinterpret_cast<const uint32_t*>(source.constScanLine(y * factor + dy));
      for (int x = 0; x < w; ++x) {
        uint32_t* a = &acc[size_t(x) * 4];
        for (int dx = 0; dx < factor; ++dx) {
          const uint32_t p = row[x * factor + dx];
          a[0] += p >> 24; a[1] += (p >> 16) & 0xFF; a[2] += (p >> 8) & 0xFF; a[3] += p & 0xFF;
        }
      }
    }
    auto* outRow = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint32_t* a = &acc[size_t(x) * 4];
      // All four sums are divided by the same area and rounded down, so a colour that did not
      // exceed alpha in the source does not exceed it here.
      outRow[x] = ((a[0] / area) << 24) | ((a[1] / area) << 16) | ((a[2] / area) << 8) | (a[3] / area);
    }
  }
  return out;
}

uint32_t Pack(const float* c) {
  auto channel = [](float v) { return uint32_t(std::clamp(int(v + 0.5f), 0, 255)); };
  const uint32_t a = channel(c[0]);
  // Premultiplied: no colour channel may exceed alpha.
  const uint32_t r = std::min(channel(c[1]), a), g = std::min(channel(c[2]), a), b = std::min(channel(c[3]), a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

QImage Filtered(const QImage& source, QSize out, TResampleFilter filter) {
  const int sw = source.width(), sh = source.height();
  const std::vector<Tap> columns = BuildTaps(sw, out.width(), filter);
  const std::vector<Tap> rows = BuildTaps(sh, out.height(), filter);
  // Horizontal pass into floats, all source rows; then the vertical pass.
  std::vector<float> mid(size_t(sh) * out.width() * 4);
  for (int y = 0; y < sh; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
    float* dst = &mid[size_t(y) * out.width() * 4];
    for (int x = 0; x < out.width(); ++x) {
      const Tap& t = columns[x];
      float c[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint32_t p = row[t.first + int(k)];
        const float w = t.weights[k];
        c[0] += w * float(p >> 24); c[1] += w * float((p >> 16) & 0xFF);
        c[2] += w * float((p >> 8) & 0xFF); c[3] += w * float(p & 0xFF);
      }
      std::copy(c, c + 4, dst + x * 4);
    }
  }
  QImage result(out, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < out.height(); ++y) {
    const Tap& t = rows[y];
    auto* outRow = reinterpret_cast<uint32_t*>(result.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      float c[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        // Row t.first + k of the horizontal result, four floats per pixel. Keeping floats between
        // the passes means rounding happens just once, in Pack.
        const float* p = &mid[(size_t(t.first + int(k)) * out.width() + x) * 4];
        const float w = t.weights[k];
        c[0] += w * p[0]; c[1] += w * p[1]; c[2] += w * p[2]; c[3] += w * p[3];
      }
      outRow[x] = Pack(c);
    }
  }
  return result;
}

}  // namespace

QSize FitInto(QSize source, QSize box) {
  if (source.isEmpty() || box.isEmpty()) return QSize(1, 1);
  if (source.width() <= box.width() && source.height() <= box.height()) return source;
  QSize fitted = source.scaled(box, Qt::KeepAspectRatio);
  // A very flat picture can scale to a zero side: 1000 x 4 into 96 x 96 gives 96 x 0, raised here
  // to 96 x 1.
  return fitted.expandedTo(QSize(1, 1));
}

QImage Shrink(const QImage& source, QSize box, TResampleFilter filter) {
  if (source.isNull()) return {};
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QSize out = FitInto(image.size(), box);
  if (out == image.size()) return image;
  if (filter == rfNone) return image.scaled(out, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Taking the smaller ratio leaves both sides at least twice the output size. For 4000 x 3000
  // into 128 x 128 the output is 128 x 96 and the factor is 15, so the filter runs on 266 x 200.
  const int factor = std::min(image.width() / (2 * out.width()), image.height() / (2 * out.height()));
  if (factor >= 2) image = BoxReduce(image, factor);
  return Filtered(image, out, filter);
}

}  // namespace velmora::thumbscale
