#include "ui/UConvert.h"

namespace velmora {

TDualListDlg::TDualListDlg(TApplication& app) : app_(app) {
  setObjectName("DualListDlg");
  setWindowTitle(QString::fromUtf8("Конвертер"));
}

}  // namespace velmora
