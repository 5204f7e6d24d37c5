// The edit history of the shown picture: an undo list and a redo list of saved copies,
// each with a caption naming the operation. Both lists hold at most UndoLimit() entries;
// adding to a full list drops its oldest entry first.
//
// Copies stay in memory while the history's in-memory copies fit its memory budget and
// the copy is no larger than the picture's MinFileSize; any other copy goes to a
// temporary file (TIEBitmap's ieTempFile store), so the steps of a huge picture cost
// disk, not memory.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "raster/iebitmap.h"

namespace velmora {

class TEditHistory {
 public:
  static constexpr int kDefaultUndoLimit = 5;
  static constexpr int64_t kDefaultMemoryBudget = int64_t(1) << 30;

  explicit TEditHistory(int undoLimit = kDefaultUndoLimit);
  ~TEditHistory();
  TEditHistory(const TEditHistory&) = delete;
  TEditHistory& operator=(const TEditHistory&) = delete;

  // A smaller limit drops the oldest entries of both lists at once; 0 keeps none.
  void SetUndoLimit(int limit);
  int UndoLimit() const { return limit_; }
  // Bytes of pixels (with alpha planes) the in-memory copies may take together.
  void SetMemoryBudget(int64_t bytes) { budget_ = bytes; }
  int64_t MemoryBudget() const { return budget_; }

  // Store a copy of `picture` with its alpha plane as the newest entry. A picture without
  // pixels (a side of 0) is not stored.
  void SaveUndo(TIEBitmap& picture, const std::string& caption);
  void SaveRedo(TIEBitmap& picture, const std::string& caption);

  // One undo step: the newest undo entry's caption (empty when there is none) goes with a
  // copy of `current` into the redo list (only when `current` has pixels); the newest undo
  // entry is taken out and returned, to be shown in place of `current`. Null when the undo
  // list was empty: then `current` stays as it is.
  std::unique_ptr<TIEBitmap> UndoStep(TIEBitmap& current);
  // The mirror image: redo entry out, a copy of `current` into the undo list.
  std::unique_ptr<TIEBitmap> RedoStep(TIEBitmap& current);

  void ClearUndo();
  void ClearRedo();
  void Clear();

  int UndoCount() const { return int(undo_.size()); }
  int RedoCount() const { return int(redo_.size()); }
  // Index 0 is the newest entry; an index out of range gives an empty caption or null.
  std::string UndoCaption(int index = 0) const;
  std::string RedoCaption(int index = 0) const;
  TIEBitmap* UndoPicture(int index = 0);
  TIEBitmap* RedoPicture(int index = 0);
  // Bytes the in-memory copies take now.
  int64_t MemoryInUse() const;

 private:
  struct Entry {
    std::unique_ptr<TIEBitmap> picture;
    std::string caption;
    int64_t minFileSize = 0;  // the original picture's, given back on restore
    int64_t bytes = 0;
  };
  using List = std::deque<Entry>;  // back: the newest

  void Save(List& list, TIEBitmap& picture, const std::string& caption);
  std::unique_ptr<TIEBitmap> Step(List& from, List& to, TIEBitmap& current);
  Entry Copy(TIEBitmap& picture, const std::string& caption) const;
  void Trim(List& list, int keep);
  static const Entry* At(const List& list, int index);

  int limit_;
  int64_t budget_ = kDefaultMemoryBudget;
  List undo_, redo_;
};

// Bytes of pixels of `picture` and its alpha plane.
int64_t PictureBytes(TIEBitmap& picture);

}  // namespace velmora
