// The viewer shows camera pictures upright and pictures with a colour profile in the
// display's colours, each switched by its setting; checked against ImageMagick and
// Little CMS's own tificc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "app/UActions.h"
#include "app/UConfig.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "platform/registry.h"
#include "support/colour_support.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// Compares what the viewer draws with what external tools compute from the same file or pixels. In
// the first fixture ImageMagick makes a JPEG, exiftool adds an orientation or a profile, Show
// loads it, and Shown renders the whole picture for a comparison with the reference. Settings live
// in a temporary directory, so RestartWith can change one between two runs of the application. The
// second fixture needs no files: it hands a raster and profiles straight to a TPictureView. Tests
// that call the external tools are skipped where one is missing.
bool HaveTools() { return test::HaveTool("exiftool") && test::HaveTool("convert") && test::HaveTool("tificc"); }

// The redirection is appended to the text, so it covers only the last command of a chain; callers
// pass one command each and quote their own paths.
int Shell(const std::string& command) { return test::RunCommand(command + " >/dev/null 2>&1"); }

// Converting to RGBA8888 first fixes the byte order in memory as R, G, B, A, whatever format the
// view rendered. Rows are copied one at a time through constScanLine, so nothing is assumed about
// the distance between QImage rows.
test::Rgba FromQImage(const QImage& image) {
  test::Rgba out;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  out.width = rgba.width();
  out.height = rgba.height();
  // Sized before the copy, as At(0, y) points into this buffer. A 48 x 32 picture takes 48 * 32 *
  // 4 = 6144 bytes.
  out.px.resize(size_t(out.width) * size_t(out.height) * 4);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.At(0, y), rgba.constScanLine(y), size_t(out.width) * 4);
  return out;
}

// GoogleTest builds a new fixture for each test, so settings and pictures never carry over. The
// application is not made in SetUp but by Start, which lets a test skip before anything is
// launched.
class UprightColourTest : public ::testing::Test {
 protected:
  // The variables must be set before Start, so that the application finds the temporary settings
  // directory when it is constructed.
  void SetUp() override {
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
  }
  // Also runs after a skipped test, when app is still null and the reset does nothing. Otherwise
  // the application goes first, while its directories and variables are still in place.
  void TearDown() override {
    app.reset();
    // A static setting, not tied to one application object, so it is put back here for later
    // tests.
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }
  // The assignment constructs the new application before it releases an old one, so a restart has
  // to reset app first.
  void Start() {
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    app->quit = [] {};  // closing the browser must not end the event loop of later tests
    app->Start();
  }
  // A second start with the settings written by the first and then changed.
  void RestartWith(const char* setting, bool value) {
    // The first application must be gone before the hive is loaded; settings it wrote later would
    // replace the change made here.
    app->fmMainForm->close();
    app.reset();
    TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
    hive.Load();
    TRegistry reg(hive);
    // The key has to exist already, which also shows that the first run wrote its preferences.
    ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
    reg.WriteBool(setting, value);
    reg.CloseKey();
    // Written to disk before Start, because the new application reads the file and not this hive
    // object.
    hive.Save();
    Start();
  }
  // Waits for the picture before returning, so View, Caption, Shown and Stored can be read right
  // after it.
  void Show(const std::string& file) {
    app->Actions->ShowPicture(QString::fromStdString(file));
    app->Actions->WaitForPicture();
  }
  TPictureView& View() { return *app->Form2->Image1(); }
  QString Caption() { return app->Form2->windowTitle(); }
  // Renders from the top left corner at the raster's own width and height, so the result lines up
  // pixel for pixel with a reference of the same size. Unlike Stored, it includes the colour
  // conversion done while drawing.
  test::Rgba Shown() {
    TIEBitmap& b = View().IEBitmap();
    return FromQImage(View().RenderRegion(0, 0, b.Width(), b.Height()));
  }
  test::Rgba Stored() { return test::ToRgba(View().IEBitmap()); }

  // A 48 x 32 JPEG with a mark in its top left corner, tagged with the orientation.
  std::string CameraPicture(int orientation) {
    // The number is part of the name, so each orientation has its own file. The mark sits off
    // centre, which makes every turn and mirroring of the picture look different.
    const std::string file = pics.File("o" + std::to_string(orientation) + ".jpg");
    EXPECT_EQ(Shell("convert -size 48x32 gradient:'#c02030'-'#2040d0' -fill white -draw 'rectangle 2,2 9,6' "
                  "-quality 95 " + test::Quote(file)),
              0);
    // The # after the tag name makes exiftool take the plain number instead of its description.
    EXPECT_EQ(Shell("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " " +
                  test::Quote(file)),
              0);
    return file;
  }
  // ImageMagick's decode of the file, turned upright when asked.
  test::Rgba Reference(const std::string& file, bool upright) {
    // Overwritten by each call and read back before returning. PPM has no orientation tag, so the
    // turn has to be in the pixels themselves.
    const std::string out = pics.File("reference.ppm");
    EXPECT_EQ(Shell("convert " + test::Quote(file) + (upright ? " -auto-orient " : " ") + test::Quote(out)), 0);
    test::Rgba image;
    EXPECT_TRUE(test::ReadNetpbm(out, &image));
    return image;
  }
  // A JPEG of colours that the wide profile moves well away from sRGB, with the profile
  // embedded by exiftool.
  std::string ProfiledPicture(const std::vector<uint8_t>& profile) {
    const std::string icc = pics.File("wide.icc");
    test::WriteFileBytes(icc, profile);
    const std::string file = pics.File("wide.jpg");
    EXPECT_EQ(Shell("convert -size 40x24 gradient:'#00ff40'-'#ff2000' -quality 95 " + test::Quote(file)), 0);
    // The single quotes keep the shell from taking <= as an input redirection; exiftool reads it
    // as the file to take the value from.
    EXPECT_EQ(Shell("exiftool -q -overwrite_original '-icc_profile<=" + icc + "' " + test::Quote(file)), 0);
    return file;
  }
  // What tificc makes of the picture's stored pixels under the profile: they go into a
  // TIFF with the profile embedded, converted to its built-in sRGB.
  test::Rgba TificcOf(const test::Rgba& stored, const std::string& icc) {
    const std::string pam = pics.File("stored.pam"), tif = pics.File("stored.tif"), out = pics.File("srgb.tif");
    EXPECT_TRUE(test::WritePam(pam, stored));
    // Alpha is dropped so that the TIFF has the three channels an RGB profile describes.
    EXPECT_EQ(Shell("convert " + test::Quote(pam) + " -alpha off -depth 8 -compress none " + test::Quote(tif)), 0);
    // Embedding changes only metadata, so tificc still starts from the stored pixel values.
    EXPECT_EQ(Shell("exiftool -q -overwrite_original '-icc_profile<=" + icc + "' " + test::Quote(tif)), 0);
    EXPECT_EQ(Shell("tificc " + test::Quote(tif) + " " + test::Quote(out)), 0);
    test::Rgba converted;
    EXPECT_TRUE(test::DecodeWithImageMagick(out, &converted));
    return converted;
  }

  // Members are destroyed in reverse order, so app goes before dialogs and both directories even
  // without the reset in TearDown.
  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

TEST_F(UprightColourTest, TheEightOrientationsAreShownUprightWithTheUprightSize) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, ImageMagick or tificc missing";
  Start();
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string file = CameraPicture(orientation);
    Show(file);
    const test::RgbaDiff d = test::CompareRgba(Reference(file, true), Shown(), false);
    ASSERT_TRUE(d.sameSize) << d.Describe();
    EXPECT_LE(d.maxDelta, 1) << d.Describe();
    // Orientations 5 to 8 include a quarter turn and swap the sides, so 48 x 32 becomes 32 x 48; 1
    // to 4 keep the size.
    EXPECT_TRUE(Caption().contains(orientation >= 5 ? " - 32x48 - " : " - 48x32 - ")) << Caption().toStdString();
    // The file is left as it was.
    EXPECT_EQ(test::Exiftool(file, {"Orientation#"}).at("Orientation"), std::to_string(orientation));
  }
}

TEST_F(UprightColourTest, WithTheSettingOffTheStoredPixelsAreShown) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, ImageMagick or tificc missing";
  Start();
  // With an empty settings directory this is the default, so the restart below really changes the
  // value.
  EXPECT_TRUE(app->Settings.ExifAutoRotate);
  RestartWith("ExifAutoRotate", false);
  ASSERT_FALSE(app->Settings.ExifAutoRotate);
  // A half turn and both quarter turns. For 6 and 8 a turn made by mistake would already show in
  // the size.
  for (int orientation : {3, 6, 8}) {
    SCOPED_TRACE(orientation);
    const std::string file = CameraPicture(orientation);
    Show(file);
    const test::RgbaDiff d = test::CompareRgba(Reference(file, false), Shown(), false);
    ASSERT_TRUE(d.sameSize) << d.Describe();
    EXPECT_LE(d.maxDelta, 1) << d.Describe();
    EXPECT_TRUE(Caption().contains(" - 48x32 - ")) << Caption().toStdString();
  }
}

TEST_F(UprightColourTest, SavingTheShownPictureWritesItUprightTaggedUpright) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, ImageMagick or tificc missing";
  Start();
  // Orientation 6 is stored as 48 x 32 and shown as 32 x 48, so a file saved without the turn
  // fails on size alone.
  const std::string file = CameraPicture(6);
  Show(file);
  const std::string saved = pics.File("saved.tif");
  app->PictureIO1->SaveToFile(saved);
  ASSERT_FALSE(app->PictureIO1->Aborting) << app->PictureIO1->AbortReason;
  // The pixels are already turned; a tag left at 6 would make a reader that honours it turn them
  // again.
  EXPECT_EQ(test::Exiftool(saved, {"Orientation#"}).at("Orientation"), "1");
  test::Rgba got;
  ASSERT_TRUE(test::DecodeWithImageMagick(saved, &got));
  const test::RgbaDiff d = test::CompareRgba(Reference(file, true), got, false);
  ASSERT_TRUE(d.sameSize) << d.Describe();
  EXPECT_LE(d.maxDelta, 1) << d.Describe();
}

TEST_F(UprightColourTest, APictureWithAProfileIsShownAsTificcConvertsIt) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, ImageMagick or tificc missing";
  if (!ColourManagementAvailable()) GTEST_SKIP() << "Little CMS cannot be loaded";
  Start();
  const std::vector<uint8_t> profile = test::MakeWideGamutProfile();
  const std::string file = ProfiledPicture(profile);
  Show(file);
  // The profile has to arrive byte for byte, or the comparison with tificc would test a different
  // conversion.
  ASSERT_EQ(app->PictureIO1->Params().IccProfile, profile);
  EXPECT_TRUE(View().ColourConverted());
  // The raster keeps the file's pixels; only the drawing is converted.
  const test::Rgba stored = Stored();
  const test::RgbaDiff kept = test::CompareRgba(Reference(file, false), stored, false);
  EXPECT_LE(kept.maxDelta, 1) << kept.Describe();
  // Starts from the viewer's own raster rather than the JPEG, so differences between two JPEG
  // decoders cannot add to those of the colour conversion.
  const test::Rgba expected = TificcOf(stored, pics.File("wide.icc"));
  const test::RgbaDiff d = test::CompareRgba(expected, Shown(), false);
  ASSERT_TRUE(d.sameSize) << d.Describe();
  EXPECT_LE(d.maxDelta, 1) << d.Describe();
  // The wide profile really moves these colours: the test would notice no conversion.
  EXPECT_GT(test::CompareRgba(stored, expected, false).maxDelta, 20);
}

TEST_F(UprightColourTest, WithoutProfileOrWithTheSettingOffTheStoredPixelsAreShown) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, ImageMagick or tificc missing";
  Start();
  const std::string plain = pics.File("plain.jpg");
  ASSERT_EQ(Shell("convert -size 40x24 gradient:'#00ff40'-'#ff2000' -quality 95 " + test::Quote(plain)), 0);
  Show(plain);
  EXPECT_TRUE(app->PictureIO1->Params().IccProfile.empty());
  EXPECT_FALSE(View().ColourConverted());
  // No tolerance here: both sides come from the same raster, with no second decoder and no
  // conversion between them.
  EXPECT_EQ(test::CompareRgba(Stored(), Shown(), false).maxDelta, 0);

  EXPECT_TRUE(app->Settings.ColorManagement);
  RestartWith("ColorManagement", false);
  const std::string file = ProfiledPicture(test::MakeWideGamutProfile());
  Show(file);
  // The profile is still read from the file, so it is the setting alone that keeps the colours
  // unconverted.
  EXPECT_FALSE(app->PictureIO1->Params().IccProfile.empty());
  EXPECT_FALSE(View().ColourConverted());
  EXPECT_EQ(test::CompareRgba(Stored(), Shown(), false).maxDelta, 0);
}

// The view on its own: profiles of the display and broken profiles.
class ViewColourTest : public ::testing::Test {
 protected:
  // The application object must exist before the view, since Qt does not allow a widget without
  // one. The raster is copied into stored before any profile is set, as the baseline for the
  // tests.
  void SetUp() override {
    test::EnsureQtApp();
    owned = std::make_unique<TPictureView>();
    auto picture = std::make_unique<TIEBitmap>();
    test::MakeColourGradient(*picture, 32, 20);
    view().resize(100, 80);
    view().AdoptPicture(std::move(picture));
    stored = test::ToRgba(view().IEBitmap());
  }
  // The size matches the gradient made in SetUp; a test that adopts another picture has to render
  // its own region.
  test::Rgba Shown() { return FromQImage(view().RenderRegion(0, 0, 32, 20)); }
  std::unique_ptr<TPictureView> owned;  // made once the application exists
  TPictureView& view() { return *owned; }
  test::Rgba stored;
};

TEST_F(ViewColourTest, ADisplayWithThePicturesOwnProfileShowsTheStoredPixels) {
  if (!ColourManagementAvailable()) GTEST_SKIP() << "Little CMS cannot be loaded";
  const std::vector<uint8_t> wide = test::MakeWideGamutProfile();
  view().SetPictureProfile(wide);
  ASSERT_TRUE(view().ColourConverted());
  EXPECT_GT(test::CompareRgba(stored, Shown(), false).maxDelta, 10);  // to sRGB: other values
  // With the same profile on both sides the conversion cancels out, apart from a rounding step of
  // at most 1.
  view().SetDisplayProfile(wide);
  EXPECT_LE(test::CompareRgba(stored, Shown(), false).maxDelta, 1);
  // Both profiles stay set, yet the result must now be exact, which shows that the conversion is
  // skipped and not merely neutral.
  view().SetColorManagement(false);
  EXPECT_EQ(test::CompareRgba(stored, Shown(), false).maxDelta, 0);
}

TEST_F(ViewColourTest, AGrayProfileConvertsTheGrayLevels) {
  if (!ColourManagementAvailable()) GTEST_SKIP() << "Little CMS cannot be loaded";
  auto gray = std::make_unique<TIEBitmap>(2, 1, ie24Bgr);
  // Three equal bytes make a gray pixel whatever the channel order; the second pixel starts 3
  // bytes further on.
  std::memset(gray->ScanLine(0), 128, 3);
  std::memset(gray->ScanLine(0) + 3, 255, 3);
  view().AdoptPicture(std::move(gray));
  view().SetPictureProfile(test::MakeLinearGrayProfile());
  const QImage shown = view().RenderRegion(0, 0, 2, 1);
  // Linear light 128 / 255 is sRGB 1.055 x 0.502 ^ (1 / 2.4) - 0.055 = 0.7355, i.e. 187.6.
  EXPECT_NEAR(qGreen(shown.pixel(0, 0)), 188, 1);
  EXPECT_NEAR(qRed(shown.pixel(0, 0)), 188, 1);
  // White is the end of both curves, so full level has to stay full level.
  EXPECT_NEAR(qGreen(shown.pixel(1, 0)), 255, 1);
}

TEST_F(ViewColourTest, AProfileTheLibraryRefusesLeavesThePictureUnconverted) {
  const std::vector<uint8_t> good = test::MakeWideGamutProfile();
  struct Case {
    const char* name;
    // Damages the bytes in place. The first case starts at 132 + 12 * 10 = 252, after the 128-byte
    // header, the 4-byte tag count and ten tag entries of 12 bytes, so the header stays intact.
    // The CMYK case changes only the four bytes at offset 16, where an ICC header names its data
    // colour space.
    void (*spoil)(std::vector<uint8_t>&);
  } cases[] = {
      {"tag data overwritten", [](std::vector<uint8_t>& p) { std::fill(p.begin() + 132 + 12 * 10, p.end(), 0xA5); }},
      {"cut short", [](std::vector<uint8_t>& p) { p.resize(200); }},
      {"CMYK data space", [](std::vector<uint8_t>& p) { std::memcpy(&p[16], "CMYK", 4); }},
      {"not a profile at all", [](std::vector<uint8_t>& p) { p.assign(300, 0x41); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for every case, so the damage does not add up.
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    view().SetPictureProfile(bad);
    // Holds without Little CMS as well, so this test needs no skip.
    EXPECT_FALSE(view().ColourConverted());
    EXPECT_EQ(test::CompareRgba(stored, Shown(), false).maxDelta, 0);
    // The display's profile broken the same way: the picture is converted to sRGB instead.
    view().SetPictureProfile(good);
    view().SetDisplayProfile(bad);
    // Without the library nothing can be converted, and the second half lets the test pass there.
    EXPECT_TRUE(view().ColourConverted() || !ColourManagementAvailable());
    // An empty profile clears the broken one, so the next case starts without a display profile.
    view().SetDisplayProfile({});
  }
}

}  // namespace
}  // namespace velmora
