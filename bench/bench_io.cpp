// Streams and detection: the file stream sits under every conversion, so small reads
// and writes through it must cost little more than a memory copy.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imageio/iestream.h"
#include "imageio/pictureio.h"

namespace {

std::string ScratchName(const char* tag) {
  return std::string("/tmp/velmora-bench-io-") + tag + "-" + std::to_string(getpid());
}

constexpr int64_t kFileBytes = 16 << 20;

// Writes 16 MB in pieces of the given size, as codecs write rows and fields.
void BM_IoFileStreamWrite(benchmark::State& state) {
  const int64_t piece = state.range(0);
  const std::vector<uint8_t> data(static_cast<size_t>(piece), 0x5A);
  const std::string name = ScratchName("w");
  for (auto _ : state) {
    velmora::TIEFileStream s(name, velmora::TIEFileStream::Mode::Create);
    for (int64_t done = 0; done < kFileBytes; done += piece) s.WriteBuffer(data.data(), piece);
    benchmark::DoNotOptimize(s.Flush());
  }
  std::remove(name.c_str());
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_IoFileStreamWrite)->Arg(2)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_IoFileStreamRead(benchmark::State& state) {
  const int64_t piece = state.range(0);
  const std::string name = ScratchName("r");
  {
    velmora::TIEFileStream s(name, velmora::TIEFileStream::Mode::Create);
    const std::vector<uint8_t> block(1 << 20, 0x33);
    for (int i = 0; i < 16; ++i) s.WriteBuffer(block.data(), int64_t(block.size()));
  }
  std::vector<uint8_t> buf(static_cast<size_t>(piece));
  for (auto _ : state) {
    velmora::TIEFileStream s(name, velmora::TIEFileStream::Mode::Read);
    int64_t total = 0;
    while (int64_t n = s.Read(buf.data(), piece)) total += n;
    benchmark::DoNotOptimize(total);
  }
  std::remove(name.c_str());
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_IoFileStreamRead)->Arg(2)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_IoDetectStreamFormat(benchmark::State& state) {
  // Noise that runs through every test of the chain without a match.
  std::vector<uint8_t> bytes(4096);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
  velmora::TPictureIO io;
  velmora::TIEBorrowedStream s(bytes.data(), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(io.DetectStreamFormat(s));
}
BENCHMARK(BM_IoDetectStreamFormat);

}  // namespace
