#include "ui/UViewer.h"

#include <QVBoxLayout>

#include "view/TPictureView.h"

namespace velmora {

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setObjectName("Form2");
  setWindowTitle(QString::fromUtf8("Просмотр"));
  resize(900, 700);
  panel1_ = new QWidget(this);
  panel1_->setObjectName("Panel1");
  image1_ = new TPictureView(panel1_);
  image1_->setObjectName("Image1");
  auto* inner = new QVBoxLayout(panel1_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(image1_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel1_);
}

}  // namespace velmora
