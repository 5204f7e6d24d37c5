// The thumbnail view: a grid of small pictures with a caption under each, as many columns
// as fit the window. Only the thumbnails are kept, never the full pictures. Thumbnails are
// made on a thread pool (the engine's reader on each worker, JPEG at reduced size) and shown
// as they arrive; the freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails) is read and
// written, so a folder seen before opens at once and other programs' thumbnails are reused.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFileSystemWatcher>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

#include "view/view_resample.h"

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace velmora {

// Caption background that the browser gives every entry (red 208, green 239, blue 239).
inline const QColor kThumbCaptionBackground{208, 239, 239};

class TThumbnailView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TThumbnailView(QWidget* parent = nullptr);
  ~TThumbnailView() override;

  // --- filling ---
  // Removes every entry; thumbnails still being made for the old entries are dropped.
  void Clear();
  // Appends an entry for the file and starts making its thumbnail; returns its index.
  int AppendFile(const QString& fileName, const QString& caption,
                 const QColor& captionBackground = kThumbCaptionBackground);
  // Appends every file of the list, the caption being the bare file name.
  void AppendFiles(const QStringList& fileNames);
  // Clear, then append the plain, visible files of the folder whose extension the engine
  // can read, in the file system's order; returns how many were appended. Until the next
  // Clear the view follows the folder on disk: changes are taken at most four times a
  // second, files that went are removed and new ones inserted where the folder lists them
  // (a rename is both), each keeping the thumbnails already made.
  int FillFromFolder(const QString& folder);
  QString FollowedFolder() const { return folder_; }

  // --- entries ---
  int Count() const { return int(entries_.size()); }
  // Empty for an index out of range.
  QString FileName(int index) const;
  QString Caption(int index) const;
  void SetCaption(int index, const QString& caption);
  QColor CaptionBackground(int index) const;
  void SetCaptionBackground(int index, const QColor& color);
  // The thumbnail made for the entry (null while it is being made or when the file could
  // not be read). At most ThumbWidth x ThumbHeight, keeping the picture's aspect.
  QImage Thumbnail(int index) const;
  bool IsThumbnailReady(int index) const;
  // The file could not be read: the cell shows a placeholder.
  bool IsThumbnailFailed(int index) const;
  // Entries whose thumbnail is not made yet.
  int PendingCount() const { return pending_; }
  // Only thumbnails are stored, never the full pictures.
  static constexpr bool StoresThumbnailsOnly() { return true; }

  // --- selection ---
  // -1 when nothing is selected.
  int SelectedIndex() const { return selected_; }
  // Selects, scrolls it into view and raises ThumbnailSelected; an index outside
  // 0..Count()-1 is ignored.
  void SetSelectedIndex(int index);

  // --- appearance ---
  int ThumbWidth() const { return thumbWidth_; }
  int ThumbHeight() const { return thumbHeight_; }
  // Sizes below 8 become 8; a change remakes every thumbnail (from the cache when it can).
  void SetThumbSize(int width, int height);
  TResampleFilter Filter() const { return filter_; }
  // Resampling filter used when thumbnails are made; a change remakes them.
  void SetFilter(TResampleFilter filter);
  // Pictures turned upright by their Exif orientation (on by default); a change remakes them.
  bool Upright() const { return upright_; }
  void SetUpright(bool on);
  bool SoftShadow() const { return softShadow_; }
  void SetSoftShadow(bool on);
  QColor CaptionTextColor() const { return captionText_; }
  void SetCaptionTextColor(const QColor& color);
  // Selection frame, 2 pixels wide; the palette's highlight colour by default.
  QColor SelectionColor() const { return selectionColor_; }
  void SetSelectionColor(const QColor& color);
  // Columns that fit the window at present (at least 1).
  int ColumnCount() const;
  // The cell rectangle of the entry in viewport coordinates (scrolling applied).
  QRect CellRect(int index) const;
  // The entry under a viewport point, -1 for none.
  int IndexAt(const QPoint& viewportPoint) const;

  // --- thumbnail cache ---
  // Root of the freedesktop cache: $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails,
  // read when the view is created. Set an empty root to switch the cache off.
  QString CacheRoot() const { return cacheRoot_; }
  void SetCacheRoot(const QString& root);
  // Counters since the view was created: pictures decoded by the engine and thumbnails
  // taken from the cache.
  int DecodeCount() const { return decodes_; }
  int CacheHitCount() const { return cacheHits_; }

  // Blocks until every pending thumbnail has arrived (for tools and benchmarks; the
  // window itself never waits). Returns false when msecTimeout ran out first.
  bool WaitForThumbnails(int msecTimeout);

 signals:
  // A thumbnail was selected by the user or by SetSelectedIndex.
  void ThumbnailSelected(int index, const QString& fileName);
  void ThumbnailDoubleClicked(int index, const QString& fileName);
  // The thumbnail of an entry arrived (ready or failed).
  void ThumbnailLoaded(int index);
  // The last pending thumbnail arrived.
  void AllThumbnailsLoaded();
  // Entries came or went with the followed folder. When the selected one went, the entry
  // before it (none when it was the first) is selected now, without ThumbnailSelected.
  void FolderChanged(bool selectedRemoved);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct Entry {
    QString fileName;
    QString caption;
    QColor captionBackground;
    QImage thumbnail;
    enum class State { Pending, Ready, Failed } state = State::Pending;
  };
  struct Shared;  // what the workers see: the generation counter, the settings

  void StartLoad(int index);
  void StartTask();
  void RestartAll();
  // Thumbnails still to make are asked for again after entries came or went.
  void RequeuePending();
  void TakeFolderChanges();
  void ThumbnailArrived(quint64 generation, int index, const QImage& image, bool failed,
                        bool decoded, bool fromCache);
  QSize CellSize() const;
  int CaptionHeight() const;
  void UpdateScrollRange();
  // Tells the workers which entries are on screen, so those are made first.
  void UpdateVisibleRange();
  void ScrollToIndex(int index);
  void PaintCell(class QPainter& painter, int index, const QRect& cell);

  std::vector<Entry> entries_;
  int selected_ = -1;
  int thumbWidth_ = 96, thumbHeight_ = 96;
  TResampleFilter filter_ = rfNone;
  bool upright_ = true;
  bool softShadow_ = false;
  QColor captionText_{Qt::black};
  QColor selectionColor_;
  QString cacheRoot_;
  int pending_ = 0;
  int decodes_ = 0;
  int cacheHits_ = 0;
  quint64 generation_ = 0;
  std::shared_ptr<Shared> shared_;
  QString folder_;  // followed on disk
  QFileSystemWatcher watcher_;
  QTimer followDelay_;
  QThreadPool pool_;
};

}  // namespace velmora
