#include "ui/UTools.h"

#include "app/ULoad.h"

namespace velmora {

TfmImOptions::TfmImOptions(TApplication& app) : QWidget(nullptr, Qt::Tool), app_(app) {
  setObjectName("fmImOptions");
  setWindowTitle(QString::fromUtf8("Инструменты"));
  resize(86, 300);
}

void TfmImOptions::FormCreate() {
  setGeometry(app_.Settings.ToolsLeft, app_.Settings.ToolsTop, 86, height());
}

}  // namespace velmora
