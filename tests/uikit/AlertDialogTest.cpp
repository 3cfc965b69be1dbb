// The application's alert driven from the keyboard alone, and laid out so that its title and buttons show whole.
#include "uikit/alert/AlertDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Alert = AlertPresenter::Alert;

const Alert kRetryCancel { QStringLiteral("Error"), QStringLiteral("The server could not be reached."),
    { QStringLiteral("Retry"), QStringLiteral("Cancel") }, 1 };

// The alert shown and active, as a person meets it.
struct ShownAlert
{
    explicit ShownAlert(const Alert& alert)
        : dialog(alert)
    {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    void press(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QTest::keyClick(target, key);
    }
    AlertDialog dialog;
};

TEST(AlertDialogTest, KeysAnswerTheAlert)
{
    struct Case
    {
        const char* what;
        Alert alert;
        QList<Qt::Key> keys;
        int answer;
        bool open; // still open afterwards
    };
    const Alert mustAnswer { QStringLiteral("Connection Error"), QString(),
        { QStringLiteral("Retry"), QStringLiteral("Restart"), QStringLiteral("Quit") } };
    const Alert single { QStringLiteral("Log saved"), QStringLiteral("Saved."), { QStringLiteral("OK") } };
    const Case cases[] = {
        { "Escape is Cancel", kRetryCancel, { Qt::Key_Escape }, 1, false },
        { "Enter is the first button", kRetryCancel, { Qt::Key_Return }, 0, false },
        { "Tab to Cancel, then Space", kRetryCancel, { Qt::Key_Tab, Qt::Key_Space }, 1, false },
        { "Shift+Tab comes back", kRetryCancel, { Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Space }, 0, false },
        { "Escape answers a single button", single, { Qt::Key_Escape }, 0, false },
        { "Escape leaves an alert that must be answered open", mustAnswer, { Qt::Key_Escape }, -1, true },
        { "Tab goes along the row from the left", mustAnswer, { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space }, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownAlert shown(c.alert);
        EXPECT_EQ(QApplication::focusWidget(), shown.dialog.buttons().first()) << "the default button has the focus";
        for (const Qt::Key key : c.keys) {
            if (key == Qt::Key_Backtab)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            else
                shown.press(key);
        }
        EXPECT_EQ(shown.dialog.answer(), c.answer);
        EXPECT_EQ(shown.dialog.isVisible(), c.open);
    }
}

TEST(AlertDialogTest, TitleMessageAndButtonsShowWhole)
{
    ShownAlert shown(kRetryCancel);
    EXPECT_EQ(shown.dialog.findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Error"));
    EXPECT_EQ(shown.dialog.findChild<QLabel*>(QStringLiteral("messageLabel"))->text(),
        QStringLiteral("The server could not be reached."));
    // The default button ends the row, as in the other dialogs; Tab goes from left to right.
    const QList<QPushButton*> buttons = shown.dialog.buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Retry"));
    EXPECT_GT(buttons[0]->x(), buttons[1]->x());
    EXPECT_TRUE(buttons[0]->isDefault());
    for (const QPushButton* button : buttons)
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();

    // A message that wraps gets the height of its lines at the alert's width, and no more.
    const Alert wrapping { QStringLiteral("Log saved"),
        QStringLiteral("The application's log was saved as /home/someone/Documents/VelmoraMac.log, where the support "
                       "team can read it."),
        { QStringLiteral("OK") } };
    ShownAlert wrapped(wrapping);
    EXPECT_LE(wrapped.dialog.height(), wrapped.dialog.heightForWidth(wrapped.dialog.width()) + 1);

    // Wide enough for its window bar's title with the application's name beside the window buttons.
    QApplication::setApplicationDisplayName(QStringLiteral("Harlix Antivirus"));
    const Alert longTitle { QStringLiteral("Das VPN konnte keine Verbindung herstellen"), QStringLiteral("Grund."),
        { QStringLiteral("OK") } };
    AlertDialog titled(longTitle);
    EXPECT_EQ(titled.windowTitle(), longTitle.title);
    const int barTitle
        = titled.fontMetrics().horizontalAdvance(longTitle.title + QStringLiteral(" \u2014 Harlix Antivirus"));
    EXPECT_GT(titled.width(), barTitle + 100);

    // Without a title the message is the alert's heading and the window bar names the application.
    AlertDialog untitled({ QString(), QStringLiteral("No connection."), { QStringLiteral("Continue") } });
    EXPECT_EQ(untitled.windowTitle(), QStringLiteral("Harlix Antivirus"));
    EXPECT_EQ(untitled.findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("No connection."));
    EXPECT_TRUE(untitled.findChild<QLabel*>(QStringLiteral("messageLabel"))->isHidden());
}

} // namespace
