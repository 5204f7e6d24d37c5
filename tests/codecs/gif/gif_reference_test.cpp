// Every GIF of the public test set against its reference decode, and every GIF (valid
// or not) through the reader without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "codecs/gif/giffilter.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct RefRow {
  std::string path, reference;
};

std::vector<RefRow> GifRowsWithReference() {
  std::vector<RefRow> rows;
  for (const test::TestDataRow& r : test::TestDataRows("gif"))
    if (!r.reference.empty()) rows.push_back({r.path, r.reference.substr(0, r.reference.find(';'))});
  return rows;
}

// Pixels opaque in the reference must match ours exactly and be opaque in ours; pixels
// transparent in the reference must be transparent in ours or show the background.
int64_t Mismatches(const test::Rgba& ours, const test::Rgba& ref, uint8_t bgR, uint8_t bgG, uint8_t bgB) {
  int64_t bad = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* r = ref.At(x, y);
      const uint8_t* o = ours.At(x, y);
      if (r[3] == 255) {
        bad += o[3] != 255 || o[0] != r[0] || o[1] != r[1] || o[2] != r[2];
      } else if (r[3] == 0) {
        bad += o[3] != 0 && !(o[0] == bgR && o[1] == bgG && o[2] == bgB);
      }
    }
  return bad;
}

TEST(GifReference, DecodesLikeTheReferences) {
  const std::vector<RefRow> rows = GifRowsWithReference();
  ASSERT_GE(rows.size(), 8u);
  std::vector<std::string> framesAlone;
  for (const RefRow& row : rows) {
    SCOPED_TRACE(row.path);
    // image-rs references are the first frame, Pillow's the second as composed.
    const int index = row.path.find("/pillow/") != std::string::npos ? 1 : 0;
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    params.GifImageIndex = index;
    TIEFileStream stream((test::TestDataDir() / row.path).string(), TIEFileStream::Mode::Read);
    LoadGif(stream, image, params, progress.rec);
    EXPECT_FALSE(progress.aborting);
    test::Rgba ref;
    ASSERT_TRUE(test::DecodeWithImageMagick(test::TestDataDir() / row.reference, &ref));
    const test::Rgba ours = test::ToRgba(image);
    // A file of one frame shows that frame alone, without the screen around it.
    if (CountGifFrames((test::TestDataDir() / row.path).string()) == 1 &&
        (params.Width != params.GifScreenWidth || params.Height != params.GifScreenHeight)) {
      EXPECT_EQ(ours.width, params.Width);
      EXPECT_EQ(ours.height, params.Height);
      framesAlone.push_back(row.path);
      continue;
    }
    EXPECT_EQ(ours.width, ref.width);
    EXPECT_EQ(ours.height, ref.height);
    if (ours.width != ref.width || ours.height != ref.height) continue;
    EXPECT_EQ(Mismatches(ours, ref, params.GifBackground.r, params.GifBackground.g, params.GifBackground.b), 0);
  }
  // Only single frames placed inside a larger screen differ in size from the references.
  EXPECT_LE(framesAlone.size(), 2u);
  for (const std::string& f : framesAlone) std::printf("shown without its screen: %s\n", f.c_str());
}

TEST(GifReference, EveryFileReadsWithoutCrashing) {
  // Valid files we refuse on purpose.
  const std::vector<std::string> refused = {
      "issue_2811.gif",  // minimum code size 11: GIF allows at most 8 (we take up to 9)
  };
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir() / "gif")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".gif") continue;
    ++files;
    for (int index : {0, 1, 5}) {
      TIEBitmap image;
      TIOParamsVals params;
      TIEOwnProgress progress;
      params.GifImageIndex = index;
      TIEFileStream stream(entry.path().string(), TIEFileStream::Mode::Read);
      const int count = LoadGif(stream, image, params, progress.rec);
      const bool valid = entry.path().string().find("/valid/") != std::string::npos &&
                         std::find(refused.begin(), refused.end(), entry.path().filename()) == refused.end();
      if (valid) EXPECT_FALSE(progress.aborting) << entry.path();
      if (progress.aborting) {
        EXPECT_FALSE(progress.reason.empty()) << entry.path() << " frame " << index;
      }
      if (!progress.aborting) {
        EXPECT_GT(image.Width(), 0) << entry.path();
        EXPECT_EQ(count, CountGifFrames(entry.path().string())) << entry.path();
      }
    }
  }
  EXPECT_GE(files, 40);
}

}  // namespace
}  // namespace velmora
