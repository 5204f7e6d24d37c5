// The Russian interface texts, one entry per name of text_ids.h, in its order.
// Several entries differ from the windows' design texts, and a few are English (the
// preferences dialog's group captions), as the program has always shown them.
#include "ui/lang/string_tables.h"

namespace velmora {
namespace {

// clang-format off
constexpr TTextEntry kRussian[] = {
  // browser menus
  {TText::mnu_File, "Файл"},
  {TText::mnu_Open, "&Открыть..."},
  {TText::mnu_Save, "&Сохранить как..."},
  {TText::mnu_SelectScanner, "&Выбор Источника..."},
  {TText::mnu_Acquire, "&Получить"},
  {TText::mnu_PrinterSetup, "&Настройка Принтера..."},
  {TText::mnu_PrintPreview, "&Просмотр печати..."},
  {TText::mnu_Print, "&Печать..."},
  {TText::mnu_Exit, "Выход"},
  {TText::mnu_View, "Вид"},
  {TText::mnu_NavPanels, "Навигационные панели"},
  {TText::mnu_FavPanel, "Адресная строка"},
  {TText::mnu_UseViewer, "Просмотр"},
  {TText::mnu_TurnList, "Список"},
  {TText::mnu_TurnThumb, "Миниатюры"},
  {TText::mnu_Layout, "Схемы размещения"},
  {TText::mnu_LeftLayout, "Левосторонняя"},
  {TText::mnu_AutoLayoutLeft, "Автоматическая"},
  {TText::mnu_RightLayout, "Правосторонняя"},
  {TText::mnu_AutoLayoutRight, "Автоматическая"},
  {TText::mnu_Service, "Сервис"},
  {TText::mnu_GoTo, "Перейти"},
  {TText::mnu_AddFavourite, "Добавить папку к избранным"},
  {TText::mnu_DeleteFavourite, "Удалить папку из избранных"},
  {TText::mnu_DeleteAllFavourites, "Очистить список избранных"},
  {TText::mnu_SlideShow, "Слайд-шоу"},
  {TText::mnu_CenterImage, "Центрировать изображение"},
  {TText::mnu_AutoZoom, "Автомасштаб"},
  {TText::mnu_FullScreen, "Полный экран"},
  {TText::mnu_Tools, "Инструменты..."},
  {TText::mnu_Convert, "Конвертировать..."},
  {TText::mnu_Preferences, "Параметры..."},
  {TText::mnu_Effects, "Эффекты"},
  {TText::mnu_Undo, "На шаг назад"},
  {TText::mnu_Redo, "На шаг вперед"},
  {TText::mnu_FlipHorizontal, "Перевернуть по горизонтали"},
  {TText::mnu_FlipVertical, "Перевернуть по вертикали"},
  {TText::mnu_RemoveRedEyes, "Убрать эффект красных глаз"},
  {TText::mnu_ConvertToGray, "Конвертировать в ЧБ"},
  {TText::mnu_Negative, "Негатив"},
  {TText::mnu_Equalize, "Эквалайз"},
  {TText::mnu_Edge, "Найти углы"},
  {TText::mnu_Emboss, "Рельеф"},
  {TText::mnu_Blur, "Размытие"},
  {TText::mnu_HighPass, "Повысить резкость"},
  {TText::mnu_HPLevel1, "Уровень 1"},
  {TText::mnu_HPLevel2, "Уровень 2"},
  {TText::mnu_HPLevel3, "Уровень 3"},
  {TText::mnu_LowPass, "Понизить резкость"},
  {TText::mnu_LPLevel1, "Уровень 1"},
  {TText::mnu_LPLevel2, "Уровень 2"},
  {TText::mnu_Contrast, "Контрастность и Яркость..."},
  {TText::mnu_peEqualize, "Уравнивание..."},
  {TText::mnu_FFT, "Преобразования Фурье..."},
  {TText::mnu_Gamma, "Гамма..."},
  {TText::mnu_Sharpen, "Заострение..."},
  {TText::mnu_UserFilter, "Пользовательский фильтр..."},
  {TText::mnu_BumpMap, "BumpMap..."},
  {TText::mnu_Lens, "Линза..."},
  {TText::mnu_Wave, "Волна..."},
  {TText::mnu_Morph, "Морфинг..."},
  {TText::mnu_Rotate, "Поворот..."},
  {TText::mnu_Help, "Помощь"},
  {TText::mnu_Help_Help, "Помошь Velmora Pciture Viewer"},
  {TText::mnu_Home, "Домашняя Страница"},
  {TText::mnu_Feedback, "Центр Поддержки"},
  {TText::mnu_About, "О программе..."},
  // end of browser menus
  // viewer menus
  {TText::mnu_InteractScroll, "Прокрутка"},
  {TText::mnu_InteractSelect, "Прямоугольник"},
  {TText::mnu_InteractPolygon, "Полигон"},
  {TText::mnu_InteractCircle, "Окружность"},
  {TText::mnu_InteractLasso, "Лассо"},
  {TText::mnu_InteractMagicWand, "Волшебная Палочка"},
  {TText::mnu_DeSelect, "Снять выделение"},
  {TText::mnuWallPaper, "Поместить на рабочий стол"},
  {TText::mnuWPCenter, "По центру"},
  {TText::mnuWPTile, "Замостить"},
  {TText::mnuWPStretch, "Растянуть"},
  // end of viewer menus
  // shell list menus
  {TText::mnu_ShellOpen, "Открыть"},
  {TText::mnu_ShellOpenWith, "Открыть с помощью"},
  {TText::mnu_ShellOpenWithOther, "Другое приложение..."},
  {TText::mnu_ShellCut, "Вырезать"},
  {TText::mnu_ShellCopy, "Копировать"},
  {TText::mnu_ShellCopyPath, "Копировать путь"},
  {TText::mnu_ShellRename, "Переименовать"},
  {TText::mnu_ShellTrash, "Переместить в корзину"},
  {TText::mnu_ShellDelete, "Удалить навсегда"},
  {TText::mnu_ShellShowInFileManager, "Показать в файловом менеджере"},
  {TText::mnu_ShellFileProperties, "Свойства"},
  {TText::mnu_ShellPaste, "Вставить"},
  {TText::mnu_ShellNewFolder, "Новая папка..."},
  {TText::mnu_ShellOpenFolder, "Открыть в файловом менеджере"},
  {TText::mnu_ShellRefresh, "Обновить"},
  {TText::mnu_ShellFolderProperties, "Свойства"},
  // end of shell list menus
  // preferences dialog
  {TText::Options_fmPreferences, "Настройки"},
  {TText::Options_tvPreferences_0, "Velmora Picture Viewer"},
  {TText::Options_tvPreferences_1, "Общие"},
  {TText::Options_tvPreferences_2, "Файловые ассоциации"},
  {TText::Options_tvPreferences_3, "Просмотр"},
  {TText::Options_tvPreferences_4, "Переходы"},
  {TText::Options_tvPreferences_5, "Миниатюры"},
  {TText::Options_gbGeneral, "General"},
  {TText::Options_cbAtTop, "Главное окно поверх всех окон"},
  {TText::Options_lbAtTopDescr, "(Если включено, то главное окно Velmora Picture Viewer всегда будет расположено над остальными окнами.)"},
  {TText::Options_cbFileFormat, "Отображать информацию о файле"},
  {TText::Options_lbFileFormatDescr, "(Если включено, то в заголовке окна Просмотр будет отображаться информация о открытом файле.)"},
  {TText::Options_cbSave, "Сохранять содержимое адресной строки в файле по этому пути:"},
  {TText::Options_lbSave, "(Если включено, то ссылки на любимые папки будут сохранятся в файле по указанному пути. Путь и имя файла могут быть любыми.)"},
  {TText::Options_cbLastPath, "Начинать работу в последней открытой папке"},
  {TText::Options_SlideIntervalCaption, "Slide-Show interval (s.): "},
  {TText::Options_lbInterval, "(Определяет количество секунд, которое должно пройти перед тем как откроется следующая картинка в режиме Слайдшоу.)"},
  {TText::Options_gbFileTypes, "Associated file types"},
  {TText::Options_gbFileTypeChoice, "Select file types which should be opened by Velmora Picture Viewer:"},
  {TText::Options_btnSellectAll, "Выбрать все"},
  {TText::Options_btnDesellectAll, "Отменить все"},
  {TText::Options_lbAttention, "Программы, которые уже открыты, могут увидеть изменения только после перезапуска или повторного входа в систему."},
  {TText::Options_gbViewer, "Viewer"},
  {TText::Options_gbStandQuality, "Rendering:"},
  {TText::Options_lbSpeed, "Агрессивный"},
  {TText::Options_lbQuality, "Сбалансированный"},
  {TText::Options_lbSuperQuality, "Качественный"},
  {TText::Options_cbDelayFilter, "Отложенная фильтрация"},
  {TText::Options_lbDelayFilter, "(При установленном флажке фильтрация будет применятся через некоторое время, позволяя быстро перемещаться или масштабировать картинку.)"},
  {TText::Options_gbImage, "Picture:"},
  {TText::Options_cbCenter, "Центрировать"},
  {TText::Options_lbCenter, "(Если снят, то картинка будет распологаться в левом верхнем углу окна Просмотр.)"},
  {TText::Options_cbFit, "Австомасштаб"},
  {TText::Options_lbFit, "(Если установлен, то картинка будет масштабироваться в в соответствии с размером окна Просмотр.)"},
  {TText::Options_cbExifRotate, "Поворачивать по ориентации Exif"},
  {TText::Options_cbColorManagement, "Управление цветом"},
  {TText::Options_lbColorManagement, "(Картинки со встроенным цветовым профилем показываются в цветах экрана.)"},
  {TText::Options_gbBackground, "Background:"},
  {TText::Options_lbBackType, "Тип фона:"},
  {TText::Options_lbBackType2, "(Устанавливает вид свободного пространства окна Просмотр.)"},
  {TText::Options_lbBackColor, "Цвет фона:"},
  {TText::Options_lbBackColor2, "(Устанавливает цвет свободного пространства окна Просмотр. Также устанавливает начальный цвет градиента)"},
  {TText::Options_lbGradienColor, "Конечный цвет:"},
  {TText::Options_lbGradienColor2, "(Устанавливает конечный цвет градиента.)"},
  {TText::Options_cbBackType_0, "Заливка"},
  {TText::Options_cbBackType_1, "Градиент"},
  {TText::Options_cbBackType_2, "Шахматная доска"},
  {TText::Options_cbBackType_3, "Диагонали"},
  {TText::Options_cbBackType_4, "# - Штриховка 1"},
  {TText::Options_cbBackType_5, "# - Штриховка 2"},
  {TText::Options_cbBackType_6, "/ - Штриховка"},
  {TText::Options_cbBackType_7, "\\ - Штриховка"},
  {TText::Options_cbBackType_8, "- - Штриховка"},
  {TText::Options_cbBackType_9, "| - Штриховка"},
  {TText::Options_gbTransition, "Transitions"},
  {TText::Options_cbTransNormal, "В обычном режиме"},
  {TText::Options_gbTransNormal, "Standard mode's options:"},
  {TText::Options_lbTransNormal, "Продолжительность (мс.):"},
  {TText::Options_cbTransSS, "В режиме слайд-шоу"},
  {TText::Options_gbTransSS, "Slide-Show mode's options:"},
  {TText::Options_lbTransSS, "Продолжительность (мс.):"},
  {TText::Options_TransStyle_0, "Микширование наплывом"},
  {TText::Options_TransStyle_1, "Затухание"},
  {TText::Options_TransStyle_2, "Плавно нарастающий"},
  {TText::Options_TransStyle_3, "Затухание\\появление"},
  {TText::Options_gbThumbnails, "Thumbnails"},
  {TText::Options_gbSize, "Size:"},
  {TText::Options_rbSmall, "Маленькие (72x72)"},
  {TText::Options_rbNormal, "Стандартные (96x96)"},
  {TText::Options_rbBig, "Большие (128x128)"},
  {TText::Options_rbCustom, "Свой размер:"},
  {TText::Options_lbHeight, "Высота:"},
  {TText::Options_lbWidth, "Ширина:"},
  {TText::Options_pnThumb, "Миниатюра"},
  {TText::Options_gbTQuality, "Rendering:"},
  {TText::Options_lbTSpeed, "Агрессивный"},
  {TText::Options_lbTQuality, "Сбалансированный"},
  {TText::Options_lbTSuperQuality, "Качественный"},
  {TText::Options_gbThumbEffects, "Эффекты"},
  {TText::Options_cbSoftShadow, "Мягкая тень"},
  {TText::Options_lbSoftShadow, "(Миниатюры будут отбрасывать мягкую тень.)"},
  {TText::Options_InvalidIntegerMessage, "Введено неверное число"},
  // end of preferences dialog
  // about dialog
  {TText::About_Form7, "О программе - Velmora Picture Viewer"},
  {TText::About_Label1, "Velmora Picture Viewer v2.70a - 21 Сентября 2004"},
  {TText::About_Label6, "© 2004 Авторы Velmora Picture Viewer.\nРаспространяется бесплатно и без каких-либо гарантий."},
  {TText::About_Label12, " - Домашняя Cтраница"},
  {TText::About_Label2, " - Обратная связь и Поддержка"},
  {TText::About_lbBuildVersion, "сборка %1"},
  {TText::About_Memo1_credit, "Русский интерфейс: команда Velmora Picture Viewer."},
  {TText::About_Memo1_text, "Программа Velmora Picture Viewer предназначена для просмотра графических изображений разных форматов.\n\nИнформацию о найденных ошибках, пожелания и прочее присылайте по eMail.\n\nНовые версии программы ищите на её сайте.\n\nСпасибо за Ваш выбор!"},
  {TText::About_MemoryTotalCaption, "Всего физической памяти: "},
  {TText::About_MemoryLoadCaption, "Занято: "},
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

static_assert(CompleteAndInOrder(kRussian), "the Russian table must hold every entry of TText, in order");

}  // namespace

// Holds the Russian wording in a constant array private to this source file, with RussianTable as
// the way to reach it from outside. The rows carry the same kind of TText key as the English
// table, and a static_assert puts them through the same CompleteAndInOrder check, so a new TText
// name needs a row at the matching place in both tables. The returned span points straight at the
// array, takes its length from it and gives no write access; callers need not free it or copy it
// to keep it. In the literals a doubled backslash is one character, so "Затухание\\появление"
// contains a single backslash.
std::span<const TTextEntry> RussianTable() { return kRussian; }

}  // namespace velmora
