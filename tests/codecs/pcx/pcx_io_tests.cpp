// The PCX codec reached through the IO component: extension, detection, block headers.
#include <gtest/gtest.h>

#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

TEST(PcxThroughPictureIO, LoadsSavesAndDetects) {
  test::TempDir tmp;
  TPictureIO io;
  io.LoadFromFile((test::TestDataDir() / "pcx/kimageformats/valid/16color.pcx").string());
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioPCX);
  const test::Rgba original = test::ToRgba(io.Bitmap());
  const std::string name = tmp.File("copy.pcx");
  // Loading filled Params() from the 16-colour file. Asking for 3 samples of 8 bits makes the copy
  // a 24-bit one, which keeps each colour exactly.
  io.Params().BitsPerSample = 8;
  io.Params().SamplesPerPixel = 3;
  io.SaveToFile(name);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.DetectFileFormat(name, true), ioPCX);
  TPictureIO back;
  back.LoadFromFile(name);
  ASSERT_FALSE(back.Aborting);
  const test::RgbaDiff diff = test::CompareRgba(original, test::ToRgba(back.Bitmap()));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

// Both pictures go into one stream, each behind its own block header, and differ in size (5 x 4
// and 3 x 7) so that a mix-up shows.
TEST(PcxThroughPictureIO, TwoPicturesInOneStreamWithBlockHeaders) {
  TPictureIO io;
  io.StreamHeaders = true;
  io.Bitmap().Allocate(5, 4, ie24Bgr);
  io.Bitmap().Fill(0.2);
  TIEMemoryStream stream;
  io.SaveToStream(stream, ioPCX);
  ASSERT_FALSE(io.Aborting);
  io.Bitmap().Allocate(3, 7, ie24Bgr);
  io.Bitmap().Fill(0.9);
  io.SaveToStream(stream, ioPCX);
  ASSERT_FALSE(io.Aborting);

  // After this one rewind the second load starts where the first stopped. The first must therefore
  // end exactly behind its own block; reading on to the end of the stream would leave nothing for
  // the second.
  stream.SetPosition(0);
  TPictureIO reader;
  reader.StreamHeaders = true;
  reader.LoadFromStreamPCX(stream);
  ASSERT_FALSE(reader.Aborting);
  EXPECT_EQ(reader.Bitmap().Width(), 5);
  reader.LoadFromStreamPCX(stream);
  ASSERT_FALSE(reader.Aborting);
  EXPECT_EQ(reader.Bitmap().Width(), 3);
  EXPECT_EQ(reader.Bitmap().Height(), 7);
}

}  // namespace
}  // namespace velmora
