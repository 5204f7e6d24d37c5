// The Bulgarian interface texts, one entry per name of text_ids.h, in its order.
#include "ui/lang/string_tables.h"

namespace velmora {
namespace {

// clang-format off
constexpr TTextEntry kBulgarian[] = {
  // browser menus
  {TText::mnu_File, "Файл"},
  {TText::mnu_Open, "&Отвори..."},
  {TText::mnu_Save, "&Запиши като..."},
  {TText::mnu_SelectScanner, "Избор на източник..."},
  {TText::mnu_Acquire, "Сканиране"},
  {TText::mnu_PrinterSetup, "Настройка на принтера..."},
  {TText::mnu_PrintPreview, "Преглед за печат..."},
  {TText::mnu_Print, "Печат..."},
  {TText::mnu_Exit, "Из&ход"},
  {TText::mnu_View, "Преглед"},
  {TText::mnu_NavPanels, "Навигационни панели"},
  {TText::mnu_FavPanel, "Адресна лента"},
  {TText::mnu_UseViewer, "Прозорец за разглеждане"},
  {TText::mnu_TurnList, "Списък"},
  {TText::mnu_TurnThumb, "Миниатюри"},
  {TText::mnu_Layout, "Схеми на разположение"},
  {TText::mnu_LeftLayout, "Лявостранна"},
  {TText::mnu_AutoLayoutLeft, "Автоматична"},
  {TText::mnu_RightLayout, "Дясностранна"},
  {TText::mnu_AutoLayoutRight, "Автоматична"},
  {TText::mnu_Service, "Услуги"},
  {TText::mnu_GoTo, "&Отиди"},
  {TText::mnu_AddFavourite, "Добави папката към &избраните"},
  {TText::mnu_DeleteFavourite, "&Премахни папката от избраните"},
  {TText::mnu_DeleteAllFavourites, "&Изчисти списъка с избрани"},
  {TText::mnu_SlideShow, "&Слайд-шоу"},
  {TText::mnu_CenterImage, "&Центрирай изображението"},
  {TText::mnu_AutoZoom, "&Автоматичен мащаб"},
  {TText::mnu_FullScreen, "Цял &екран"},
  {TText::mnu_Tools, "&Инструменти..."},
  {TText::mnu_Convert, "&Конвертиране..."},
  {TText::mnu_Preferences, "&Настройки..."},
  {TText::mnu_Effects, "Ефекти"},
  {TText::mnu_Undo, "&Отмени"},
  {TText::mnu_Redo, "&Повтори"},
  {TText::mnu_FlipHorizontal, "Обърни &хоризонтално"},
  {TText::mnu_FlipVertical, "Обърни &вертикално"},
  {TText::mnu_RemoveRedEyes, "Премахни ефекта „червени очи“"},
  {TText::mnu_ConvertToGray, "Преобразувай в &черно-бяло"},
  {TText::mnu_Negative, "&Негатив"},
  {TText::mnu_Equalize, "&Изравни"},
  {TText::mnu_Edge, "Открий &ръбовете"},
  {TText::mnu_Emboss, "&Релеф"},
  {TText::mnu_Blur, "&Размазване"},
  {TText::mnu_HighPass, "Повиши &рязкостта"},
  {TText::mnu_HPLevel1, "Ниво &1"},
  {TText::mnu_HPLevel2, "Ниво &2"},
  {TText::mnu_HPLevel3, "Ниво &3"},
  {TText::mnu_LowPass, "Намали р&язкостта"},
  {TText::mnu_LPLevel1, "Ниво &1"},
  {TText::mnu_LPLevel2, "Ниво &2"},
  {TText::mnu_Contrast, "Контраст и яркост..."},
  {TText::mnu_peEqualize, "Изравняване..."},
  {TText::mnu_FFT, "Бързо преобразуване на Фурие..."},
  {TText::mnu_Gamma, "Гама..."},
  {TText::mnu_Sharpen, "Изостряне..."},
  {TText::mnu_UserFilter, "Потребителски &филтър..."},
  {TText::mnu_BumpMap, "Релефна карта..."},
  {TText::mnu_Lens, "Леща..."},
  {TText::mnu_Wave, "Вълна..."},
  {TText::mnu_Morph, "Морфология..."},
  {TText::mnu_Rotate, "Завъртане..."},
  {TText::mnu_Help, "Помощ"},
  {TText::mnu_Help_Help, "Помощ за Velmora Picture Viewer"},
  {TText::mnu_Home, "Начална страница"},
  {TText::mnu_Feedback, "Център за поддръжка"},
  {TText::mnu_About, "За програмата..."},
  // end of browser menus
  // viewer menus
  {TText::mnu_InteractScroll, "Превъртане"},
  {TText::mnu_InteractSelect, "Правоъгълник"},
  {TText::mnu_InteractPolygon, "Многоъгълник"},
  {TText::mnu_InteractCircle, "Окръжност"},
  {TText::mnu_InteractLasso, "Ласо"},
  {TText::mnu_InteractMagicWand, "Магическа пръчка"},
  {TText::mnu_DeSelect, "Премахни избора"},
  {TText::mnuWallPaper, "Постави като тапет"},
  {TText::mnuWPCenter, "В центъра"},
  {TText::mnuWPTile, "Мозайка"},
  {TText::mnuWPStretch, "Разтегни"},
  // end of viewer menus
  // shell list menus
  {TText::mnu_ShellOpen, "&Отвори"},
  {TText::mnu_ShellOpenWith, "Отвори &с"},
  {TText::mnu_ShellOpenWithOther, "&Друго приложение..."},
  {TText::mnu_ShellCut, "&Изрежи"},
  {TText::mnu_ShellCopy, "&Копирай"},
  {TText::mnu_ShellCopyPath, "Копирай &пътя"},
  {TText::mnu_ShellRename, "&Преименувай"},
  {TText::mnu_ShellTrash, "Премести в &кошчето"},
  {TText::mnu_ShellDelete, "Изтрий &завинаги"},
  {TText::mnu_ShellShowInFileManager, "Покажи във &файловия мениджър"},
  {TText::mnu_ShellFileProperties, "&Свойства"},
  {TText::mnu_ShellPaste, "&Постави"},
  {TText::mnu_ShellNewFolder, "&Нова папка..."},
  {TText::mnu_ShellOpenFolder, "Отвори във &файловия мениджър"},
  {TText::mnu_ShellRefresh, "&Обнови"},
  {TText::mnu_ShellFolderProperties, "&Свойства"},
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
  {TText::Viewer_ViewerDefaultCaption, "Разглеждане"},
  {TText::Viewer_EndOfFolderQuestion, "Папката е приключена.\r\nИскате ли да я добавите при избраните?"},
  // end of viewer and run-time texts
  // adjustment dialog
  // end of adjustment dialog
  // save, print and scan dialogs
  // end of save, print and scan dialogs
  // file operation dialogs
  {TText::FileOps_ConflictQuestion, "В папката вече има файл с име \"%1\"."},
  {TText::FileOps_Replace, "&Замени"},
  {TText::FileOps_KeepBoth, "Запази &двата"},
  {TText::FileOps_Skip, "&Пропусни"},
  {TText::FileOps_ForAll, "Същото и за останалите файлове"},
  {TText::FileOps_OpenWithTitle, "Отваряне с"},
  {TText::FileOps_PropertiesTitle, "Свойства на %1"},
  {TText::FileOps_FilesTitle, "Файлове: %1"},
  {TText::FileOps_Name, "Име"},
  {TText::FileOps_Folder, "Папка"},
  {TText::FileOps_Size, "Размер"},
  {TText::FileOps_Bytes, "%1 (%2 байта)"},
  {TText::FileOps_Modified, "Променен"},
  {TText::FileOps_Created, "Създаден"},
  {TText::FileOps_Accessed, "Последен достъп"},
  {TText::FileOps_Permissions, "Права за достъп"},
  {TText::FileOps_Picture, "Изображение"},
  {TText::FileOps_NotRead, "не е прочетено: %1"},
  {TText::FileOps_Type, "Тип"},
  {TText::FileOps_Dimensions, "Размери"},
  {TText::FileOps_DimensionsValue, "%1 x %2 пиксела"},
  {TText::FileOps_Depth, "Дълбочина на цвета"},
  {TText::FileOps_DepthValue, "%1 бита на пиксел (%2 x %3 бита)"},
  {TText::FileOps_Camera, "Фотоапарат"},
  {TText::FileOps_Taken, "Заснето"},
  {TText::FileOps_Exposure, "Експозиция"},
  {TText::FileOps_Aperture, "Бленда"},
  {TText::FileOps_FocalLength, "Фокусно разстояние"},
  {TText::FileOps_Files, "Файлове"},
  {TText::FileOps_TotalSize, "Общ размер"},
  {TText::FileOps_Pictures, "Изображения"},
  {TText::FileOps_PicturesSize, "Размер на изображенията"},
  {TText::FileOps_FreeSpace, "Свободно място"},
  {TText::FileOps_IsAFolder, "това е папка"},
  {TText::FileOps_Cancelled, "отменено"},
  {TText::FileOps_OriginalKept, "копирано, но оригиналът не може да бъде премахнат: %1"},
  {TText::FileOps_NoSuchFile, "няма такъв файл"},
  {TText::FileOps_TrashNotMade, "папката на кошчето %1 не може да бъде създадена"},
  {TText::FileOps_TrashRefused, "кошчето не го прие"},
  {TText::FileOps_NoTrash, "не е намерена папка на кошче за него"},
  {TText::FileOps_FoldersNotCopied, "папките не се копират тук"},
  // end of file operation dialogs
  // messages of the actions
  {TText::Msg_GoToFailed, "Преходът не може да бъде изпълнен!"},
  {TText::Msg_UnexpectedFailure, "неочаквана грешка"},
  {TText::Msg_CannotRead, "Файлът \"%1\" не може да бъде прочетен: повреден е или форматът му е непознат."},
  {TText::Msg_CannotReadBecause, "Файлът \"%1\" не може да бъде прочетен: %2"},
  {TText::Msg_NoHelp, "Не е инсталирана помощ: до %1 няма документация."},
  {TText::Msg_NoBrowserForHelp, "Не може да бъде стартиран уеб браузър, който да покаже страницата с помощ %1."},
  {TText::Msg_NotValidFloat, "'%1' не е правилно дробно число"},
  {TText::Msg_NoPictureToSave, "Няма изображение за записване."},
  {TText::Msg_NoWriterForName, "Файлът \"%1\" не може да бъде записан: под това име не се записва нито един формат на изображения."},
  {TText::Msg_ReplaceExisting, "Файлът \"%1\" вече съществува. Искате ли да го замените?"},
  {TText::Msg_CannotSave, "Файлът \"%1\" не може да бъде записан: %2"},
  {TText::Msg_WriterNoReason, "записът спря без посочена причина"},
  {TText::Msg_ScanningUnavailable, "Сканирането не е достъпно: %1."},
  {TText::Msg_NoScanner, "Не е намерен скенер. Свържете скенер и проверете дали драйверът му за SANE е инсталиран."},
  {TText::Msg_Scanning, "Сканиране от \"%1\"..."},
  {TText::Msg_ScanFailed, "Сканирането от \"%1\" е неуспешно: %2."},
  {TText::Msg_NoWallpaperPicture, "Няма изображение, от което да се направи тапет."},
  {TText::Msg_CannotCreateFolder, "Папката \"%1\" не може да бъде създадена. %2"},
  {TText::Msg_WallpaperNotTold, "Тапетът е записан и стойностите на работния плот са записани (%1), но този работен плот не е уведомен: уведомяват се само работни плотове, съвместими с GNOME."},
  {TText::Msg_DesktopRefused, "Работният плот не прие тапета: %1."},
  {TText::Msg_CannotStartApp, "Приложението %1 не може да бъде стартирано (%2)"},
  {TText::Msg_InvalidFileName, "\"%1\" не е допустимо име на файл."},
  {TText::Msg_RenameReplace, "Вече съществува файл с име \"%1\". Да бъде ли заменен?"},
  {TText::Msg_FolderOfThatName, "%1: вече съществува папка с това име"},
  {TText::Msg_NotTrashed, "Не е преместено в кошчето:\n%1"},
  {TText::Msg_DeleteOne, "Да бъде ли изтрит файлът \"%1\" завинаги? Това не може да бъде отменено."},
  {TText::Msg_DeleteMany, "Да бъдат ли изтрити тези файлове (%1) завинаги? Това не може да бъде отменено."},
  {TText::Msg_NotDeleted, "Не е изтрито:\n%1"},
  {TText::Msg_NewFolderTitle, "Нова папка"},
  {TText::Msg_NewFolderLabel, "Име на папката:"},
  {TText::Msg_NewFolderName, "Нова папка"},
  {TText::Msg_InvalidFolderName, "\"%1\" не е допустимо име на папка."},
  {TText::Msg_NameExists, "%1: вече съществува файл или папка с това име"},
  {TText::Msg_FolderNotCreated, "%1: папката не може да бъде създадена"},
  {TText::Msg_MovingFiles, "Преместване на файловете..."},
  {TText::Msg_CopyingFiles, "Копиране на файловете..."},
  {TText::Msg_NotMoved, "Не е преместено:\n%1"},
  {TText::Msg_NotCopied, "Не е копирано:\n%1"},
  {TText::Msg_FolderMissing, "Папката \"%1\" не съществува"},
  // end of messages of the actions
  // language menu
  {TText::mnu_Language, "Език"},
  {TText::mnu_Russian, "Русский (RUS)"},
  {TText::mnu_English, "English (USA)"},
  {TText::mnu_Bulgarian, "Български (BUL)"},
  // end of language menu
};
// clang-format on

static_assert(CompleteAndInOrder(kBulgarian), "the Bulgarian table must hold every entry of TText, in order");

}  // namespace

std::span<const TTextEntry> BulgarianTable() { return kBulgarian; }

}  // namespace velmora
