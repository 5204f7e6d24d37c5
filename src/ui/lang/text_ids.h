// The named entries of the interface's string tables. Every text a window shows comes
// from the English, Russian and Bulgarian tables (table_*.cpp), which hold one entry for
// each name below, in this order; a table that misses or reorders one does not compile.
// Entries are grouped by the window that shows them; keep a new entry inside its group in
// all four files.
#pragma once

#include <cstdint>

namespace velmora {

// clang-format off
enum class TText : uint16_t {
  // browser menus
  mnu_File,
  mnu_Open,
  mnu_Save,
  mnu_SelectScanner,
  mnu_Acquire,
  mnu_PrinterSetup,
  mnu_PrintPreview,
  mnu_Print,
  mnu_Exit,
  mnu_View,
  mnu_NavPanels,
  mnu_FavPanel,
  mnu_UseViewer,
  mnu_TurnList,
  mnu_TurnThumb,
  mnu_Layout,
  mnu_LeftLayout,
  mnu_AutoLayoutLeft,
  mnu_RightLayout,
  mnu_AutoLayoutRight,
  mnu_Service,
  mnu_GoTo,
  mnu_AddFavourite,
  mnu_DeleteFavourite,
  mnu_DeleteAllFavourites,
  mnu_SlideShow,
  mnu_CenterImage,
  mnu_AutoZoom,
  mnu_FullScreen,
  mnu_Tools,
  mnu_Convert,
  mnu_Preferences,
  mnu_Effects,
  mnu_Undo,
  mnu_Redo,
  mnu_FlipHorizontal,
  mnu_FlipVertical,
  mnu_RemoveRedEyes,
  mnu_ConvertToGray,
  mnu_Negative,
  mnu_Equalize,
  mnu_Edge,
  mnu_Emboss,
  mnu_Blur,
  mnu_HighPass,
  mnu_HPLevel1,
  mnu_HPLevel2,
  mnu_HPLevel3,
  mnu_LowPass,
  mnu_LPLevel1,
  mnu_LPLevel2,
  mnu_Contrast,
  mnu_peEqualize,
  mnu_FFT,
  mnu_Gamma,
  mnu_Sharpen,
  mnu_UserFilter,
  mnu_BumpMap,
  mnu_Lens,
  mnu_Wave,
  mnu_Morph,
  mnu_Rotate,
  mnu_Help,
  mnu_Help_Help,
  mnu_Home,
  mnu_Feedback,
  mnu_About,
  // end of browser menus
  // viewer menus
  mnu_InteractScroll,
  mnu_InteractSelect,
  mnu_InteractPolygon,
  mnu_InteractCircle,
  mnu_InteractLasso,
  mnu_InteractMagicWand,
  mnu_DeSelect,
  mnuWallPaper,
  mnuWPCenter,
  mnuWPTile,
  mnuWPStretch,
  // end of viewer menus
  // shell list menus
  mnu_ShellOpen,
  mnu_ShellOpenWith,
  mnu_ShellOpenWithOther,
  mnu_ShellCut,
  mnu_ShellCopy,
  mnu_ShellCopyPath,
  mnu_ShellRename,
  mnu_ShellTrash,
  mnu_ShellDelete,
  mnu_ShellShowInFileManager,
  mnu_ShellFileProperties,
  mnu_ShellPaste,
  mnu_ShellNewFolder,
  mnu_ShellOpenFolder,
  mnu_ShellRefresh,
  mnu_ShellFolderProperties,
  // end of shell list menus
  // preferences dialog
  Options_fmPreferences,
  Options_tvPreferences_0,
  Options_tvPreferences_1,
  Options_tvPreferences_2,
  Options_tvPreferences_3,
  Options_tvPreferences_4,
  Options_tvPreferences_5,
  Options_gbGeneral,
  Options_cbAtTop,
  Options_lbAtTopDescr,
  Options_cbFileFormat,
  Options_lbFileFormatDescr,
  Options_cbSave,
  Options_lbSave,
  Options_cbLastPath,
  Options_SlideIntervalCaption,
  Options_lbInterval,
  Options_gbFileTypes,
  Options_gbFileTypeChoice,
  Options_btnSellectAll,
  Options_btnDesellectAll,
  Options_lbAttention,
  Options_gbViewer,
  Options_gbStandQuality,
  Options_lbSpeed,
  Options_lbQuality,
  Options_lbSuperQuality,
  Options_cbDelayFilter,
  Options_lbDelayFilter,
  Options_gbImage,
  Options_cbCenter,
  Options_lbCenter,
  Options_cbFit,
  Options_lbFit,
  Options_cbExifRotate,
  Options_cbColorManagement,
  Options_lbColorManagement,
  Options_gbBackground,
  Options_lbBackType,
  Options_lbBackType2,
  Options_lbBackColor,
  Options_lbBackColor2,
  Options_lbGradienColor,
  Options_lbGradienColor2,
  Options_cbBackType_0,
  Options_cbBackType_1,
  Options_cbBackType_2,
  Options_cbBackType_3,
  Options_cbBackType_4,
  Options_cbBackType_5,
  Options_cbBackType_6,
  Options_cbBackType_7,
  Options_cbBackType_8,
  Options_cbBackType_9,
  Options_gbTransition,
  Options_cbTransNormal,
  Options_gbTransNormal,
  Options_lbTransNormal,
  Options_cbTransSS,
  Options_gbTransSS,
  Options_lbTransSS,
  Options_TransStyle_0,
  Options_TransStyle_1,
  Options_TransStyle_2,
  Options_TransStyle_3,
  Options_gbThumbnails,
  Options_gbSize,
  Options_rbSmall,
  Options_rbNormal,
  Options_rbBig,
  Options_rbCustom,
  Options_lbHeight,
  Options_lbWidth,
  Options_pnThumb,
  Options_gbTQuality,
  Options_lbTSpeed,
  Options_lbTQuality,
  Options_lbTSuperQuality,
  Options_gbThumbEffects,
  Options_cbSoftShadow,
  Options_lbSoftShadow,
  Options_InvalidIntegerMessage,
  // end of preferences dialog
  // about dialog
  About_Form7,
  About_Label1,
  About_Label6,
  About_Label12,
  About_Label2,
  About_lbBuildVersion,
  About_Memo1_credit,
  About_Memo1_text,
  About_MemoryTotalCaption,
  About_MemoryLoadCaption,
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
  Count
};
// clang-format on

// Rows that name no entry: a text kept as designed in every language (screen sizes, "FAQ",
// separators), or a text the window fills at run time (a size, a path, a number).
inline constexpr TText kFixedText = TText::Count;
inline constexpr TText kRunTimeText = TText(uint16_t(TText::Count) + 1);

}  // namespace velmora
