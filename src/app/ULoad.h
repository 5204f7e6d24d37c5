// The application object: owns the settings record, the run-time state, the picture
// input/output component and the seven windows, created in a fixed order; start-up and
// shut-down run through it.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/USafe.h"
#include "platform/registry.h"
#include "ui/lang/text_ids.h"

class QWidget;

namespace velmora {

class Dialogs;
class TActions;
class TPictureIO;
class TfmMainForm;
class TForm2;
class TfmPreferences;
class TfmImOptions;
class TDualListDlg;
class TfmChooseDir;
class TForm7;

inline constexpr char kApplicationTitle[] = "Velmora Picture Viewer";

class TApplication {
 public:
  // `arguments` without the program name. The hives are those of HivePath (environment).
  TApplication(QStringList arguments, Dialogs& dialogs);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the seven windows in order and shows the browser and the viewer.
  void Start();
  static TApplication* Instance() { return instance_; }

  // Runs `work`, reporting any exception through the default error report.
  void Run(const std::function<void()>& work, QWidget* parent = nullptr);
  void ReportError(const QString& text, QWidget* parent = nullptr);
  // A text the actions show (message, question, progress or properties line) in the
  // interface language applied last; before any, as designed: English, and the go-to
  // failure in Russian.
  QString Text(TText id) const;
  // The browser's close ends the message loop through this (tests replace it).
  std::function<void()> quit;
  // A copy started beside a running one (--new-instance) leaves the settings and the
  // favourites to that one: it saves neither at exit.
  bool SaveAtExit = true;
  // A later start handed over its file or folder (empty: none): it is shown as a
  // command-line argument would be, and the windows come to the front.
  void HandOver(const QString& path);

  TAppSettings Settings;
  TViewerState State;
  QStringList CommandLine;
  QString ProgramFolder;  // the folder of the program file; its documentation is found from here
  Dialogs& dialogs;
  TRegistryHive UserHive;
  std::unique_ptr<TPictureIO> PictureIO1;  // the browser's component, attached to Form2's Image1
  // The viewer's own component: saving, printing, scanning and the wallpaper use it and
  // its parameters; attached to Form2's Image1 too.
  std::unique_ptr<TPictureIO> ViewIO;
  std::unique_ptr<TActions> Actions;

  // The program-wide references, set before each window's creation handler runs.
  TfmMainForm* fmMainForm = nullptr;
  TForm2* Form2 = nullptr;
  TfmPreferences* fmPreferences = nullptr;
  TfmImOptions* fmImOptions = nullptr;
  TDualListDlg* DualListDlg = nullptr;
  TfmChooseDir* fmChooseDir = nullptr;
  TForm7* Form7 = nullptr;

 private:
  std::vector<std::unique_ptr<QWidget>> windows_;
  static TApplication* instance_;
};

}  // namespace velmora
