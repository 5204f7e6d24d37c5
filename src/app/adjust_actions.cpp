// The adjustment dialog's command: the preview dialog, then the change on the full picture.
#include <QWindow>
#include <exception>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "proc/adjust.h"
#include "ui/UBrowser.h"
#include "ui/UEffects.h"
#include "ui/UViewer.h"

namespace velmora {

void TActions::ShowAdjustment(int page) {
  WaitForFullPicture();
  TPictureView* view = app_.Form2->Image1();
  TIEBitmap& picture = view->IEBitmap();
  if (picture.Width() <= 0 || picture.Height() <= 0 || picture.PixelKind() == ieNoPixels) return;
  auto* dialog = app_.Form2->findChild<TfmEffects*>("fmEffects", Qt::FindDirectChildrenOnly);
  if (!dialog) dialog = new TfmEffects(app_.Form2);
  dialog->ApplyLanguage(app_.Settings.Language);
  TIEMask selection;
  const bool selected = view->Selected();
  if (selected) view->SelectionToMask(selection);
  dialog->Prepare(picture, selected ? &selection : nullptr, TIEAdjustOp(page));
  // Kept above the browser, which may stay on top of every other window.
  if (app_.fmMainForm && app_.fmMainForm->windowHandle()) {
    dialog->winId();
    dialog->windowHandle()->setTransientParent(app_.fmMainForm->windowHandle());
  }
  if (dialog->exec() != QDialog::Accepted) return;
  const TIEAdjustOp op = dialog->Page();
  const std::vector<double> values = dialog->Values();
  const int width = picture.Width(), height = picture.Height();
  // Applied to a copy, so that an operation that cannot run leaves picture and history alone.
  auto changed = std::make_unique<TIEBitmap>();
  changed->Assign(picture);
  std::string why;
  bool done = false;
  try {
    done = ApplyAdjustment(*changed, op, values, selected && op != aoRotate ? &selection : nullptr, &why);
  } catch (const std::exception& error) {  // out of memory on the full picture, say
    why = error.what();
  }
  if (!done) {
    app_.ReportError(QString::fromStdString(why), app_.Form2);
    return;
  }
  history_.SaveUndo(picture, AdjustPage(op).Title);
  view->AdoptPicture(std::move(changed));
  app_.PictureIO1->AttachView(view);
  PictureChanged(width, height);
}

}  // namespace velmora
