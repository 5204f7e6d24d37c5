#include "app/sharp_redraw.h"

#include <algorithm>
#include <cmath>

#include "app/picture_loader.h"
#include "imageio/pictureio.h"
#include "platform/memory_status.h"
#include "view/TPictureView.h"

namespace velmora {

namespace {
// Drawing budget when the machine does not say how much memory is free.
constexpr int64_t kFallbackBudget = int64_t(256) << 20;
}  // namespace

TSharpRedraw::TSharpRedraw(TPictureView& view, const TPictureIO& like)
    : view_(&view), like_(like), loader_(std::make_unique<TPictureLoader>()) {
  loader_->SetPreloadBudget(0);
  connect(&view, &TPictureView::ZoomChanged, this, [this] { ZoomChanged(); });
}

TSharpRedraw::~TSharpRedraw() = default;

QSize TSharpRedraw::DrawingSize(QSize raster, double zoom, int64_t availableBytes) {
  if (raster.isEmpty() || !(zoom > 100.0)) return {};
  const double w = raster.width(), h = raster.height();
  double scale = zoom / 100.0;
  scale = std::min(scale, kMaxSide / std::max(w, h));
  const int64_t budget = availableBytes > 0 ? availableBytes / 4 : kFallbackBudget;
  const double maxPixels = double(budget) / kBytesPerPixel;
  if (w * h * scale * scale > maxPixels) scale = std::sqrt(maxPixels / (w * h));
  // Rounded as the view rounds its zoomed size, so an uncapped drawing is shown 1:1.
  const QSize size(int(std::max(1.0, std::round(w * scale))), int(std::max(1.0, std::round(h * scale))));
  if (size.width() < raster.width() || size.height() < raster.height() || size == raster) return {};
  return size;
}

void TSharpRedraw::Follow(const QString& file) {
  if (!view_) return;
  file_ = file;
  following_ = true;
  generation_ = view_->PictureGeneration();
  ZoomChanged();
}

bool TSharpRedraw::Drawing() const { return loader_->Pending(); }

void TSharpRedraw::ZoomChanged() {
  if (!view_ || !following_) return;
  if (view_->PictureGeneration() != generation_) {
    following_ = false;  // another picture, or this one edited: its pixels are the picture now
    return;
  }
  const TIEBitmap& raster = view_->IEBitmap();
  const QSize want = DrawingSize(QSize(raster.Width(), raster.Height()), view_->Zoom(), AvailablePhysicalMemory());
  // At 100 % and below the raster itself is the exact drawing.
  if (want.isEmpty()) return;
  if (const TIEBitmap* have = view_->SharpDrawing(); have && QSize(have->Width(), have->Height()) == want) return;
  if (loader_->Pending()) return;  // the delivery looks again
  Launch(want);
}

void TSharpRedraw::Launch(QSize size) {
  const std::string file = file_.toStdString();
  const uint64_t generation = generation_;
  loader_->Start(
      like_, view_->DpiX, view_->DpiY,
      [file, size](TPictureIO& io) { io.ImportMetafile(file, size.width(), size.height(), true); },
      [this, generation, size](TDecodedPicture& picture) {
        const bool drawn = !picture.Error && picture.IO && !picture.IO->Aborting && picture.Bitmap &&
                           picture.Bitmap->Width() == size.width() && picture.Bitmap->Height() == size.height();
        if (!view_) return;
        if (generation != generation_) {
          ZoomChanged();  // drawn for the picture before: the one shown now may want its own
          return;
        }
        // A drawing that fails is not tried again for this picture.
        if (!drawn) {
          following_ = false;
          return;
        }
        view_->SetSharpDrawing(std::move(picture.Bitmap), generation);
        ZoomChanged();  // the zoom may have moved on meanwhile
      });
}

void TSharpRedraw::Wait() {
  while (loader_->Pending()) loader_->Wait();
}

}  // namespace velmora
