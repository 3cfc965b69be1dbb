/*
 * A given text wins; an empty one falls back to the configured name and version, read afresh on
 * each call.
 */
#include "uikit/text/NameAndVersionLabel.h"

#include "foundation/AppConfig.h"
#include "foundation/LocalString.h"

NameAndVersionLabel::NameAndVersionLabel(QWidget* parent)
    : SelfFillingLabel(parent)
{
    // Called here because currentText() is still pure virtual while the base constructor runs.
    refresh();
}

void NameAndVersionLabel::setNameAndVersion(const QString& text)
{
    m_given = text;
    refresh();
}

QString NameAndVersionLabel::currentText() const
{
    if (!m_given.isEmpty())
        return m_given;
    return QStringLiteral("%1 %2").arg(LocalString::productName(), AppConfig::appVersion());
}
