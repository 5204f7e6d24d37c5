/*
 * Lays out file entries in a scrolling grid and has pool threads make their thumbnails. An
 * appended file goes into entries_ and, at the same index, into the lists in Shared. StartTask
 * queues one task per waiting entry; the task picks its entry through Take, and the result returns
 * to the view's thread in ThumbnailArrived. Workers read Shared under its lock and never touch
 * entries_. Clearing, restarting or renumbering the entries raises the generation, so that results
 * for the old numbering are dropped. Painting, hit testing and scrolling rest on the same cell
 * geometry.
 */
#include "view/TThumbnailView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "imageio/pictureio.h"
#include "view/thumbnail_cache.h"
#include "view/thumbnail_loader.h"

namespace velmora {

namespace {
constexpr int kPad = 4;          // between the cell's edge and the thumbnail
constexpr int kSpacing = 6;      // between cells and around the grid
constexpr int kFrameWidth = 2;   // selection frame
constexpr int kShadowDepth = 4;  // soft shadow offset and blur steps
constexpr int kMinThumbSide = 8;
}  // namespace

// The entries of the present generation as the workers see them. Each worker task takes
// the next entry when it starts: a visible one first, else the lowest one not taken, so
// the part of the folder on screen fills first wherever the user has scrolled.
struct TThumbnailView::Shared {
  // Atomic because the destructor sets it without taking the lock; the other writers hold the
  // lock.
  std::atomic<quint64> generation{0};
  std::mutex lock;
  std::vector<QString> files;
  // Runs parallel to files: 1 once a task has claimed the entry or when it needs no thumbnail.
  std::vector<char> taken;
  // Everything below this index is already taken, so the scan for the lowest free entry never
  // starts over within a generation.
  size_t nextScan = 0;
  // Inclusive range of indices; it starts out empty and may reach past the last file.
  int firstVisible = 0, lastVisible = -1;
  QSize cell;
  TResampleFilter filter = rfNone;
  bool upright = true;
  QString cacheRoot;

  // The caller holds the lock and raises the generation with it. The visible range and the
  // settings stay as they were.
  void Reset() {
    files.clear();
    taken.clear();
    nextScan = 0;
  }

  // Claims one entry for a task, or gives nothing when the task's generation is over or no entry
  // is left. The request is a copy, so the slow work of making the thumbnail runs without the
  // lock.
  std::optional<std::pair<int, thumbloader::Request>> Take(quint64 forGeneration) {
    std::lock_guard<std::mutex> guard(lock);
    if (generation.load() != forGeneration) return std::nullopt;
    const int count = int(files.size());
    int pick = -1;
    // The visible range is counted in whole rows, so it is clipped to the list: with 5 files and a
    // range of 4 to 11 only index 4 is looked at.
    for (int i = std::max(0, firstVisible); i <= std::min(lastVisible, count - 1); ++i) {
      if (!taken[size_t(i)]) {
        pick = i;
        break;
      }
    }
    // Nothing on screen is waiting. Entries claimed earlier through the visible range are skipped
    // here.
    if (pick < 0) {
      while (nextScan < files.size() && taken[nextScan]) ++nextScan;
      if (nextScan == files.size()) return std::nullopt;
      pick = int(nextScan);
    }
    // Set while the lock is still held, so two tasks cannot get the same entry.
    taken[size_t(pick)] = 1;
    thumbloader::Request request;
    request.fileName = files[size_t(pick)];
    request.cell = cell;
    request.filter = filter;
    request.upright = upright;
    request.cacheRoot = cacheRoot;
    return std::make_pair(pick, request);
  }
};

TThumbnailView::TThumbnailView(QWidget* parent)
    : QAbstractScrollArea(parent), shared_(std::make_shared<Shared>()) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);  // flat
  selectionColor_ = palette().color(QPalette::Highlight);
  cacheRoot_ = thumbcache::DefaultRoot();
  pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
  followDelay_.setSingleShot(true);
  followDelay_.setInterval(250);  // a stream of changes is taken at most four times a second
  connect(&followDelay_, &QTimer::timeout, this, &TThumbnailView::TakeFolderChanges);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    // A running timer is not started again, since that would put off the update for as long as
    // changes keep coming. Changes at 0, 100 and 200 ms are all taken at about 250 ms.
    if (!followDelay_.isActive()) followDelay_.start();
  });
}

// Tasks capture this and post their results to it, so none may outlive the view. The generation of
// all ones makes tasks that have not claimed an entry yet return at once, and the wait then lasts
// only for thumbnails already being made.
TThumbnailView::~TThumbnailView() {
  shared_->generation = ~quint64(0);
  pool_.clear();
  pool_.waitForDone();
}

// --- filling ------------------------------------------------------------------------------

void TThumbnailView::Clear() {
  {
    // Generation and lists change under one lock, so a worker cannot see the new list with the old
    // number or the reverse.
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->generation = ++generation_;
    shared_->Reset();
  }
  // Drops only tasks that have not started. One that is running finishes, and ThumbnailArrived
  // discards its image by the generation.
  pool_.clear();
  if (!folder_.isEmpty()) watcher_.removePath(folder_);
  folder_.clear();
  followDelay_.stop();
  entries_.clear();
  selected_ = -1;
  pending_ = 0;
  verticalScrollBar()->setValue(0);
  UpdateScrollRange();
  viewport()->update();
}

int TThumbnailView::AppendFile(const QString& fileName, const QString& caption,
                               const QColor& captionBackground) {
  Entry entry;
  entry.fileName = fileName;
  entry.caption = caption;
  entry.captionBackground = captionBackground;
  // The entry must be stored before StartLoad, which reads the file name back from entries_.
  entries_.push_back(std::move(entry));
  const int index = Count() - 1;
  ++pending_;
  StartLoad(index);
  UpdateScrollRange();
  viewport()->update();
  return index;
}

void TThumbnailView::AppendFiles(const QStringList& fileNames) {
  for (const QString& name : fileNames) AppendFile(name, QFileInfo(name).fileName());
}

namespace {

// The plain, visible files of the folder whose extension the engine can read, in the
// file system's order.
QStringList FolderPictures(const QString& folder) {
  TPictureIO io;  // only for the extension table
  QStringList paths;
  // Plain files only; hidden files and special files (sockets, devices) are left out.
  const QFileInfoList files =
      QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& info : files) {
    const QString path = info.absoluteFilePath();
    if (io.IsKnownExtension(QFile::encodeName(path).toStdString())) paths << path;
  }
  return paths;
}

}  // namespace

int TThumbnailView::FillFromFolder(const QString& folder) {
  Clear();
  for (const QString& path : FolderPictures(folder)) AppendFile(path, QFileInfo(path).fileName(), kThumbCaptionBackground);
  // Only an existing directory is followed. Otherwise folder_ stays empty, as Clear left it, and
  // TakeFolderChanges does nothing.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    folder_ = folder;
    watcher_.addPath(folder_);
  }
  return Count();
}

// Brings entries_ in line with the folder in two passes, first removing what is gone, then
// inserting what is new. Entries that stay are not rebuilt, so their thumbnails, captions and
// colours survive.
void TThumbnailView::TakeFolderChanges() {
  if (folder_.isEmpty()) return;
  const QStringList now = FolderPictures(folder_);
  const QSet<QString> present(now.begin(), now.end());
  bool changed = false, selectedRemoved = false;
  // Runs backwards so that an erase does not shift the indices still to be visited.
  for (int i = Count() - 1; i >= 0; --i) {
    if (present.contains(entries_[size_t(i)].fileName)) continue;
    if (entries_[size_t(i)].state == Entry::State::Pending) --pending_;
    entries_.erase(entries_.begin() + i);
    if (i == selected_) selectedRemoved = true;
    // With entry 3 selected, removing entry 1 makes it 2, the same file at its new place. Removing
    // entry 3 itself also gives 2, now the neighbour before it, and removing a selected entry 0
    // gives -1.
    if (i <= selected_) --selected_;  // the selected one gone: the one before it
    changed = true;
  }
  QSet<QString> known;
  for (const Entry& e : entries_) known.insert(e.fileName);
  // A new file goes after the entry the folder lists before it.
  size_t at = 0;
  for (const QString& path : now) {
    if (known.contains(path)) {
      // The search starts behind the last match, so a listing in the same order as the entries is
      // walked only once.
      size_t j = at;
      while (j < entries_.size() && entries_[j].fileName != path) ++j;
      // The listing order has changed and the file lies before that point. The search from the
      // start must succeed, because known was filled from these entries and nothing is removed in
      // this pass.
      if (j == entries_.size()) j = size_t(std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.fileName == path; }) - entries_.begin());
      at = j + 1;
      continue;
    }
    Entry entry;
    entry.fileName = path;
    entry.caption = QFileInfo(path).fileName();
    entry.captionBackground = kThumbCaptionBackground;
    entries_.insert(entries_.begin() + qsizetype(at), std::move(entry));
    // An insertion at or before the selected entry pushes it down by one: with 2 selected, a new
    // file at 2 makes it 3. With nothing selected, -1 is below every position and stays.
    if (int(at) <= selected_) ++selected_;
    ++pending_;
    ++at;
    changed = true;
  }
  // A change that leaves the set of pictures alone, such as a new file of another type, does not
  // disturb the tasks under way.
  if (!changed) return;
  // Indices have moved, so the workers' list is rebuilt before any slot hears of the change.
  RequeuePending();
  UpdateScrollRange();
  viewport()->update();
  emit FolderChanged(selectedRemoved);
  // When the last waiting entries were removed, no arrival is left to report the end, so it is
  // reported here. WaitForThumbnails depends on this signal to return early.
  if (pending_ == 0) emit AllThumbnailsLoaded();
}

// Gives the workers the entries under their new indices. Thumbnails under way carry old indices,
// so they are dropped on arrival and asked for again.
void TThumbnailView::RequeuePending() {
  size_t waiting = 0;
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->generation = ++generation_;
    shared_->Reset();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const bool pending = entries_[i].state == Entry::State::Pending;
      shared_->files.push_back(entries_[i].fileName);
      // Finished and failed entries are listed too, marked as taken, so that positions here and in
      // entries_ stay equal. States ready, pending, failed give 1, 0, 1 and one task.
      shared_->taken.push_back(pending ? 0 : 1);
      waiting += pending;
    }
  }
  pool_.clear();
  // One task for each waiting entry, as each task claims one at most.
  for (size_t n = 0; n < waiting; ++n) StartTask();
}

// Adds to the end of the shared list, so calls must come in index order, one per entry, for the
// two lists to match. The settings are written again each time, which is how changed ones reach
// the workers after RestartAll.
void TThumbnailView::StartLoad(int index) {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->files.push_back(entries_[size_t(index)].fileName);
    shared_->taken.push_back(0);
    shared_->cell = QSize(thumbWidth_, thumbHeight_);
    shared_->filter = filter_;
    shared_->upright = upright_;
    shared_->cacheRoot = cacheRoot_;
  }
  StartTask();
}

// One worker task: it takes whichever entry is next when it starts.
void TThumbnailView::StartTask() {
  // Copied here on the view's thread, since the task must not read generation_ itself. It ties the
  // task to the list it was queued for.
  const quint64 generation = generation_;
  std::shared_ptr<Shared> shared = shared_;
  pool_.start([this, shared, generation] {
    auto job = shared->Take(generation);
    if (!job) return;  // the entries are gone
    thumbloader::Result r = thumbloader::MakeThumbnail(job->second);
    const int index = job->first;
    // The call is queued to the view's thread, so ThumbnailArrived can change the entries without
    // a lock.
    QMetaObject::invokeMethod(
        this,
        [this, generation, index, r] {
          ThumbnailArrived(generation, index, r.image, r.failed, r.decoded, r.fromCache);
        },
        Qt::QueuedConnection);
  });
}

// Makes every thumbnail anew after a setting changed. Captions, selection and the followed folder
// stay, and images in the making with the old settings are discarded by the new generation.
void TThumbnailView::RestartAll() {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->generation = ++generation_;
    shared_->Reset();
  }
  pool_.clear();
  for (Entry& e : entries_) {
    e.thumbnail = QImage();
    e.state = Entry::State::Pending;
  }
  pending_ = Count();
  for (int i = 0; i < Count(); ++i) StartLoad(i);
  UpdateScrollRange();
  viewport()->update();
}

void TThumbnailView::ThumbnailArrived(quint64 generation, int index, const QImage& image,
                                      bool failed, bool decoded, bool fromCache) {
  // Counted before the checks below, so work whose result is dropped still shows in the counters.
  if (decoded) ++decodes_;
  if (fromCache) ++cacheHits_;
  // The generation has to match before the index means anything, as the same number may by now
  // belong to another file.
  if (generation != generation_ || index < 0 || index >= Count()) return;
  Entry& e = entries_[size_t(index)];
  if (e.state != Entry::State::Pending) return;
  e.thumbnail = image;
  e.state = failed || image.isNull() ? Entry::State::Failed : Entry::State::Ready;
  // State and count are settled before the signals, so slots see them up to date. The reference e
  // is not used after that, because a slot may change entries_.
  --pending_;
  const QRect cell = CellRect(index);
  if (cell.intersects(viewport()->rect())) viewport()->update(cell);
  emit ThumbnailLoaded(index);
  if (pending_ == 0) emit AllThumbnailsLoaded();
}

bool TThumbnailView::WaitForThumbnails(int msecTimeout) {
  if (pending_ == 0) return true;
  // Results arrive as queued calls on this thread, so it has to keep handling events; a plain
  // block would hold them back until the timeout.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(this, &TThumbnailView::AllThumbnailsLoaded, &loop, &QEventLoop::quit);
  timer.start(msecTimeout);
  loop.exec();
  // Judged by the count, not by which signal ended the loop.
  return pending_ == 0;
}

// --- entries ------------------------------------------------------------------------------

QString TThumbnailView::FileName(int index) const {
  return index >= 0 && index < Count() ? entries_[size_t(index)].fileName : QString();
}

QString TThumbnailView::Caption(int index) const {
  return index >= 0 && index < Count() ? entries_[size_t(index)].caption : QString();
}

void TThumbnailView::SetCaption(int index, const QString& caption) {
  if (index < 0 || index >= Count()) return;
  entries_[size_t(index)].caption = caption;
  viewport()->update(CellRect(index));
}

QColor TThumbnailView::CaptionBackground(int index) const {
  return index >= 0 && index < Count() ? entries_[size_t(index)].captionBackground : QColor();
}

void TThumbnailView::SetCaptionBackground(int index, const QColor& color) {
  if (index < 0 || index >= Count()) return;
  entries_[size_t(index)].captionBackground = color;
  viewport()->update(CellRect(index));
}

QImage TThumbnailView::Thumbnail(int index) const {
  return index >= 0 && index < Count() ? entries_[size_t(index)].thumbnail : QImage();
}

bool TThumbnailView::IsThumbnailReady(int index) const {
  return index >= 0 && index < Count() && entries_[size_t(index)].state == Entry::State::Ready;
}

bool TThumbnailView::IsThumbnailFailed(int index) const {
  return index >= 0 && index < Count() && entries_[size_t(index)].state == Entry::State::Failed;
}

// --- selection ----------------------------------------------------------------------------

void TThumbnailView::SetSelectedIndex(int index) {
  // An index that is already selected is not filtered out here and raises the signal again; the
  // key and mouse handlers check for that themselves.
  if (index < 0 || index >= Count()) return;
  const int old = selected_;
  selected_ = index;
  // The old cell is worked out before scrolling, while its rectangle still matches the screen.
  if (old >= 0) viewport()->update(CellRect(old));
  ScrollToIndex(index);
  viewport()->update(CellRect(index));
  emit ThumbnailSelected(index, FileName(index));
}

// --- appearance ---------------------------------------------------------------------------

void TThumbnailView::SetThumbSize(int width, int height) {
  // Raised to the minimum before the comparison, so asking for 4 x 4 at a size of 8 x 8 remakes
  // nothing.
  width = std::max(width, kMinThumbSide);
  height = std::max(height, kMinThumbSide);
  if (width == thumbWidth_ && height == thumbHeight_) return;
  thumbWidth_ = width;
  thumbHeight_ = height;
  RestartAll();
}

void TThumbnailView::SetFilter(TResampleFilter filter) {
  // Other filters fall back to rfNone, which then counts as the requested one in the comparison.
  if (filter != rfNone && filter != rfTriangle && filter != rfHermite) filter = rfNone;
  if (filter == filter_) return;
  filter_ = filter;
  RestartAll();
}

void TThumbnailView::SetUpright(bool on) {
  if (on == upright_) return;
  upright_ = on;
  RestartAll();
}

void TThumbnailView::SetSoftShadow(bool on) {
  if (on == softShadow_) return;
  // The shadow is drawn in PaintCell and is not part of the image, so a repaint is enough.
  softShadow_ = on;
  viewport()->update();
}

void TThumbnailView::SetCaptionTextColor(const QColor& color) {
  captionText_ = color;
  viewport()->update();
}

void TThumbnailView::SetSelectionColor(const QColor& color) {
  selectionColor_ = color;
  viewport()->update();
}

void TThumbnailView::SetCacheRoot(const QString& root) {
  // Made absolute so that a later change of the working directory does not move the cache. An
  // empty root stays empty.
  cacheRoot_ = root.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  std::lock_guard<std::mutex> guard(shared_->lock);
  // Holds for entries claimed from now on; thumbnails already made are kept.
  shared_->cacheRoot = cacheRoot_;
}

// With rows 134 pixels apart, 4 columns, scroll position 300 and a viewport 400 high, the rows are
// 294 / 134 = 2 to 700 / 134 = 5, so entries 8 to 23. Take clips the end to the list.
void TThumbnailView::UpdateVisibleRange() {
  const int stepY = CellSize().height() + kSpacing;
  const int top = verticalScrollBar()->value();
  const int firstRow = std::max(0, (top - kSpacing) / stepY);
  const int lastRow = (top + viewport()->height()) / stepY;
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->firstVisible = firstRow * ColumnCount();
  shared_->lastVisible = (lastRow + 1) * ColumnCount() - 1;
}

// --- geometry -----------------------------------------------------------------------------

int TThumbnailView::CaptionHeight() const { return fontMetrics().height() + 4; }

QSize TThumbnailView::CellSize() const {
  // The three vertical pads lie above the thumbnail, between it and the caption, and below the
  // caption. A 96 x 96 thumbnail with a 20 pixel caption gives a cell of 104 x 128.
  return QSize(thumbWidth_ + 2 * kPad, thumbHeight_ + CaptionHeight() + 3 * kPad);
}

int TThumbnailView::ColumnCount() const {
  const int cellWidth = CellSize().width() + kSpacing;
  // Cells 104 wide take 110 with their gap, so a viewport of 440 holds 434 / 110 = 3. At least one
  // column is reported, as other methods divide by this number.
  return std::max(1, (viewport()->width() - kSpacing) / cellWidth);
}

// Entry 5 in 3 columns is column 2 of row 1; with 104 x 128 cells it lies at x = 6 + 2 * 110 = 226
// and y = 6 + 134 = 140, less the scroll position.
QRect TThumbnailView::CellRect(int index) const {
  if (index < 0 || index >= Count()) return {};
  const QSize cell = CellSize();
  const int columns = ColumnCount();
  const int x = kSpacing + (index % columns) * (cell.width() + kSpacing);
  const int y = kSpacing + (index / columns) * (cell.height() + kSpacing) - verticalScrollBar()->value();
  return QRect(QPoint(x, y), cell);
}

// The reverse of CellRect, so the two must change together. Points in the gaps between cells
// belong to no entry.
int TThumbnailView::IndexAt(const QPoint& p) const {
  const QSize cell = CellSize();
  const int stepX = cell.width() + kSpacing, stepY = cell.height() + kSpacing;
  const int x = p.x() - kSpacing, y = p.y() + verticalScrollBar()->value() - kSpacing;
  // Tested before dividing, because integer division rounds toward zero and would put a point in
  // the left margin into column 0.
  if (x < 0 || y < 0) return -1;
  const int column = x / stepX, row = y / stepY;
  if (column >= ColumnCount() || x % stepX >= cell.width() || y % stepY >= cell.height()) return -1;
  const int index = row * ColumnCount() + column;
  return index < Count() ? index : -1;
}

void TThumbnailView::UpdateScrollRange() {
  // Rounded up so that a part-filled last row counts: 7 entries in 3 columns give 9 / 3 = 3 rows.
  const int rows = (Count() + ColumnCount() - 1) / ColumnCount();
  const int stepY = CellSize().height() + kSpacing;
  const int total = kSpacing + rows * stepY;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, total - viewport()->height()));
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setSingleStep(std::max(1, stepY / 4));
}

// Moves by the least that shows the whole cell with its gap, and not at all when it is already in
// view.
void TThumbnailView::ScrollToIndex(int index) {
  const QRect cell = CellRect(index);
  if (cell.isNull()) return;
  QScrollBar* bar = verticalScrollBar();
  if (cell.top() < kSpacing) {
    bar->setValue(bar->value() + cell.top() - kSpacing);
  } else if (cell.bottom() > viewport()->height() - kSpacing) {
    // QRect's bottom is the last row inside, hence the 1. A cell ending at 401 in a viewport 300
    // high scrolls by 108 and then ends at 293, with 6 pixels free below.
    bar->setValue(bar->value() + cell.bottom() - viewport()->height() + kSpacing + 1);
  }
}

// --- painting -----------------------------------------------------------------------------

void TThumbnailView::paintEvent(QPaintEvent* event) {
  UpdateVisibleRange();  // scrolling and resizing both repaint
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  if (Count() == 0) return;
  const QSize cell = CellSize();
  const int stepY = cell.height() + kSpacing;
  const int columns = ColumnCount();
  const int top = verticalScrollBar()->value();
  // Only the rows that meet the repainted area.
  const int firstRow = std::max(0, (top + event->rect().top() - kSpacing) / stepY);
  const int lastRow = (top + event->rect().bottom()) / stepY;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int index = row * columns + column;
      // Indices rise along the rows, so the first one past the end finishes the painting.
      if (index >= Count()) return;
      PaintCell(painter, index, CellRect(index));
    }
  }
}

void TThumbnailView::PaintCell(QPainter& painter, int index, const QRect& cell) {
  const Entry& e = entries_[size_t(index)];
  const QRect box(cell.left() + kPad, cell.top() + kPad, thumbWidth_, thumbHeight_);
  if (e.state == Entry::State::Ready) {
    // The image may be smaller than the box on either side and is centred in it.
    QRect picture(QPoint(0, 0), e.thumbnail.size());
    picture.moveCenter(box.center());
    if (softShadow_) {
      // Layers of growing size and falling opacity give the shadow a soft edge.
      painter.setPen(Qt::NoPen);
      // Goes from the largest layer to the smallest: step 4 grows the rectangle by 3 pixels a side
      // at opacity 24, step 1 leaves its size at opacity 60.
      for (int step = kShadowDepth; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 24 + 12 * (kShadowDepth - step)));
        painter.drawRect(picture.translated(kShadowDepth, kShadowDepth).adjusted(-step + 1, -step + 1, step - 1, step - 1));
      }
    }
    painter.drawImage(picture.topLeft(), e.thumbnail);
  } else {
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // An outline one pixel wide is drawn one pixel beyond the rectangle's size, so the size is cut
    // by one to stay in the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (e.state == Entry::State::Failed) {
      painter.drawLine(box.topLeft(), box.bottomRight());
      painter.drawLine(box.topRight(), box.bottomLeft());
    }
  }
  const QRect caption(box.left(), box.bottom() + 1 + kPad, thumbWidth_, CaptionHeight());
  painter.fillRect(caption, e.captionBackground);
  painter.setPen(captionText_);
  painter.drawText(caption, Qt::AlignCenter,
                   fontMetrics().elidedText(e.caption, Qt::ElideMiddle, caption.width() - 2));
  // Drawn last so that nothing covers the frame.
  if (index == selected_) {
    QPen pen(selectionColor_, kFrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the line, so insetting by half its width keeps the frame inside the
    // cell, the area SetSelectedIndex repaints.
    painter.drawRect(QRectF(cell).adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0, -kFrameWidth / 2.0));
  }
}

void TThumbnailView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width can change the number of columns, and with it the rows and the scroll range.
  UpdateScrollRange();
}

// --- input --------------------------------------------------------------------------------

void TThumbnailView::keyPressEvent(QKeyEvent* event) {
  if (Count() == 0) return QAbstractScrollArea::keyPressEvent(event);
  const int columns = ColumnCount();
  // Counts at least one row, so the page keys still move in a very low window.
  const int rowsPerPage = std::max(1, viewport()->height() / (CellSize().height() + kSpacing));
  const int current = selected_;
  int target = current;
  switch (event->key()) {
    case Qt::Key_Left: target = current - 1; break;
    case Qt::Key_Right: target = current + 1; break;
    // The arrow keys may leave the range, and the check at the end then ignores the move. With 7
    // entries in 3 columns, Down from 5 gives 8 and stays, while PageDown is limited to the last
    // entry, 6.
    case Qt::Key_Up: target = current - columns; break;
    case Qt::Key_Down: target = current + columns; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = Count() - 1; break;
    case Qt::Key_PageUp: target = std::max(0, current - rowsPerPage * columns); break;
    case Qt::Key_PageDown: target = std::min(Count() - 1, current + rowsPerPage * columns); break;
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  event->accept();
  if (current < 0) target = 0;  // with nothing selected any move starts at the first
  // Moves past either end stay where they are.
  if (target >= 0 && target < Count() && target != current) SetSelectedIndex(target);
}

void TThumbnailView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int index = IndexAt(event->position().toPoint());
  // Clicking the selected entry again raises no second ThumbnailSelected.
  if (event->button() == Qt::LeftButton && index >= 0 && index != selected_) SetSelectedIndex(index);
  event->accept();
}

void TThumbnailView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TThumbnailView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int index = IndexAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || index < 0) return;
  // Selection comes first, so a slot for the double click finds the entry already selected.
  if (index != selected_) SetSelectedIndex(index);
  emit ThumbnailDoubleClicked(index, FileName(index));
  event->accept();
}

}  // namespace velmora
