#include "ui/UAbout.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ULoad.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"

namespace velmora {

TForm7::TForm7(TApplication& app) : app_(app) {
  setObjectName("Form7");
  setWindowTitle(QString::fromUtf8("О программе"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(kApplicationTitle, this);
  label->setObjectName("Label1");
  layout->addWidget(label);
}

void TForm7::FormCreate() {
  app_.fmMainForm->ApplyLanguage(app_.Settings.Language);
  app_.Form2->ApplyLanguage(app_.Settings.Language);
}

}  // namespace velmora
