#pragma once

#include "screens/shared/AutoRemovePopupVC.h"

// The scan history's automatic-removal sheet: the period the module's history check applies.
class AvHistoryAutoremovePopupVC : public AutoRemovePopupVC
{
    Q_OBJECT

public:
    explicit AvHistoryAutoremovePopupVC(QWidget* parent = nullptr);
};
