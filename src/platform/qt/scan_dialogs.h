// The scanner choice and the progress window of the Dialogs interface, with their texts
// from the string tables.
#pragma once

#include <QDialog>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/scanner.h"
#include "ui/caption_table.h"

class QComboBox;
class QListWidget;
class QSpinBox;

namespace velmora {

// The devices found, with mode, depth and resolution, starting from `current`.
class TSelectSourceDialog : public QDialog {
 public:
  TSelectSourceDialog(QWidget* parent, const std::vector<TScanDevice>& devices, const TScanSettings& current);

  // Sets every text from the string tables: "ENU", "RUS" or "BUL"; "" the design texts;
  // any other code changes nothing. The device list and the buttons' texts are not the
  // tables' (names of devices; Qt's own translations).
  void ApplyLanguage(const std::string& code);
  // The rows of the dialog's texts by object name ("cbScanMode.1" an entry of a list).
  static std::span<const TCaptionRow> CaptionRows();

  // What the dialog shows chosen; empty without a device.
  std::optional<TScanSettings> Chosen() const;

 private:
  std::vector<TScanDevice> devices_;
  QListWidget* sources_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* depth_ = nullptr;
  QSpinBox* resolution_ = nullptr;
};

// The progress window's rows: its Cancel button; the text is the caller's.
std::span<const TCaptionRow> ProgressCaptionRows();

}  // namespace velmora
