// The batch conversion core: output names, writer names, per-file results, cancelling,
// several workers at once, the transform hook and failed writes.
#include "imageio/batch_convert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// ASSERT needs a function returning void and leaves only this helper when it fires. Called from
// SetUp, the fatal failure still keeps the test body from running.
void WritePicture(const std::string& path, int width, int height) {
  TPictureIO io;
  test::MakeColourGradient(io.Bitmap(), width, height);
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to be comparable with a
  // fixed list. Every entry is listed, leftovers included.
  std::sort(names.begin(), names.end());
  return names;
}

// The output is the folder, the source's name without its last extension, and the given extension
// text: "/pics/x.y.png" with ".BMP" becomes "/out/x.y.BMP". A dot that starts the name does not
// begin an extension, and a folder ending in a slash gets no second one.
TEST(BatchConvert, OutputPaths) {
  struct Case {
    const char* folder;
    const char* source;
    const char* extension;
    const char* output;
  } cases[] = {
      {"/out", "/pics/a.png", ".JPG", "/out/a.JPG"},
      {"/out/", "/pics/a.png", ".JPG", "/out/a.JPG"},
      {"/", "/pics/a.png", ".JPG", "/a.JPG"},
      {"/out", "/pics/plain", ".TIF", "/out/plain.TIF"},
      {"/out", "/pics/x.y.png", ".BMP", "/out/x.y.BMP"},
      {"/out", "/pics/.hidden", ".PNG", "/out/.hidden.PNG"},
      {"/out", "/pics.d/a", ".PNG", "/out/a.PNG"},  // a dot in the folder is no extension
      {"/out", "/pics/a.png", "", "/out/a"},
      {"/out", "/pics/a.png", "TIF", "/out/aTIF"},  // the text is taken as it is
  };
  for (const Case& c : cases)
    EXPECT_EQ(BatchOutputPath(c.folder, c.source, c.extension), c.output) << c.source << " " << c.extension;
}

// Several names lead to one type, and neither upper case nor a leading dot matters in the cases
// shown. 0 means that the batch has no writer for the name, whether it is a known format such as
// "wmf" or an unknown one such as "xyz".
TEST(BatchConvert, WriterNames) {
  const std::pair<const char*, int> cases[] = {
      {"tiff", ioTIFF}, {"TIF", ioTIFF}, {"fax", ioTIFF}, {".jpg", ioJPEG}, {"jpeg", ioJPEG}, {"png", ioPNG},
      {"bmp", ioBMP},   {"rle", ioBMP},  {"pdf", ioPDF},  {"wmf", 0},       {"cur", 0},       {"avi", 0},
      {"", 0},          {".", 0},        {"xyz", 0},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(BatchWriterType(name), type) << name;
}

// Gives each test two readable pictures, told apart by size (21 x 13 and 8 x 30), and a .png file
// whose content is not a PNG. Outputs go to a folder of their own, so a listing of it shows just
// what the batch left there.
class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    outFolder = dir.Path() / "out";
    fs::create_directory(outFolder);
    WritePicture(dir.File("a.png"), 21, 13);
    WritePicture(dir.File("b.bmp"), 8, 30);
    test::WriteFileBytes(dir.File("broken.png"), std::vector<uint8_t>(50, 0x11));
  }
  // Names are only turned into paths, so a source that does not exist can be listed on purpose.
  // The file type and the extension are set separately and must be chosen to match. One worker
  // keeps the order of events predictable.
  TBatchJob Job(std::vector<std::string> names, int fileType = ioPNG, const char* extension = ".png") {
    TBatchJob job;
    for (const std::string& n : names) job.Sources.push_back(dir.File(n));
    job.OutputFolder = outFolder.string();
    job.FileType = fileType;
    job.Extension = extension;
    job.Workers = 1;
    return job;
  }
  test::TempDir dir;
  fs::path outFolder;
};

// Two bad files stand between two good ones, so the last result shows that a failure neither stops
// the batch nor shifts the later results.
TEST_F(BatchRun, EachFileHasItsOwnResultInSourceOrder) {
  TBatchConverter converter(Job({"a.png", "missing.bmp", "broken.png", "b.bmp"}, ioTIFF, ".TIF"));
  const std::vector<TBatchFileResult> r = converter.Run();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].Outcome, TBatchOutcome::Converted);
  EXPECT_EQ(r[0].Output, (outFolder / "a.TIF").string());
  EXPECT_EQ(r[1].Outcome, TBatchOutcome::Failed);
  EXPECT_NE(r[1].Reason.find("Cannot open file"), std::string::npos) << r[1].Reason;
  EXPECT_EQ(r[2].Outcome, TBatchOutcome::Failed);
  EXPECT_EQ(r[2].Reason.rfind("cannot be read as Portable Network Graphics", 0), 0u) << r[2].Reason;
  EXPECT_EQ(r[3].Outcome, TBatchOutcome::Converted);
  EXPECT_EQ(FolderNames(outFolder), (std::vector<std::string>{"a.TIF", "b.TIF"}));
  TPictureIO io;
  io.LoadFromFile((outFolder / "b.TIF").string());
  EXPECT_EQ(io.Params().FileType, ioTIFF);
  EXPECT_EQ(io.Bitmap().Height(), 30);
  const TBatchSummary s = SummaryOf(r);
  EXPECT_EQ(s.Converted, 2u);
  EXPECT_EQ(s.Failed, 2u);
}

TEST_F(BatchRun, CancelLetsTheCurrentFileFinishAndStartsNoOther) {
  TBatchJob job = Job({"a.png", "b.bmp", "a.png", "b.bmp"});
  // Gives the last two sources names of their own. Had they stayed a.png and b.bmp, their outputs
  // would share names with the first two and a wrongly converted file would not show in the
  // listing.
  job.Sources[2] = dir.File("c.png");
  job.Sources[3] = dir.File("d.bmp");
  fs::copy_file(dir.File("a.png"), dir.File("c.png"));
  fs::copy_file(dir.File("b.bmp"), dir.File("d.bmp"));
  // The callback has to be set before the job is moved into the converter, so it reaches the
  // converter through this pointer, which is filled in before Run.
  TBatchConverter* self = nullptr;
  std::vector<size_t> started;
  job.OnFileStarted = [&](size_t i) {
    started.push_back(i);
    if (i == 1) self->Cancel();  // while file 1 is being converted
  };
  TBatchConverter converter(std::move(job));
  self = &converter;
  const std::vector<TBatchFileResult> r = converter.Run();
  EXPECT_TRUE(converter.Cancelled());
  // With one worker the callback order is fixed: file 1 had already started when Cancel was called
  // and still completes, while files 2 and 3 get no start event.
  EXPECT_EQ(started, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(r[0].Outcome, TBatchOutcome::Converted);
  EXPECT_EQ(r[1].Outcome, TBatchOutcome::Converted);
  EXPECT_EQ(r[2].Outcome, TBatchOutcome::NotRun);
  EXPECT_EQ(r[3].Outcome, TBatchOutcome::NotRun);
  EXPECT_EQ(FolderNames(outFolder), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(BatchRun, TwoWorkersConvertTwoFilesAtOnce) {
  TBatchJob job = Job({"a.png", "b.bmp"});
  job.Workers = 2;
  // Each picture waits in the transform until the other one is there too; a serial run
  // would wait alone (the wait is bounded so such a fault fails instead of hanging).
  std::mutex lock;
  std::condition_variable arrived;
  int inside = 0;
  bool metTheOther[2] = {false, false};
  job.Transform = [&](TIEBitmap&, TIOParamsVals&) {
    std::unique_lock<std::mutex> l(lock);
    // Taken under the lock, so the two pictures get the distinct slots 0 and 1.
    const int me = inside++;
    arrived.notify_all();
    // The wait releases the lock, which lets the other picture in. In a serial run the first
    // picture would time out with inside at 1 and store false; the second would then find inside
    // at 2 and store true, so slot 0 is the one that reveals it.
    metTheOther[me] = arrived.wait_for(l, std::chrono::seconds(20), [&] { return inside == 2; });
  };
  TBatchConverter converter(std::move(job));
  const std::vector<TBatchFileResult> r = converter.Run();
  EXPECT_TRUE(metTheOther[0]);
  EXPECT_TRUE(metTheOther[1]);
  EXPECT_EQ(SummaryOf(r).Converted, 2u);
}

TEST_F(BatchRun, TheTransformChangesEveryPictureAndItsFailureFailsOnlyThatFile) {
  TBatchJob job = Job({"a.png", "b.bmp"}, ioBMP, ".bmp");
  job.Transform = [](TIEBitmap& image, TIOParamsVals&) {
    // Only b.bmp is 30 high. The exception's text becomes the reason in that file's result, and
    // a.png still comes out at the new size of 5 x 7.
    if (image.Height() == 30) throw std::runtime_error("no tall pictures here");
    image.Allocate(5, 7, ie24Bgr);
  };
  TBatchConverter converter(std::move(job));
  const std::vector<TBatchFileResult> r = converter.Run();
  EXPECT_EQ(r[0].Outcome, TBatchOutcome::Converted);
  EXPECT_EQ(r[1].Outcome, TBatchOutcome::Failed);
  EXPECT_EQ(r[1].Reason, "no tall pictures here");
  TPictureIO io;
  io.LoadFromFile((outFolder / "a.bmp").string());
  EXPECT_EQ(io.Bitmap().Width(), 5);
  EXPECT_EQ(io.Bitmap().Height(), 7);
  EXPECT_FALSE(fs::exists(outFolder / "b.bmp"));
}

TEST_F(BatchRun, AWriteThatFailsLeavesNoFileBehind) {
  TBatchJob job = Job({"a.png", "b.bmp"}, ioJPEG, ".jpg");
  // JPEG holds at most 65500 pixels a side: the writer gives up on the first picture.
  job.Transform = [](TIEBitmap& image, TIOParamsVals&) {
    // Only a.png is 21 wide, so b.bmp passes through unchanged and shows that the batch goes on
    // after a failed write.
    if (image.Width() == 21) image.Allocate(70000, 1, ie24Bgr);
  };
  TBatchConverter converter(std::move(job));
  const std::vector<TBatchFileResult> r = converter.Run();
  EXPECT_EQ(r[0].Outcome, TBatchOutcome::Failed);
  EXPECT_EQ(r[0].Reason.rfind("cannot be written as JPEG Bitmap", 0), 0u) << r[0].Reason;
  EXPECT_EQ(r[1].Outcome, TBatchOutcome::Converted);
  EXPECT_EQ(FolderNames(outFolder), (std::vector<std::string>{"b.jpg"}));  // no temporary file either
}

TEST_F(BatchRun, AMissingOutputFolderFailsEveryFileWithoutReadingAny) {
  TBatchJob job = Job({"a.png", "b.bmp"});
  job.OutputFolder = (dir.Path() / "no" / "such").string();
  size_t started = 0;
  job.OnFileStarted = [&](size_t) { ++started; };
  std::vector<size_t> finished;
  // Files that were not started are still reported as finished, and the last argument is the
  // running total, here 1 and then 2.
  job.OnFileFinished = [&](size_t i, const TBatchFileResult&, size_t done) { finished.push_back(done); };
  TBatchConverter converter(std::move(job));
  const std::vector<TBatchFileResult> r = converter.Run();
  EXPECT_EQ(started, 0u);
  EXPECT_EQ(finished, (std::vector<size_t>{1, 2}));
  for (const TBatchFileResult& result : r) {
    EXPECT_EQ(result.Outcome, TBatchOutcome::Failed);
    EXPECT_NE(result.Reason.find("does not exist"), std::string::npos) << result.Reason;
  }
}

// Both policies start from the same state: a.png holds three marker bytes and b.png is absent.
// That needs a reset on each pass, since the pass before has written b.png; on the first pass the
// remove finds nothing, which is not an error.
TEST_F(BatchRun, ExistingOutputsAreKeptOrReplacedAsTheJobSays) {
  const std::vector<uint8_t> kept = {'o', 'l', 'd'};
  for (TBatchExisting policy : {TBatchExisting::SkipExisting, TBatchExisting::ReplaceAll}) {
    fs::remove(outFolder / "b.png");
    test::WriteFileBytes(outFolder / "a.png", kept);
    TBatchJob job = Job({"a.png", "b.bmp"});
    job.Existing = policy;
    // Asked before the job is moved into the converter. Only a.png is listed, because b.png does
    // not exist yet.
    EXPECT_EQ(ExistingBatchOutputs(job), (std::vector<std::string>{(outFolder / "a.png").string()}));
    TBatchConverter converter(std::move(job));
    const std::vector<TBatchFileResult> r = converter.Run();
    const bool skip = policy == TBatchExisting::SkipExisting;
    EXPECT_EQ(r[0].Outcome, skip ? TBatchOutcome::Skipped : TBatchOutcome::Converted);
    // The marker bytes survive exactly when the file is skipped, so one comparison covers both
    // policies.
    EXPECT_EQ(test::ReadFileBytes(outFolder / "a.png") == kept, skip);
    EXPECT_EQ(r[1].Outcome, TBatchOutcome::Converted);
  }
}

}  // namespace
}  // namespace velmora
