#pragma once

#include "screens/shared/AutoRemovePopupVC.h"

// The quarantine's automatic-removal sheet: the period the module's quarantine check applies.
class AvQuarantineAutoRemovePopupVC : public AutoRemovePopupVC
{
    Q_OBJECT

public:
    explicit AvQuarantineAutoRemovePopupVC(QWidget* parent = nullptr);
};
