// The Bulgarian interface texts, one entry per name of text_ids.h, in its order.
#include "ui/lang/string_tables.h"

namespace velmora {
namespace {

// clang-format off
constexpr TTextEntry kBulgarian[] = {
  // browser menus
  {TText::mnu_File, "Файл"},
  {TText::mnu_Open, "&Open..."},  // to translate
  {TText::mnu_Save, "&Save As..."},  // to translate
  {TText::mnu_SelectScanner, "Select Source..."},  // to translate
  {TText::mnu_Acquire, "Acquire"},  // to translate
  {TText::mnu_PrinterSetup, "Printer setup..."},  // to translate
  {TText::mnu_PrintPreview, "Print Preview..."},  // to translate
  {TText::mnu_Print, "Print..."},  // to translate
  {TText::mnu_Exit, "E&xit"},  // to translate
  {TText::mnu_View, "Преглед"},
  {TText::mnu_NavPanels, "Navigaton panels"},  // to translate
  {TText::mnu_FavPanel, "Address panel"},  // to translate
  {TText::mnu_UseViewer, "Use viewer"},  // to translate
  {TText::mnu_TurnList, "List-style"},  // to translate
  {TText::mnu_TurnThumb, "Thumbnail-style"},  // to translate
  {TText::mnu_Layout, "Layouts"},  // to translate
  {TText::mnu_LeftLayout, "Left-side"},  // to translate
  {TText::mnu_AutoLayoutLeft, "Automatic"},  // to translate
  {TText::mnu_RightLayout, "Right-side"},  // to translate
  {TText::mnu_AutoLayoutRight, "Automatic"},  // to translate
  {TText::mnu_Service, "Услуги"},
  {TText::mnu_GoTo, "&Go to"},  // to translate
  {TText::mnu_AddFavourite, "Add folder to &favourites"},  // to translate
  {TText::mnu_DeleteFavourite, "&Delete folder from favourites"},  // to translate
  {TText::mnu_DeleteAllFavourites, "&Erase favourites list"},  // to translate
  {TText::mnu_SlideShow, "&Slide-Show"},  // to translate
  {TText::mnu_CenterImage, "&Center image"},  // to translate
  {TText::mnu_AutoZoom, "&Autozooming"},  // to translate
  {TText::mnu_FullScreen, "F&ull-screen"},  // to translate
  {TText::mnu_Tools, "&Tool-box..."},  // to translate
  {TText::mnu_Convert, "&Convert..."},  // to translate
  {TText::mnu_Preferences, "&Preferences..."},  // to translate
  {TText::mnu_Effects, "Ефекти"},
  {TText::mnu_Undo, "&Undo"},  // to translate
  {TText::mnu_Redo, "&Redo"},  // to translate
  {TText::mnu_FlipHorizontal, "Flip &horizontally"},  // to translate
  {TText::mnu_FlipVertical, "Flip &vertically"},  // to translate
  {TText::mnu_RemoveRedEyes, "Remove Red Eyes"},  // to translate
  {TText::mnu_ConvertToGray, "Convert to B&W"},  // to translate
  {TText::mnu_Negative, "&Negative"},  // to translate
  {TText::mnu_Equalize, "&Equalize"},  // to translate
  {TText::mnu_Edge, "&Find edges"},  // to translate
  {TText::mnu_Emboss, "E&mboss"},  // to translate
  {TText::mnu_Blur, "&Blur"},  // to translate
  {TText::mnu_HighPass, "&Highpass"},  // to translate
  {TText::mnu_HPLevel1, "Level &1"},  // to translate
  {TText::mnu_HPLevel2, "Level &2"},  // to translate
  {TText::mnu_HPLevel3, "Level &3"},  // to translate
  {TText::mnu_LowPass, "&LowPass"},  // to translate
  {TText::mnu_LPLevel1, "Level &1"},  // to translate
  {TText::mnu_LPLevel2, "Level &2"},  // to translate
  {TText::mnu_Contrast, "Contrast and Brightness..."},  // to translate
  {TText::mnu_peEqualize, "Equalization..."},  // to translate
  {TText::mnu_FFT, "Fast Fourier transform..."},  // to translate
  {TText::mnu_Gamma, "Gamma..."},  // to translate
  {TText::mnu_Sharpen, "Sharpen..."},  // to translate
  {TText::mnu_UserFilter, "Us&er Filter..."},  // to translate
  {TText::mnu_BumpMap, "BumpMap..."},  // to translate
  {TText::mnu_Lens, "Lens..."},  // to translate
  {TText::mnu_Wave, "Wave..."},  // to translate
  {TText::mnu_Morph, "Morph..."},  // to translate
  {TText::mnu_Rotate, "Rotate..."},  // to translate
  {TText::mnu_Help, "Помощ"},
  {TText::mnu_Help_Help, "Velmora Picture Viewer Help"},  // to translate
  {TText::mnu_Home, "Home Page"},  // to translate
  {TText::mnu_Feedback, "Support Center"},  // to translate
  {TText::mnu_About, "About..."},  // to translate
  // end of browser menus
  // viewer menus
  {TText::mnu_InteractScroll, "Scroll"},  // to translate
  {TText::mnu_InteractSelect, "Select"},  // to translate
  {TText::mnu_InteractPolygon, "Polygon"},  // to translate
  {TText::mnu_InteractCircle, "Circle"},  // to translate
  {TText::mnu_InteractLasso, "Lasso"},  // to translate
  {TText::mnu_InteractMagicWand, "Magic Wand"},  // to translate
  {TText::mnu_DeSelect, "Deselect"},  // to translate
  {TText::mnuWallPaper, "Set as Wallpaper"},  // to translate
  {TText::mnuWPCenter, "Center"},  // to translate
  {TText::mnuWPTile, "Tile"},  // to translate
  {TText::mnuWPStretch, "Stretch"},  // to translate
  // end of viewer menus
  // shell list menus
  {TText::mnu_ShellOpen, "&Open"},  // to translate
  {TText::mnu_ShellOpenWith, "Open &With"},  // to translate
  {TText::mnu_ShellOpenWithOther, "&Other application..."},  // to translate
  {TText::mnu_ShellCut, "Cu&t"},  // to translate
  {TText::mnu_ShellCopy, "&Copy"},  // to translate
  {TText::mnu_ShellCopyPath, "Copy &Path"},  // to translate
  {TText::mnu_ShellRename, "&Rename"},  // to translate
  {TText::mnu_ShellTrash, "Move to T&rash"},  // to translate
  {TText::mnu_ShellDelete, "&Delete Permanently"},  // to translate
  {TText::mnu_ShellShowInFileManager, "Show in &File Manager"},  // to translate
  {TText::mnu_ShellFileProperties, "Propert&ies"},  // to translate
  {TText::mnu_ShellPaste, "&Paste"},  // to translate
  {TText::mnu_ShellNewFolder, "&New Folder..."},  // to translate
  {TText::mnu_ShellOpenFolder, "Open in &File Manager"},  // to translate
  {TText::mnu_ShellRefresh, "&Refresh"},  // to translate
  {TText::mnu_ShellFolderProperties, "Propert&ies"},  // to translate
  // end of shell list menus
  // preferences dialog
  {TText::Options_fmPreferences, "Настройки"},
  {TText::Options_tvPreferences_0, "Velmora Picture Viewer"},
  {TText::Options_tvPreferences_1, "Общи"},
  {TText::Options_tvPreferences_2, "Файлови асоциации"},
  {TText::Options_tvPreferences_3, "Преглед"},
  {TText::Options_tvPreferences_4, "Преходи"},
  {TText::Options_tvPreferences_5, "Миниатюри"},
  {TText::Options_gbGeneral, "General"},  // to translate
  {TText::Options_cbAtTop, "Main window at the top"},  // to translate
  {TText::Options_lbAtTopDescr, "(If it checked than Velmora Picture Viewer Browser window will be stayed at top.)"},  // to translate
  {TText::Options_cbFileFormat, "Display information about the file"},  // to translate
  {TText::Options_lbFileFormatDescr, "(Displays information about opened file at caption region of Viewer window.)"},  // to translate
  {TText::Options_cbSave, "Save contents of address list to specified file:"},  // to translate
  {TText::Options_lbSave, "(Specify full path to file in which you want to save address list.)"},  // to translate
  {TText::Options_cbLastPath, "Start work at the last opened folder"},  // to translate
  {TText::Options_SlideIntervalCaption, "Слайд-шоу интервал (сек.): "},
  {TText::Options_lbInterval, "(Determines time interval between slides at Slide-Show mode.)"},  // to translate
  {TText::Options_gbFileTypes, "Associated file types"},  // to translate
  {TText::Options_gbFileTypeChoice, "Select file types which should be opened by Velmora Picture Viewer:"},  // to translate
  {TText::Options_btnSellectAll, "All"},  // to translate
  {TText::Options_btnDesellectAll, "None"},  // to translate
  {TText::Options_lbAttention, "Programs that are already running may see a change only after they are restarted or after you log in again."},  // to translate
  {TText::Options_gbViewer, "Viewer"},  // to translate
  {TText::Options_gbStandQuality, "Rendering:"},  // to translate
  {TText::Options_lbSpeed, "Agressive"},  // to translate
  {TText::Options_lbQuality, "Balanced"},  // to translate
  {TText::Options_lbSuperQuality, "Quality"},  // to translate
  {TText::Options_cbDelayFilter, "Delayed filtering"},  // to translate
  {TText::Options_lbDelayFilter, "(Enables delayed filtering which allows you doing fast zooming and picture scroll.)"},  // to translate
  {TText::Options_gbImage, "Picture:"},  // to translate
  {TText::Options_cbCenter, "Auto-center"},  // to translate
  {TText::Options_lbCenter, "(Picture will be placed at the center of Viewer window.)"},  // to translate
  {TText::Options_cbFit, "Auto-zoom"},  // to translate
  {TText::Options_lbFit, "(Picture will be proportionally fit Viewer window.)"},  // to translate
  {TText::Options_cbExifRotate, "Rotate by Exif orientation"},  // to translate
  {TText::Options_cbColorManagement, "Colour management"},  // to translate
  {TText::Options_lbColorManagement, "(Pictures with an embedded colour profile are shown in the display's colours.)"},  // to translate
  {TText::Options_gbBackground, "Background:"},  // to translate
  {TText::Options_lbBackType, "Type:"},  // to translate
  {TText::Options_lbBackType2, "(Sets background type of Viewer window.)"},  // to translate
  {TText::Options_lbBackColor, "First color:"},  // to translate
  {TText::Options_lbBackColor2, "(Sets background color and start color if gradient type choosen.)"},  // to translate
  {TText::Options_lbGradienColor, "Second color:"},  // to translate
  {TText::Options_lbGradienColor2, "(Sets end color if gradient type choosen..)"},  // to translate
  {TText::Options_cbBackType_0, "Цвят"},
  {TText::Options_cbBackType_1, "Преливане"},
  {TText::Options_cbBackType_2, "Шахматна дъска"},
  {TText::Options_cbBackType_3, "Диагонали"},
  {TText::Options_cbBackType_4, "# - Щрих 1"},
  {TText::Options_cbBackType_5, "# - Щрих 2"},
  {TText::Options_cbBackType_6, "/ - Щрих"},
  {TText::Options_cbBackType_7, "\\ - Щрих"},
  {TText::Options_cbBackType_8, "- - Щрих"},
  {TText::Options_cbBackType_9, "| - Щрих"},
  {TText::Options_gbTransition, "Transitions"},  // to translate
  {TText::Options_cbTransNormal, "Standard mode"},  // to translate
  {TText::Options_gbTransNormal, "Standard mode's options:"},  // to translate
  {TText::Options_lbTransNormal, "Duration (ms.):"},  // to translate
  {TText::Options_cbTransSS, "Slide-Show mode"},  // to translate
  {TText::Options_gbTransSS, "Slide-Show mode's option:"},  // to translate
  {TText::Options_lbTransSS, "Duration (ms.):"},  // to translate
  {TText::Options_TransStyle_0, "Смесен наплив"},
  {TText::Options_TransStyle_1, "Загасване"},
  {TText::Options_TransStyle_2, "Плавно нарастващ"},
  {TText::Options_TransStyle_3, "Загасване\\появяване"},
  {TText::Options_gbThumbnails, "Thumbnails"},  // to translate
  {TText::Options_gbSize, "Size:"},  // to translate
  {TText::Options_rbSmall, "Small (72x72)"},  // to translate
  {TText::Options_rbNormal, "Standard (96x96)"},  // to translate
  {TText::Options_rbBig, "Large (128x128)"},  // to translate
  {TText::Options_rbCustom, "My size:"},  // to translate
  {TText::Options_lbHeight, "Height:"},  // to translate
  {TText::Options_lbWidth, "Width:"},  // to translate
  {TText::Options_pnThumb, "Thumbnail"},  // to translate
  {TText::Options_gbTQuality, "Rendering:"},  // to translate
  {TText::Options_lbTSpeed, "Agressive"},  // to translate
  {TText::Options_lbTQuality, "Balanced"},  // to translate
  {TText::Options_lbTSuperQuality, "Quality"},  // to translate
  {TText::Options_gbThumbEffects, "Thumbnail effects"},  // to translate
  {TText::Options_cbSoftShadow, "Soft Shadow"},  // to translate
  {TText::Options_lbSoftShadow, "(Thumbnails will drop soft shadow.)"},  // to translate
  {TText::Options_InvalidIntegerMessage, "Въведено е грешно число"},
  // end of preferences dialog
  // about dialog
  {TText::About_Form7, "За програмата - Velmora Picture Viewer"},
  {TText::About_Label1, "Velmora Picture Viewer v2.70a - September 21, 2004"},  // to translate
  {TText::About_Label6, "© 2004 The Velmora Picture Viewer authors.\nFree to use; distributed without any warranty."},  // to translate
  {TText::About_Label12, " - Home Page"},  // to translate
  {TText::About_Label2, " - Feedback and Support"},  // to translate
  {TText::About_lbBuildVersion, "build %1"},  // to translate
  {TText::About_Memo1_credit, "English interface: the Velmora Picture Viewer team."},  // to translate
  {TText::About_Memo1_text, "Velmora Picture Viewer intended to view different graphical formats.\n\nInformation about founded bugs, wishes and other send by eMail.\n\nLook for new versions on the program's web site.\n\nThank you for using Velmora Picture Viewer!"},  // to translate
  {TText::About_MemoryTotalCaption, "Физическа памет общо: "},
  {TText::About_MemoryLoadCaption, "Заето: "},
  // end of about dialog
  // tools window
  // end of tools window
  // converter
  // end of converter
  // folder chooser
  // end of folder chooser
  // viewer and run-time texts
  // end of viewer and run-time texts
  // adjustment dialog
  // end of adjustment dialog
  // save, print and scan dialogs
  // end of save, print and scan dialogs
  // file operation dialogs
  // end of file operation dialogs
  // messages of the actions
  // end of messages of the actions
  // language menu
  // end of language menu
};
// clang-format on

static_assert(CompleteAndInOrder(kBulgarian), "the Bulgarian table must hold every entry of TText, in order");

}  // namespace

std::span<const TTextEntry> BulgarianTable() { return kBulgarian; }

}  // namespace velmora
