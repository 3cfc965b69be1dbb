/*
 * Builds its line afresh on each call, so the refresh before every paint picks up a changed
 * language.
 */
#include "uikit/text/CopyrightLabel.h"

#include "foundation/AppConfig.h"
#include "foundation/LocalString.h"

CopyrightLabel::CopyrightLabel(QWidget* parent)
    : SelfFillingLabel(parent)
{
    refresh();
}

QString CopyrightLabel::currentText() const
{
    return QStringLiteral("%1 %2").arg(
        AppConfig::copyright(), LocalString::forKey(QStringLiteral("all_rights_reserved")));
}
