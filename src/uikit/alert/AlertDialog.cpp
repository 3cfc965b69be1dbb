#include "uikit/alert/AlertDialog.h"

#include "ui_AlertDialog.h"

#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/WindowPresets.h"

#include <QApplication>
#include <QPushButton>

AlertDialog::AlertDialog(const AlertPresenter::Alert& alert, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AlertDialog>())
    , m_escapeAnswer(escapeAnswer(alert))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // An alert without a title shows its message as the title; the window bar then names the application.
    const bool titled = !alert.title.isEmpty();
    m_ui->titleLabel->setText(titled ? alert.title : alert.message);
    m_ui->messageLabel->setText(alert.message);
    m_ui->messageLabel->setVisible(titled && !alert.message.isEmpty());
    m_ui->titleLabel->setVisible(!m_ui->titleLabel->text().isEmpty());
    setWindowTitle(titled ? alert.title : QApplication::applicationDisplayName());

    // Laid out right to left in the alert's order, so the first button (the default) ends the row, as in the other
    // dialogs; Tab follows the row from left to right.
    for (int index = 0; index < alert.buttons.size(); ++index) {
        auto* button = new QPushButton(alert.buttons.at(index), this);
        button->setObjectName(QStringLiteral("alertButton%1").arg(index));
        button->setMinimumWidth(110);
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        m_buttons.append(button);
    }
    for (auto button = m_buttons.crbegin(); button != m_buttons.crend(); ++button)
        m_ui->buttonLayout->addWidget(*button);
    for (qsizetype index = m_buttons.size() - 1; index > 0; --index)
        setTabOrder(m_buttons.at(index), m_buttons.at(index - 1));
    UiHelpers::useKitButtonLook(this);
    if (!m_buttons.isEmpty()) {
        m_buttons.first()->setDefault(true);
        m_buttons.first()->setFocus();
    }

    WindowPresets::widenForTitleBar(this);
    // The wrapped message's height at the width chosen, so no gap opens between the texts.
    WindowPresets::fitSheetToText(this, maximumSize());
}

AlertDialog::~AlertDialog() = default;

int AlertDialog::escapeAnswer(const AlertPresenter::Alert& alert)
{
    if (alert.escapeButton >= 0 && alert.escapeButton < alert.buttons.size())
        return alert.escapeButton;
    return alert.buttons.size() == 1 ? 0 : -1;
}

void AlertDialog::reject()
{
    // An alert that must be answered with one of its buttons stays open.
    if (m_escapeAnswer >= 0)
        choose(m_escapeAnswer);
}

void AlertDialog::choose(int index)
{
    m_answer = index;
    done(index == m_escapeAnswer ? QDialog::Rejected : QDialog::Accepted);
}
