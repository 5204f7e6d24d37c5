// The viewer window: the current picture in a scrolled picture view.
#pragma once

#include <QWidget>

namespace velmora {

class TPictureView;

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  TPictureView* Image1() const { return image1_; }

 private:
  QWidget* panel1_ = nullptr;
  TPictureView* image1_ = nullptr;
};

}  // namespace velmora
