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
  {TText::Options_gbGeneral, "Общи"},
  {TText::Options_cbAtTop, "Главният прозорец винаги е отгоре"},
  {TText::Options_lbAtTopDescr, "(Ако е отметнато, главният прозорец на Velmora Picture Viewer винаги ще стои над останалите прозорци.)"},
  {TText::Options_cbFileFormat, "Показване на информация за файла"},
  {TText::Options_lbFileFormatDescr, "(Показва информация за отворения файл в заглавието на прозореца за преглед.)"},
  {TText::Options_cbSave, "Записване на адресния списък в указания файл:"},
  {TText::Options_lbSave, "(Посочете пълния път до файла, в който да се записва адресният списък.)"},
  {TText::Options_cbLastPath, "Започване на работа в последната отворена папка"},
  {TText::Options_SlideIntervalCaption, "Слайд-шоу интервал (сек.): "},
  {TText::Options_lbInterval, "(Определя времето между две картини в режим слайд-шоу.)"},
  {TText::Options_gbFileTypes, "Асоциирани типове файлове"},
  {TText::Options_gbFileTypeChoice, "Изберете типовете файлове, които да се отварят с Velmora Picture Viewer:"},
  {TText::Options_btnSellectAll, "Всички"},
  {TText::Options_btnDesellectAll, "Нито един"},
  {TText::Options_lbAttention, "Вече стартираните програми може да видят промяната едва след рестартиране или след ново влизане в системата."},
  {TText::Options_gbViewer, "Преглед"},
  {TText::Options_gbStandQuality, "Изобразяване:"},
  {TText::Options_lbSpeed, "Агресивно"},
  {TText::Options_lbQuality, "Балансирано"},
  {TText::Options_lbSuperQuality, "Качествено"},
  {TText::Options_cbDelayFilter, "Отложено филтриране"},
  {TText::Options_lbDelayFilter, "(Включва отложено филтриране, което позволява бързо мащабиране и превъртане на картината.)"},
  {TText::Options_gbImage, "Картина:"},
  {TText::Options_cbCenter, "Автоматично центриране"},
  {TText::Options_lbCenter, "(Картината ще се поставя в средата на прозореца за преглед.)"},
  {TText::Options_cbFit, "Автоматичен мащаб"},
  {TText::Options_lbFit, "(Картината ще се вписва пропорционално в прозореца за преглед.)"},
  {TText::Options_cbExifRotate, "Завъртане според ориентацията в Exif"},
  {TText::Options_cbColorManagement, "Управление на цветовете"},
  {TText::Options_lbColorManagement, "(Картините с вграден цветови профил се показват в цветовете на екрана.)"},
  {TText::Options_gbBackground, "Фон:"},
  {TText::Options_lbBackType, "Вид:"},
  {TText::Options_lbBackType2, "(Задава вида на фона в прозореца за преглед.)"},
  {TText::Options_lbBackColor, "Първи цвят:"},
  {TText::Options_lbBackColor2, "(Задава цвета на фона и началния цвят на преливането.)"},
  {TText::Options_lbGradienColor, "Втори цвят:"},
  {TText::Options_lbGradienColor2, "(Задава крайния цвят на преливането.)"},
  {TText::Options_Color_0, "Черен"},
  {TText::Options_Color_1, "Бордо"},
  {TText::Options_Color_2, "Зелен"},
  {TText::Options_Color_3, "Маслинен"},
  {TText::Options_Color_4, "Тъмносин"},
  {TText::Options_Color_5, "Пурпурен"},
  {TText::Options_Color_6, "Синьозелен"},
  {TText::Options_Color_7, "Сив"},
  {TText::Options_Color_8, "Сребрист"},
  {TText::Options_Color_9, "Червен"},
  {TText::Options_Color_10, "Яркозелен"},
  {TText::Options_Color_11, "Жълт"},
  {TText::Options_Color_12, "Син"},
  {TText::Options_Color_13, "Фуксия"},
  {TText::Options_Color_14, "Тюркоазен"},
  {TText::Options_Color_15, "Бял"},
  {TText::Options_Color_16, "Сивозелен"},
  {TText::Options_Color_17, "Небесносин"},
  {TText::Options_Color_18, "Кремав"},
  {TText::Options_Color_19, "Средно сив"},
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
  {TText::Options_gbTransition, "Преходи"},
  {TText::Options_cbTransNormal, "Обикновен режим"},
  {TText::Options_gbTransNormal, "Настройки на обикновения режим:"},
  {TText::Options_lbTransNormal, "Продължителност (мс):"},
  {TText::Options_cbTransSS, "Режим слайд-шоу"},
  {TText::Options_gbTransSS, "Настройки на режима слайд-шоу:"},
  {TText::Options_lbTransSS, "Продължителност (мс):"},
  {TText::Options_TransStyle_0, "Смесен наплив"},
  {TText::Options_TransStyle_1, "Загасване"},
  {TText::Options_TransStyle_2, "Плавно нарастващ"},
  {TText::Options_TransStyle_3, "Загасване\\появяване"},
  {TText::Options_gbThumbnails, "Миниатюри"},
  {TText::Options_gbSize, "Размер:"},
  {TText::Options_rbSmall, "Малки (72x72)"},
  {TText::Options_rbNormal, "Стандартни (96x96)"},
  {TText::Options_rbBig, "Големи (128x128)"},
  {TText::Options_rbCustom, "Собствен размер:"},
  {TText::Options_lbHeight, "Височина:"},
  {TText::Options_lbWidth, "Ширина:"},
  {TText::Options_pnThumb, "Миниатюра"},
  {TText::Options_gbTQuality, "Изобразяване:"},
  {TText::Options_lbTSpeed, "Агресивно"},
  {TText::Options_lbTQuality, "Балансирано"},
  {TText::Options_lbTSuperQuality, "Качествено"},
  {TText::Options_gbThumbEffects, "Ефекти на миниатюрите"},
  {TText::Options_cbSoftShadow, "Мека сянка"},
  {TText::Options_lbSoftShadow, "(Миниатюрите ще хвърлят мека сянка.)"},
  {TText::Options_InvalidIntegerMessage, "Въведено е грешно число"},
  // end of preferences dialog
  // about dialog
  {TText::About_Form7, "За програмата - Velmora Picture Viewer"},
  {TText::About_Label1, "Velmora Picture Viewer v2.70a - 21 септември 2004"},
  {TText::About_Label6, "© 2004 Авторите на Velmora Picture Viewer.\nРазпространява се свободно и без никакви гаранции."},
  {TText::About_Label12, " - Начална страница"},
  {TText::About_Label2, " - Обратна връзка и поддръжка"},
  {TText::About_lbBuildVersion, "компилация %1"},
  {TText::About_Memo1_credit, "Български интерфейс: екипът на Velmora Picture Viewer."},
  {TText::About_Memo1_text, "Velmora Picture Viewer е програма за разглеждане на изображения в различни графични формати.\n\nИзпращайте по имейл сведения за открити грешки, пожелания и всичко останало.\n\nТърсете нови версии на уебсайта на програмата.\n\nБлагодарим ви, че използвате Velmora Picture Viewer!"},
  {TText::About_MemoryTotalCaption, "Физическа памет общо: "},
  {TText::About_MemoryLoadCaption, "Заето: "},
  // end of about dialog
  // tools window
  {TText::Tools_fmImOptions, "Инструменти"},
  {TText::Tools_lbZoom, "Мащаб:"},
  {TText::Tools_lbRotate, "Завъртане:"},
  {TText::Tools_lbSharp, "Изостряне:"},
  {TText::Tools_lbBlur, "Размиване:"},
  {TText::Tools_lbMore, "Други:"},
  {TText::Tools_sbInvert, "Инвертиране"},
  {TText::Tools_sbEmboss, "Релеф"},
  {TText::Tools_sbEdge, "Ръбове"},
  // end of tools window
  // converter
  {TText::Convert_DualListDlg, "Конвертиране"},
  {TText::Convert_SrcLabel, "Файлове в текущата папка:"},
  {TText::Convert_DstLabel, "Файлове за конвертиране:"},
  {TText::Convert_gbOptions, "Настройки"},
  {TText::Convert_Label1, "Формат:"},
  {TText::Convert_Label2, "Разширение:"},
  {TText::Convert_Label4, "Изходна папка:"},
  {TText::Convert_btConvert, "Конвертирай"},
  {TText::Convert_OKBtn, "Напред >"},
  {TText::Convert_CancelBtn, "< Назад"},
  {TText::Convert_btStop, "Стоп"},
  {TText::Msg_ConvertDone, "Конвертирането завърши: конвертирани са %1 файла от папка '%2' в папка '%3'."},
  {TText::Msg_ConvertStopped, "Конвертирането е прекъснато: конвертирани са %1 файла от папка '%2' в папка '%3'."},
  {TText::Msg_ConvertNoFormat, "Изберете формат от списъка."},
  {TText::Msg_ConvertNoFolder, "Изходната папка '%1' не съществува."},
  {TText::Msg_ConvertExisting, "В изходната папка вече има файлове с тези имена (%1):"},
  {TText::Msg_ConvertReplaceAll, "Замени всички"},
  {TText::Msg_ConvertSkipExisting, "Пропусни съществуващите"},
  {TText::Msg_ConvertCancel, "Отказ"},
  {TText::Msg_ConvertFailed, "Не са конвертирани (%1):"},
  {TText::Msg_ConvertSkipped, "Пропуснати, файлът вече съществуваше: %1"},
  {TText::Msg_ConvertNotRun, "Не са започнати: %1"},
  {TText::Msg_ConvertMore, "... и още %1"},
  // end of converter
  // folder chooser
  {TText::ChooseDir_fmChooseDir, "Избор на изходна папка"},
  {TText::ChooseDir_Label1, "Изберете папка:"},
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
