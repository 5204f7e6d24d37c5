#include "ui/UOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

#include "app/ULoad.h"

namespace velmora {

TfmPreferences::TfmPreferences(TApplication& app) : app_(app) {
  setObjectName("fmPreferences");
  setWindowTitle(QString::fromUtf8("Параметры"));
  auto* form = new QFormLayout(this);
  auto check = [this, form](const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), this);
    box->setObjectName(name);
    form->addRow(box);
    return box;
  };
  cbAtTop = check("cbAtTop", "Поверх всех окон");
  cbFit = check("cbFit", "Автомасштаб");
  cbCenter = check("cbCenter", "Центрировать изображение");
  cbDelayFilter = check("cbDelayFilter", "Отложенная фильтрация");
  const QStringList styles{QString::fromUtf8("Растворение"), QString::fromUtf8("Затемнение"),
                           QString::fromUtf8("Проявление"), QString::fromUtf8("Затемнение и проявление")};
  auto combo = [this, form, &styles](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->addItems(styles);
    form->addRow(box);
    return box;
  };
  cbTransNormalStyle = combo("cbTransNormalStyle");
  cbTransSSStyle = combo("cbTransSSStyle");
}

void TfmPreferences::FormCreate() {
  const TAppSettings& s = app_.Settings;
  cbAtTop->setChecked(s.AtTop);
  cbFit->setChecked(s.AutoFit);
  cbCenter->setChecked(s.CenterImage);
  cbDelayFilter->setChecked(s.DelayFilter);
  cbTransNormalStyle->setCurrentIndex(s.TransStyleNormal >= 0 && s.TransStyleNormal < 4 ? s.TransStyleNormal : -1);
  cbTransSSStyle->setCurrentIndex(s.TransStyleSlideShow >= 0 && s.TransStyleSlideShow < 4 ? s.TransStyleSlideShow : -1);
}

}  // namespace velmora
