// The interface language of the whole program: one step that sets every window's texts,
// and the browser's three language items.
#include "app/UActions.h"
#include "app/ULoad.h"
#include "platform/qt/dialogs.h"
#include "ui/UAbout.h"
#include "ui/UBrowser.h"
#include "ui/UChooseDir.h"
#include "ui/UConvert.h"
#include "ui/UOptions.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "ui/lang/languages.h"

namespace velmora {

void TActions::ApplyLanguage(const std::string& code) {
  const std::optional<TLanguage> language = LanguageFromCode(code);
  if (!language) return;
  // Missing translation files leave Qt's own texts in English.
  InstallQtTranslations(*language);
  app_.State.InterfaceLanguage = code;
  app_.dialogs.Language = code;
  app_.fmMainForm->ApplyLanguage(code);
  // The viewer shows it with the next picture (or the next confirmed preferences).
  app_.State.ViewerDefaultCaption = Tr(TText::Viewer_ViewerDefaultCaption, *language);
  app_.Form2->ApplyLanguage(code);
  if (app_.fmImOptions) app_.fmImOptions->ApplyLanguage(code);
  if (app_.fmPreferences) app_.fmPreferences->ApplyLanguage(code);
  if (app_.DualListDlg) app_.DualListDlg->ApplyLanguage(code);
  if (app_.fmChooseDir) app_.fmChooseDir->ApplyLanguage(code);
  // The about dialog's step sets its memory captions; the preferences' step its message.
  if (app_.Form7) app_.Form7->ApplyLanguage(code);
  // Both sentences, joined by CR LF; asked at the end of a slide-show in either file view.
  app_.State.EndOfFolderQuestion = Tr(TText::Viewer_EndOfFolderQuestion, *language);
}

void TActions::SelectRussian() {
  app_.Settings.Language = "RUS";
  ApplyLanguage(app_.Settings.Language);
}

void TActions::SelectEnglish() {
  app_.Settings.Language = "ENU";
  ApplyLanguage(app_.Settings.Language);
}

void TActions::SelectBulgarian() {
  app_.Settings.Language = "BUL";
  ApplyLanguage(app_.Settings.Language);
}

}  // namespace velmora
