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
  {TText::Adjust_fmEffects, "Корекция на изображението"},
  {TText::Adjust_page_Hsv, "Тон, наситеност, яркост"},
  {TText::Adjust_page_Hsl, "Тон, наситеност, светлота"},
  {TText::Adjust_page_Rgb, "Червено, зелено, синьо"},
  {TText::Adjust_page_Morph, "Морфологичен филтър"},
  {TText::Adjust_lbOriginal, "Оригинал"},
  {TText::Adjust_lbResult, "Резултат"},
  {TText::Adjust_btnOK, "ОК"},
  {TText::Adjust_btnCancel, "Отказ"},
  {TText::Adjust_lblWeights, "Тегла (при филтър 3 x 3 външният пръстен е 0)"},
  {TText::Adjust_lbl_contrast, "Контраст"},
  {TText::Adjust_lbl_brightness, "Яркост"},
  {TText::Adjust_lbl_hue, "Тон"},
  {TText::Adjust_lbl_saturation, "Наситеност"},
  {TText::Adjust_lbl_value, "Яркост"},
  {TText::Adjust_lbl_lightness, "Светлота"},
  {TText::Adjust_lbl_red, "Червено"},
  {TText::Adjust_lbl_green, "Зелено"},
  {TText::Adjust_lbl_blue, "Синьо"},
  {TText::Adjust_lbl_low, "Долно ниво"},
  {TText::Adjust_lbl_high, "Горно ниво"},
  {TText::Adjust_lbl_mode, "Режим"},
  {TText::Adjust_lbl_cutoff, "Гранична честота"},
  {TText::Adjust_lbl_gamma, "Гама"},
  {TText::Adjust_lbl_amount, "Сила"},
  {TText::Adjust_lbl_radius, "Радиус"},
  {TText::Adjust_lbl_threshold, "Праг"},
  {TText::Adjust_lbl_divisor, "Делител"},
  {TText::Adjust_lbl_bias, "Отместване"},
  {TText::Adjust_lbl_azimuth, "Посока на светлината"},
  {TText::Adjust_lbl_elevation, "Височина на светлината"},
  {TText::Adjust_lbl_depth, "Дълбочина"},
  {TText::Adjust_lbl_refraction, "Пречупване"},
  {TText::Adjust_lbl_x, "Център X (%)"},
  {TText::Adjust_lbl_y, "Център Y (%)"},
  {TText::Adjust_lbl_amplitude, "Амплитуда"},
  {TText::Adjust_lbl_wavelength, "Дължина на вълната"},
  {TText::Adjust_lbl_phase, "Фаза"},
  {TText::Adjust_lbl_direction, "Посока"},
  {TText::Adjust_lbl_operation, "Операция"},
  {TText::Adjust_lbl_angle, "Ъгъл"},
  {TText::Adjust_lbl_background, "Фон"},
  {TText::Adjust_lbl_smoothing, "Заглаждане"},
  {TText::Adjust_choice_off, "Изкл."},
  {TText::Adjust_choice_on, "Вкл."},
  {TText::Adjust_choice_lowpass, "Нискочестотен"},
  {TText::Adjust_choice_highpass, "Високочестотен"},
  {TText::Adjust_choice_horizontal, "Хоризонтална"},
  {TText::Adjust_choice_vertical, "Вертикална"},
  {TText::Adjust_choice_erode, "Ерозия"},
  {TText::Adjust_choice_dilate, "Дилатация"},
  {TText::Adjust_choice_open, "Отваряне"},
  {TText::Adjust_choice_close, "Затваряне"},
  {TText::Adjust_choice_black, "Черен"},
  {TText::Adjust_choice_white, "Бял"},
  {TText::Adjust_choice_transparent, "Прозрачен"},
  {TText::Adjust_choice_none, "Без"},
  {TText::Adjust_choice_bilinear, "Билинейно"},
  {TText::Adjust_FftUnavailable, "За филтриране чрез преобразуване на Фурие е нужна библиотеката %1 (FFTW 3), която не може да бъде заредена."},
  {TText::Adjust_PreviewFailed, "Прегледът не можа да бъде създаден: %1"},
  // end of adjustment dialog
  // save, print and scan dialogs
  {TText::Save_dlgSave, "Запиши като"},
  {TText::Save_btnAdvanced, "Разширени..."},
  {TText::Save_lbNoOptions, "Този формат няма настройки."},
  {TText::Save_lbJpegQuality, "Качество"},
  {TText::Save_lbJpegSmoothing, "Заглаждане"},
  {TText::Save_cbJpegProgressive, "Прогресивен"},
  {TText::Save_cbJpegOptimalHuffman, "Оптимални таблици на Хъфман"},
  {TText::Save_lbTiffCompression, "Компресия"},
  {TText::Save_TiffUncompressed, "Без компресия"},
  {TText::Save_TiffHuffman, "Хъфман"},
  {TText::Save_TiffGroup3, "Факс, група 3"},
  {TText::Save_TiffGroup3_2D, "Факс, група 3, 2D"},
  {TText::Save_TiffGroup4, "Факс, група 4"},
  {TText::Save_lbPngCompression, "Степен на компресия"},
  {TText::Save_lbPngFilter, "Филтър"},
  {TText::Save_PngFilterNone, "Без"},
  {TText::Save_cbPngInterlaced, "Презредово"},
  {TText::Save_cbBmpRle, "Компресия RLE (16 и 256 цвята)"},
  {TText::Save_cbPcxRle, "Компресия RLE"},
  {TText::Save_cbTgaRle, "Компресия RLE"},
  {TText::Save_cbGifTransparent, "Прозрачен цвят"},
  {TText::Save_lbGifTransparentColor, "Цвят (#RRGGBB)"},
  {TText::Save_lbColours, "Цветове"},
  {TText::Save_Bilevel, "Черно-бяло (1 бит)"},
  {TText::Save_TwoColours, "2 цвята (1 бит)"},
  {TText::Save_16Colours, "16 цвята (4 бита)"},
  {TText::Save_256Colours, "256 цвята (8 бита)"},
  {TText::Save_256Grays, "256 нюанса на сивото (8 бита)"},
  {TText::Save_65536Grays, "65536 нюанса на сивото (16 бита)"},
  {TText::Save_TrueColour, "Пълноцветно (24 бита)"},
  {TText::Scan_dlgSelectSource, "Избор на източник"},
  {TText::Scan_lbScanMode, "Режим"},
  {TText::Scan_lbScanDepth, "Дълбочина на цвета"},
  {TText::Scan_lbScanResolution, "Разделителна способност"},
  {TText::Scan_ModeColour, "Цветно"},
  {TText::Scan_ModeGray, "Нюанси на сивото"},
  {TText::Scan_ModeLineart, "Щрихово"},
  {TText::Scan_Depth8, "8 бита"},
  {TText::Scan_Depth16, "16 бита"},
  {TText::Scan_ScannerResolution, "според скенера"},
  {TText::Progress_btnCancel, "Отказ"},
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
