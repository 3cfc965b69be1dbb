#pragma once

#include "uikit/text/SelfFillingLabel.h"

// Shows the copyright line: the configured copyright and the text of "all_rights_reserved" in the application
// language.
class CopyrightLabel : public SelfFillingLabel
{
    Q_OBJECT

public:
    explicit CopyrightLabel(QWidget* parent = nullptr);

    QString currentText() const override;
};
