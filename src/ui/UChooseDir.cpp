#include "ui/UChooseDir.h"

namespace velmora {

TfmChooseDir::TfmChooseDir(TApplication& app) : app_(app) {
  setObjectName("fmChooseDir");
  setWindowTitle(QString::fromUtf8("Выбор папки"));
}

}  // namespace velmora
