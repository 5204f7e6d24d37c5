#include "proc/proc_rows.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "imageio/ie_threads.h"

namespace velmora::proc {

namespace {
// Below this much work per thread, starting a thread costs more than it saves.
constexpr int64_t kBytesPerThread = 256 * 1024;
}  // namespace

TRows::TRows(TIEBitmap& bitmap) : bitmap_(bitmap) {
  width_ = bitmap.Width();
  height_ = bitmap.Height();
  rowBytes_ = bitmap.RowBytes();
  direct_ = bitmap.Location() != ieTempFile;
  if (height_ <= 0) return;
  if (!direct_) {
    // A row handed out by ScanLine is written back only when the next one is mapped;
    // written back now, the rows mapped here read what the caller last wrote.
    bitmap.ReleaseRow(bitmap.ScanLine(0));
    return;
  }
  rows_.resize(size_t(height_));
  for (int y = 0; y < height_; ++y) rows_[size_t(y)] = bitmap.ScanLine(y);
  // A store that hands out no row is walked through the mapping calls instead.
  if (std::find(rows_.begin(), rows_.end(), nullptr) != rows_.end()) {
    rows_.clear();
    direct_ = false;
  }
}

std::vector<TBand> Bands(int count, int64_t bytesPerItem, bool parallel) {
  if (count <= 0) return {};
  int64_t threads = 1;
  if (parallel) {
    const int64_t work = int64_t(count) * std::max<int64_t>(bytesPerItem, 1);
    threads = std::min<int64_t>({int64_t(UsableCores()), work / kBytesPerThread, count});
  }
  const int64_t n = std::max<int64_t>(threads, 1);
  std::vector<TBand> bands;
  for (int64_t i = 0; i < n; ++i) bands.push_back(TBand{int(count * i / n), int(count * (i + 1) / n)});
  return bands;
}

void RunBands(const std::vector<TBand>& bands, const std::function<void(int band)>& fn) {
  if (bands.empty()) return;
  if (bands.size() == 1) {
    fn(0);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&](int band) {
    try {
      fn(band);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(bands.size() - 1);
  for (size_t i = 1; i < bands.size(); ++i) pool.emplace_back(run, int(i));
  run(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

void ForBands(int count, int64_t bytesPerItem, bool parallel, const std::function<void(int, int)>& fn) {
  const std::vector<TBand> bands = Bands(count, bytesPerItem, parallel);
  RunBands(bands, [&](int band) { fn(bands[size_t(band)].first, bands[size_t(band)].last); });
}

bool SelectsNothing(const TIEMask* mask) {
  if (!mask) return false;
  if (mask->Width() <= 0 || mask->Height() <= 0) return true;
  if (mask->MaskFull()) return false;
  const int bytes = mask->BitsPerPixel() == 1 ? (mask->Width() + 7) / 8 : mask->Width();
  const int tailBits = mask->BitsPerPixel() == 1 ? mask->Width() % 8 : 0;
  for (int y = 0; y < mask->Height(); ++y) {
    const uint8_t* row = mask->MaskScanLine(y);
    for (int i = 0; i < bytes; ++i) {
      uint8_t v = row[i];
      if (tailBits && i == bytes - 1) v &= uint8_t(0xFF00 >> tailBits);
      if (v) return false;
    }
  }
  return true;
}

const TIEMask* WholeOrMask(const TIEMask* mask, int width, int height) {
  if (mask && mask->MaskFull() && mask->Width() >= width && mask->Height() >= height) return nullptr;
  return mask;
}

}  // namespace velmora::proc
