// The English interface texts, one entry per name of text_ids.h, in its order.
#include "ui/lang/string_tables.h"

namespace velmora {
namespace {

// clang-format off
constexpr TTextEntry kEnglish[] = {
  // browser menus
  {TText::mnu_File, "File"},
  {TText::mnu_Open, "&Open..."},
  {TText::mnu_Save, "&Save As..."},
  {TText::mnu_SelectScanner, "Select Source..."},
  {TText::mnu_Acquire, "Acquire"},
  {TText::mnu_PrinterSetup, "Printer setup..."},
  {TText::mnu_PrintPreview, "Print Preview..."},
  {TText::mnu_Print, "Print..."},
  {TText::mnu_Exit, "E&xit"},
  {TText::mnu_View, "View"},
  {TText::mnu_NavPanels, "Navigaton panels"},
  {TText::mnu_FavPanel, "Address panel"},
  {TText::mnu_UseViewer, "Use viewer"},
  {TText::mnu_TurnList, "List-style"},
  {TText::mnu_TurnThumb, "Thumbnail-style"},
  {TText::mnu_Layout, "Layouts"},
  {TText::mnu_LeftLayout, "Left-side"},
  {TText::mnu_AutoLayoutLeft, "Automatic"},
  {TText::mnu_RightLayout, "Right-side"},
  {TText::mnu_AutoLayoutRight, "Automatic"},
  {TText::mnu_Service, "&Tools"},
  {TText::mnu_GoTo, "&Go to"},
  {TText::mnu_AddFavourite, "Add folder to &favourites"},
  {TText::mnu_DeleteFavourite, "&Delete folder from favourites"},
  {TText::mnu_DeleteAllFavourites, "&Erase favourites list"},
  {TText::mnu_SlideShow, "&Slide-Show"},
  {TText::mnu_CenterImage, "&Center image"},
  {TText::mnu_AutoZoom, "&Autozooming"},
  {TText::mnu_FullScreen, "F&ull-screen"},
  {TText::mnu_Tools, "&Tool-box..."},
  {TText::mnu_Convert, "&Convert..."},
  {TText::mnu_Preferences, "&Preferences..."},
  {TText::mnu_Effects, "&Effects"},
  {TText::mnu_Undo, "&Undo"},
  {TText::mnu_Redo, "&Redo"},
  {TText::mnu_FlipHorizontal, "Flip &horizontally"},
  {TText::mnu_FlipVertical, "Flip &vertically"},
  {TText::mnu_RemoveRedEyes, "Remove Red Eyes"},
  {TText::mnu_ConvertToGray, "Convert to B&W"},
  {TText::mnu_Negative, "&Negative"},
  {TText::mnu_Equalize, "&Equalize"},
  {TText::mnu_Edge, "&Find edges"},
  {TText::mnu_Emboss, "E&mboss"},
  {TText::mnu_Blur, "&Blur"},
  {TText::mnu_HighPass, "&Highpass"},
  {TText::mnu_HPLevel1, "Level &1"},
  {TText::mnu_HPLevel2, "Level &2"},
  {TText::mnu_HPLevel3, "Level &3"},
  {TText::mnu_LowPass, "&LowPass"},
  {TText::mnu_LPLevel1, "Level &1"},
  {TText::mnu_LPLevel2, "Level &2"},
  {TText::mnu_Contrast, "Contrast and Brightness..."},
  {TText::mnu_peEqualize, "Equalization..."},
  {TText::mnu_FFT, "Fast Fourier transform..."},
  {TText::mnu_Gamma, "Gamma..."},
  {TText::mnu_Sharpen, "Sharpen..."},
  {TText::mnu_UserFilter, "Us&er Filter..."},
  {TText::mnu_BumpMap, "BumpMap..."},
  {TText::mnu_Lens, "Lens..."},
  {TText::mnu_Wave, "Wave..."},
  {TText::mnu_Morph, "Morph..."},
  {TText::mnu_Rotate, "Rotate..."},
  {TText::mnu_Help, "Help"},
  {TText::mnu_Help_Help, "Velmora Picture Viewer Help"},
  {TText::mnu_Home, "Home Page"},
  {TText::mnu_Feedback, "Support Center"},
  {TText::mnu_About, "About..."},
  // end of browser menus
  // viewer menus
  {TText::mnu_InteractScroll, "Scroll"},
  {TText::mnu_InteractSelect, "Select"},
  {TText::mnu_InteractPolygon, "Polygon"},
  {TText::mnu_InteractCircle, "Circle"},
  {TText::mnu_InteractLasso, "Lasso"},
  {TText::mnu_InteractMagicWand, "Magic Wand"},
  {TText::mnu_DeSelect, "Deselect"},
  {TText::mnuWallPaper, "Set as Wallpaper"},
  {TText::mnuWPCenter, "Center"},
  {TText::mnuWPTile, "Tile"},
  {TText::mnuWPStretch, "Stretch"},
  // end of viewer menus
  // shell list menus
  {TText::mnu_ShellOpen, "&Open"},
  {TText::mnu_ShellOpenWith, "Open &With"},
  {TText::mnu_ShellOpenWithOther, "&Other application..."},
  {TText::mnu_ShellCut, "Cu&t"},
  {TText::mnu_ShellCopy, "&Copy"},
  {TText::mnu_ShellCopyPath, "Copy &Path"},
  {TText::mnu_ShellRename, "&Rename"},
  {TText::mnu_ShellTrash, "Move to T&rash"},
  {TText::mnu_ShellDelete, "&Delete Permanently"},
  {TText::mnu_ShellShowInFileManager, "Show in &File Manager"},
  {TText::mnu_ShellFileProperties, "Propert&ies"},
  {TText::mnu_ShellPaste, "&Paste"},
  {TText::mnu_ShellNewFolder, "&New Folder..."},
  {TText::mnu_ShellOpenFolder, "Open in &File Manager"},
  {TText::mnu_ShellRefresh, "&Refresh"},
  {TText::mnu_ShellFolderProperties, "Propert&ies"},
  // end of shell list menus
  // preferences dialog
  {TText::Options_fmPreferences, "Preferences"},
  {TText::Options_tvPreferences_0, "Velmora Picture Viewer"},
  {TText::Options_tvPreferences_1, "General"},
  {TText::Options_tvPreferences_2, "File Types"},
  {TText::Options_tvPreferences_3, "Viewer"},
  {TText::Options_tvPreferences_4, "Transitions"},
  {TText::Options_tvPreferences_5, "Thumbnails"},
  {TText::Options_gbGeneral, "General"},
  {TText::Options_cbAtTop, "Main window at the top"},
  {TText::Options_lbAtTopDescr, "(If it checked than Velmora Picture Viewer Browser window will be stayed at top.)"},
  {TText::Options_cbFileFormat, "Display information about the file"},
  {TText::Options_lbFileFormatDescr, "(Displays information about opened file at caption region of Viewer window.)"},
  {TText::Options_cbSave, "Save contents of address list to specified file:"},
  {TText::Options_lbSave, "(Specify full path to file in which you want to save address list.)"},
  {TText::Options_cbLastPath, "Start work at the last opened folder"},
  {TText::Options_SlideIntervalCaption, "Slide-Show interval (s.): "},
  {TText::Options_lbInterval, "(Determines time interval between slides at Slide-Show mode.)"},
  {TText::Options_gbFileTypes, "Associated file types"},
  {TText::Options_gbFileTypeChoice, "Select file types which should be opened by Velmora Picture Viewer:"},
  {TText::Options_btnSellectAll, "All"},
  {TText::Options_btnDesellectAll, "None"},
  {TText::Options_lbAttention, "Programs that are already running may see a change only after they are restarted or after you log in again."},
  {TText::Options_gbViewer, "Viewer"},
  {TText::Options_gbStandQuality, "Rendering:"},
  {TText::Options_lbSpeed, "Agressive"},
  {TText::Options_lbQuality, "Balanced"},
  {TText::Options_lbSuperQuality, "Quality"},
  {TText::Options_cbDelayFilter, "Delayed filtering"},
  {TText::Options_lbDelayFilter, "(Enables delayed filtering which allows you doing fast zooming and picture scroll.)"},
  {TText::Options_gbImage, "Picture:"},
  {TText::Options_cbCenter, "Auto-center"},
  {TText::Options_lbCenter, "(Picture will be placed at the center of Viewer window.)"},
  {TText::Options_cbFit, "Auto-zoom"},
  {TText::Options_lbFit, "(Picture will be proportionally fit Viewer window.)"},
  {TText::Options_cbExifRotate, "Rotate by Exif orientation"},
  {TText::Options_cbColorManagement, "Colour management"},
  {TText::Options_lbColorManagement, "(Pictures with an embedded colour profile are shown in the display's colours.)"},
  {TText::Options_gbBackground, "Background:"},
  {TText::Options_lbBackType, "Type:"},
  {TText::Options_lbBackType2, "(Sets background type of Viewer window.)"},
  {TText::Options_lbBackColor, "First color:"},
  {TText::Options_lbBackColor2, "(Sets background color and start color if gradient type choosen.)"},
  {TText::Options_lbGradienColor, "Second color:"},
  {TText::Options_lbGradienColor2, "(Sets end color if gradient type choosen..)"},
  {TText::Options_cbBackType_0, "Solid"},
  {TText::Options_cbBackType_1, "Gradient"},
  {TText::Options_cbBackType_2, "Chess board"},
  {TText::Options_cbBackType_3, "Diagonals"},
  {TText::Options_cbBackType_4, "# - Shading 1"},
  {TText::Options_cbBackType_5, "# - Shading 2"},
  {TText::Options_cbBackType_6, "/ - Shading"},
  {TText::Options_cbBackType_7, "\\ - Shading"},
  {TText::Options_cbBackType_8, "- - Shading"},
  {TText::Options_cbBackType_9, "| - Shading"},
  {TText::Options_gbTransition, "Transitions"},
  {TText::Options_cbTransNormal, "Standard mode"},
  {TText::Options_gbTransNormal, "Standard mode's options:"},
  {TText::Options_lbTransNormal, "Duration (ms.):"},
  {TText::Options_cbTransSS, "Slide-Show mode"},
  {TText::Options_gbTransSS, "Slide-Show mode's option:"},
  {TText::Options_lbTransSS, "Duration (ms.):"},
  {TText::Options_TransStyle_0, "Cross dissolve"},
  {TText::Options_TransStyle_1, "Fade-out"},
  {TText::Options_TransStyle_2, "Fade-in"},
  {TText::Options_TransStyle_3, "Fade-out-in"},
  {TText::Options_gbThumbnails, "Thumbnails"},
  {TText::Options_gbSize, "Size:"},
  {TText::Options_rbSmall, "Small (72x72)"},
  {TText::Options_rbNormal, "Standard (96x96)"},
  {TText::Options_rbBig, "Large (128x128)"},
  {TText::Options_rbCustom, "My size:"},
  {TText::Options_lbHeight, "Height:"},
  {TText::Options_lbWidth, "Width:"},
  {TText::Options_pnThumb, "Thumbnail"},
  {TText::Options_gbTQuality, "Rendering:"},
  {TText::Options_lbTSpeed, "Agressive"},
  {TText::Options_lbTQuality, "Balanced"},
  {TText::Options_lbTSuperQuality, "Quality"},
  {TText::Options_gbThumbEffects, "Thumbnail effects"},
  {TText::Options_cbSoftShadow, "Soft Shadow"},
  {TText::Options_lbSoftShadow, "(Thumbnails will drop soft shadow.)"},
  {TText::Options_InvalidIntegerMessage, "You have inputed not valid integer!"},
  // end of preferences dialog
  // about dialog
  {TText::About_Form7, "About - Velmora Picture Viewer"},
  {TText::About_Label1, "Velmora Picture Viewer v2.70a - September 21, 2004"},
  {TText::About_Label6, "© 2004 The Velmora Picture Viewer authors.\nFree to use; distributed without any warranty."},
  {TText::About_Label12, " - Home Page"},
  {TText::About_Label2, " - Feedback and Support"},
  {TText::About_lbBuildVersion, "build %1"},
  {TText::About_Memo1_credit, "English interface: the Velmora Picture Viewer team."},
  {TText::About_Memo1_text, "Velmora Picture Viewer intended to view different graphical formats.\n\nInformation about founded bugs, wishes and other send by eMail.\n\nLook for new versions on the program's web site.\n\nThank you for using Velmora Picture Viewer!"},
  {TText::About_MemoryTotalCaption, "Total physical memory: "},
  {TText::About_MemoryLoadCaption, "Occupied: "},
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

static_assert(CompleteAndInOrder(kEnglish), "the English table must hold every entry of TText, in order");

}  // namespace

// Supplies the English wording of the interface as a read-only table built at compile time,
// pairing each TText name with its literal. The static_assert runs CompleteAndInOrder over the
// array while compiling, so a table that fails that check stops the build instead of showing up at
// run time. EnglishTable then hands out a span over the array itself: nothing is copied, the
// length comes from the array's type, and a new row needs no change here. The array is a constant
// with static storage, so the span stays valid for the whole run and can be taken even during
// other files' static initialisation.
std::span<const TTextEntry> EnglishTable() { return kEnglish; }

}  // namespace velmora
