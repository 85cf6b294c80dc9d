/*
 * Adds the Tooltips check box to the settings page and keeps toolTips in step with each click,
 * marking the page modified; OnOK writes "1" or "0" under Tool/ToolTips and returns whether the
 * write succeeded.
 */
#include <QCheckBox>

#include "flash/app/custom_prop.h"
#include "flash/app/dialog_units.h"
#include "platform/profile.h"

void CCustomPropTool::OnInitDialog() {
  const DialogUnits du(font());
  box_ = new QCheckBox(QStringLiteral("&Tooltips"), this);
  box_->setObjectName(QStringLiteral("1062"));
  du.Place(box_, 30, 40, 70, 12);
  box_->setChecked(toolTips != 0);
  connect(box_, &QCheckBox::clicked, this, [this](bool checked) {
    toolTips = checked ? 1 : 0;
    SetModified();
  });
}

bool CCustomPropTool::OnOK(platform::ProfileEdit& settings) {
  toolTips = box_->isChecked() ? 1 : 0;
  return settings.Set("Tool", "ToolTips", toolTips != 0 ? "1" : "0");
}
