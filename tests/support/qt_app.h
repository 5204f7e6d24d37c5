// One QApplication for the window tests of a test program, made on first use.
#pragma once

#include <QApplication>

namespace velmora::test {

inline void EnsureQtApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "velmora_gui_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace velmora::test
