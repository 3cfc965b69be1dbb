/*
 * Builds one page of the help bubble from two localisation keys: a title above a wrapping text.
 */
#include "shell/home/HelpStep.h"

#include "foundation/LocalString.h"

#include <QLabel>
#include <QVBoxLayout>

HelpStep::HelpStep(const QString& titleKey, const QString& textKey, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(LocalString::forKey(titleKey), this))
    , m_text(new QLabel(LocalString::forKey(textKey), this))
{
    // HelpVC's style sheet selects both labels by these object names, so they must change
    // together.
    m_title->setObjectName(QStringLiteral("helpStepTitleLabel"));
    m_text->setObjectName(QStringLiteral("helpStepTextLabel"));
    m_title->setTextFormat(Qt::PlainText);
    m_text->setTextFormat(Qt::PlainText);
    // Wrapping makes the height depend on the width, which HelpVC::placeBubble allows for.
    m_text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
}
