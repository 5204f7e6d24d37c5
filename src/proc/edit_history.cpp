/*
 * Keeps saved copies of a picture in an undo and a redo list, newest at the back. A save makes
 * room in its list, and Copy then decides between memory and a temporary file from the bytes both
 * lists already hold. A step takes the newest entry out of one list, saves the current picture to
 * the other and hands the taken picture to the caller.
 */
#include "proc/edit_history.h"

#include <algorithm>
#include <new>

namespace velmora {
namespace {

bool HasPixels(const TIEBitmap& picture) {
  return picture.Width() > 0 && picture.Height() > 0 && picture.PixelKind() != ieNoPixels;
}

}  // namespace

int64_t PictureBytes(TIEBitmap& picture) {
  if (!HasPixels(picture)) return 0;
  // Widened before multiplying: 40000 rows of 120000 bytes make 4.8 billion, more than 32 bits
  // hold.
  int64_t bytes = int64_t(picture.RowBytes()) * picture.Height();
  if (picture.HasAlphaChannel()) {
    TIEBitmap& alpha = picture.AlphaChannel();
    bytes += int64_t(alpha.RowBytes()) * alpha.Height();
  }
  return bytes;
}

TEditHistory::TEditHistory(int undoLimit) : limit_(std::max(undoLimit, 0)) {}

TEditHistory::~TEditHistory() = default;

void TEditHistory::SetUndoLimit(int limit) {
  limit_ = std::max(limit, 0);
  Trim(undo_, limit_);
  Trim(redo_, limit_);
}

void TEditHistory::Trim(List& list, int keep) {
  while (int(list.size()) > keep) list.pop_front();
}

TEditHistory::Entry TEditHistory::Copy(TIEBitmap& picture, const std::string& caption) const {
  Entry entry;
  entry.caption = caption;
  entry.minFileSize = picture.MinFileSize();
  entry.bytes = PictureBytes(picture);
  // Subtracting keeps a lowered budget harmless: what is left turns negative and the copy goes to
  // disk. With 1024 MiB allowed and 900 in use, a 200 MiB copy exceeds the remaining 124.
  const bool fitsInMemory = entry.bytes <= budget_ - MemoryInUse() && entry.bytes <= picture.MinFileSize();
  // The copy's allocation goes to a temporary file when its planes are larger than its
  // MinFileSize: 0 sends every plane there, the largest value none.
  auto copyTo = [&](bool toFile) {
    // Each attempt starts with a fresh bitmap, so a retry drops whatever the failed one had
    // allocated.
    entry.picture = std::make_unique<TIEBitmap>();
    entry.picture->SetMinFileSize(toFile ? 0 : INT64_MAX);
    entry.picture->Assign(picture);
  };
  if (!fitsInMemory) {
    copyTo(true);
    return entry;
  }
  try {
    copyTo(false);
  } catch (const std::bad_alloc&) {
    copyTo(true);  // memory ran short: the disk can still hold it
  }
  return entry;
}

void TEditHistory::Save(List& list, TIEBitmap& picture, const std::string& caption) {
  // Limit 0 must leave here: Trim would get -1, and since 0 > -1 it would pop from an empty deque.
  if (limit_ == 0 || !HasPixels(picture)) return;
  // The oldest entry goes first, so that its memory is free for the copy.
  Trim(list, limit_ - 1);
  list.push_back(Copy(picture, caption));
}

void TEditHistory::SaveUndo(TIEBitmap& picture, const std::string& caption) { Save(undo_, picture, caption); }

void TEditHistory::SaveRedo(TIEBitmap& picture, const std::string& caption) { Save(redo_, picture, caption); }

std::unique_ptr<TIEBitmap> TEditHistory::Step(List& from, List& to, TIEBitmap& current) {
  if (from.empty()) {
    Save(to, current, std::string());
    return nullptr;
  }
  // Once popped, the entry no longer counts in MemoryInUse when Save places the copy of the
  // current picture.
  Entry taken = std::move(from.back());
  from.pop_back();
  Save(to, current, taken.caption);
  // The stored copy still carries the 0 or INT64_MAX that Copy used to force its place; the caller
  // gets the saved picture's own threshold back.
  taken.picture->SetMinFileSize(taken.minFileSize);
  return std::move(taken.picture);
}

std::unique_ptr<TIEBitmap> TEditHistory::UndoStep(TIEBitmap& current) { return Step(undo_, redo_, current); }

std::unique_ptr<TIEBitmap> TEditHistory::RedoStep(TIEBitmap& current) { return Step(redo_, undo_, current); }

void TEditHistory::ClearUndo() { undo_.clear(); }

void TEditHistory::ClearRedo() { redo_.clear(); }

void TEditHistory::Clear() {
  ClearUndo();
  ClearRedo();
}

const TEditHistory::Entry* TEditHistory::At(const List& list, int index) {
  if (index < 0 || index >= int(list.size())) return nullptr;
  // Counts from the back: of three entries, index 0 is list[2] and index 2 is list[0], the oldest.
  return &list[list.size() - 1 - size_t(index)];
}

std::string TEditHistory::UndoCaption(int index) const {
  const Entry* e = At(undo_, index);
  return e ? e->caption : std::string();
}

std::string TEditHistory::RedoCaption(int index) const {
  const Entry* e = At(redo_, index);
  return e ? e->caption : std::string();
}

// The history keeps ownership, so the pointer dies when its entry is trimmed, cleared or dropped
// by the caller after a step.
TIEBitmap* TEditHistory::UndoPicture(int index) {
  const Entry* e = At(undo_, index);
  return e ? e->picture.get() : nullptr;
}

TIEBitmap* TEditHistory::RedoPicture(int index) {
  const Entry* e = At(redo_, index);
  return e ? e->picture.get() : nullptr;
}

int64_t TEditHistory::MemoryInUse() const {
  int64_t bytes = 0;
  for (const List* list : {&undo_, &redo_})
    for (const Entry& e : *list)
      if (e.picture->Location() != ieTempFile) bytes += e.bytes;
  return bytes;
}

}  // namespace velmora
