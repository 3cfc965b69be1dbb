#pragma once

#include "uikit/text/SelfFillingLabel.h"

// Shows the product's name and version ("Harlix Antivirus 1.0.1") from configuration, or the text given with
// setNameAndVersion() (the application object's own).
class NameAndVersionLabel : public SelfFillingLabel
{
    Q_OBJECT

public:
    explicit NameAndVersionLabel(QWidget* parent = nullptr);

    void setNameAndVersion(const QString& text);
    QString currentText() const override;

private:
    QString m_given;
};
