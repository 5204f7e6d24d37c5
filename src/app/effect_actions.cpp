// The effect procedures, the undo and redo steps and the tools window's zoom box.
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "proc/picture_proc.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"

namespace velmora {

// One operation of the processing component and what goes with it.
struct TEffectStep {
  const char* caption;  // of the undo entry
  bool keepsUndo;       // the component's automatic undo: a copy before the change
  bool onSelection;     // the view's selection limits it (else the whole picture)
  bool clearsRedo;      // the effect procedures' follow-up: a new edit ends the redo history
  void (*run)(TPictureProc& proc);
};

namespace {

using P = TPictureProc;

// clang-format off
constexpr TEffectStep kNegative{"Negative", true, true, true, [](P& p) { p.Negative(); }};
constexpr TEffectStep kGray{"Convert to gray", true, true, true, [](P& p) { p.ConvertToGray(); }};
constexpr TEffectStep kFlipHorizontal{"Flip horizontally", false, false, true, [](P& p) { p.Flip(fdHorizontal); }};
constexpr TEffectStep kFlipVertical{"Flip vertically", false, false, true, [](P& p) { p.Flip(fdVertical); }};
constexpr TEffectStep kEqualize{"Equalize", true, true, true, [](P& p) { p.AutoEqualize(); }};
constexpr TEffectStep kBlur{"Blur", true, true, true, [](P& p) { p.ApplyFilterPreset(fpBlur); }};
constexpr TEffectStep kEdge{"Find edges", true, true, true, [](P& p) { p.ApplyFilterPreset(fpEdge); }};
constexpr TEffectStep kEmboss{"Emboss", true, true, true, [](P& p) { p.ApplyFilterPreset(fpEmboss); }};
constexpr TEffectStep kHighPass1{"Highpass 1", true, true, true, [](P& p) { p.ApplyFilterPreset(fpHighPass1); }};
constexpr TEffectStep kHighPass2{"Highpass 2", true, true, true, [](P& p) { p.ApplyFilterPreset(fpHighPass2); }};
constexpr TEffectStep kHighPass3{"Highpass 3", true, true, true, [](P& p) { p.ApplyFilterPreset(fpHighPass3); }};
constexpr TEffectStep kLowPass1{"Lowpass 1", true, true, true, [](P& p) { p.ApplyFilterPreset(fpLowPass1); }};
constexpr TEffectStep kLowPass2{"Lowpass 2", true, true, true, [](P& p) { p.ApplyFilterPreset(fpLowPass2); }};
// Run directly, without the follow-up.
constexpr TEffectStep kRedEyes{"Remove red eyes", true, true, false, [](P& p) { p.RemoveRedEyes(); }};
constexpr TEffectStep kRotateLeft{"Rotate", true, false, false, [](P& p) { p.Rotate90(true); }};
constexpr TEffectStep kRotateRight{"Rotate", true, false, false, [](P& p) { p.Rotate90(false); }};
// clang-format on

bool HasPixels(TIEBitmap& picture) {
  return picture.Width() > 0 && picture.Height() > 0 && picture.PixelKind() != ieNoPixels;
}

// A real number as the zoom box takes it: optional sign, digits with '.' or ',' as the
// decimal separator, optional exponent, blanks around. Infinities, NaN and hexadecimal
// forms are not numbers here.
bool ReadReal(const QString& text, double& value) {
  static const QRegularExpression kNumber(R"(^\s*[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?\s*$)");
  if (!kNumber.match(text).hasMatch()) return false;
  bool ok = false;
  const double v = text.trimmed().replace(',', '.').toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

// --- effects ----------------------------------------------------------------------------

void TActions::RunEffect(const TEffectStep& step) {
  TPictureView* view = app_.Form2->Image1();
  TIEBitmap& picture = view->IEBitmap();
  if (!HasPixels(picture)) return;
  const int width = picture.Width(), height = picture.Height();
  if (step.keepsUndo) history_.SaveUndo(picture, step.caption);
  TIEMask selection;
  const bool selected = step.onSelection && view->Selected();
  if (selected) view->SelectionToMask(selection);
  TPictureProc proc(picture, selected ? &selection : nullptr);
  step.run(proc);
  if (step.clearsRedo) history_.ClearRedo();
  view->Update();
  PictureChanged(width, height);
}

void TActions::EffectNegative() { RunEffect(kNegative); }
void TActions::EffectGray() { RunEffect(kGray); }
void TActions::EffectFlipHorizontal() { RunEffect(kFlipHorizontal); }
void TActions::EffectFlipVertical() { RunEffect(kFlipVertical); }
void TActions::EffectEqualize() { RunEffect(kEqualize); }
void TActions::EffectBlur() { RunEffect(kBlur); }
void TActions::EffectEdge() { RunEffect(kEdge); }
void TActions::EffectEmboss() { RunEffect(kEmboss); }
void TActions::EffectHighPass1() { RunEffect(kHighPass1); }
void TActions::EffectHighPass2() { RunEffect(kHighPass2); }
void TActions::EffectHighPass3() { RunEffect(kHighPass3); }
void TActions::EffectLowPass1() { RunEffect(kLowPass1); }
void TActions::EffectLowPass2() { RunEffect(kLowPass2); }
void TActions::RemoveRedEyes() { RunEffect(kRedEyes); }
void TActions::RotateAnticlockwise() { RunEffect(kRotateLeft); }
void TActions::RotateClockwise() { RunEffect(kRotateRight); }

// --- undo and redo ----------------------------------------------------------------------

void TActions::UndoStep() {
  std::unique_ptr<TIEBitmap> restored = history_.UndoStep(app_.Form2->Image1()->IEBitmap());
  if (restored) ShowRestored(std::move(restored));
}

void TActions::RedoStep() {
  std::unique_ptr<TIEBitmap> restored = history_.RedoStep(app_.Form2->Image1()->IEBitmap());
  if (restored) ShowRestored(std::move(restored));
}

void TActions::ClearEditHistory() {
  history_.ClearUndo();
  history_.ClearRedo();
}

// The saved copy becomes the view's picture as it is, without copying it again; the
// input/output component follows the view to it.
void TActions::ShowRestored(std::unique_ptr<TIEBitmap> picture) {
  TPictureView* view = app_.Form2->Image1();
  const int width = view->IEBitmap().Width(), height = view->IEBitmap().Height();
  view->AdoptPicture(std::move(picture));
  app_.PictureIO1->AttachView(view);
  PictureChanged(width, height);
}

// The caption shows the picture's sides from the parameters record: a quarter turn (or
// its undo) swaps them there too.
void TActions::PictureChanged(int oldWidth, int oldHeight) {
  TIEBitmap& picture = app_.Form2->Image1()->IEBitmap();
  const int width = picture.Width(), height = picture.Height();
  if (width == oldWidth && height == oldHeight) return;
  TIOParamsVals& params = app_.PictureIO1->Params();
  if (width == oldHeight && height == oldWidth) {
    std::swap(params.Width, params.Height);
  } else {
    params.Width = width;
    params.Height = height;
  }
  app_.Form2->setWindowTitle(ViewerCaptionText());
}

// --- the tools window's zoom box ---------------------------------------------------------

void TActions::ShowToolsZoom(const QString& text) {
  if (app_.fmImOptions) app_.fmImOptions->Edit1()->setText(text);
}

void TActions::ToolsActivated() {
  // Whole per cent, halves to even.
  ShowToolsZoom(QString::number(std::nearbyint(app_.Form2->Image1()->Zoom()), 'f', 0));
}

void TActions::ToolsZoomIn() {
  TPictureView* view = app_.Form2->Image1();
  const double zoom = view->Zoom();
  view->SetZoom(zoom >= 100 ? zoom + 50 : zoom + 12.5);
  ShowToolsZoom(QString::number(view->Zoom(), 'g', 15));
}

void TActions::ToolsZoomOut() {
  TPictureView* view = app_.Form2->Image1();
  const double zoom = view->Zoom();
  view->SetZoom(zoom > 100 ? zoom - 50 : zoom - 12.5);  // the view refuses 0
  ShowToolsZoom(QString::number(view->Zoom(), 'g', 15));
}

void TActions::ToolsZoomEntered() {
  if (!app_.fmImOptions) return;
  QLineEdit* edit = app_.fmImOptions->Edit1();
  const QString text = edit->text();
  double zoom = 0;
  if (!ReadReal(text, zoom))
    throw std::runtime_error(app_.Text(TText::Msg_NotValidFloat).arg(text).toStdString());
  app_.Form2->Image1()->SetZoom(zoom);  // the view ignores a value not greater than 0
  edit->selectAll();
}

}  // namespace velmora
