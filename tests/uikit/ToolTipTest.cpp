/*
 * Checks that text from outside, such as file names, appears in tool tips exactly as written,
 * whether it is set through the helpers or through a property in an interface file. Since Qt
 * guesses whether a tool tip is markup, the tests turn each one back into what the user would see
 * and compare that.
 */
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// What a tool tip shows: Qt renders it as markup when it looks like markup, else as it is.
QString shown(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace

TEST(ToolTipTest, OutsideTextShowsAsItIs)
{
    // Each sample would change if taken as markup: "&amp;" would become "&", tags would vanish and
    // two spaces would shrink to one.
    const QString samples[] = {
        QStringLiteral("/home/ana/Tom & Jerry/cartoon.mp4"),
        QStringLiteral("/tmp/a&amp;b"),
        QStringLiteral("<b>bold</b> & <img src=x>.exe"),
        QStringLiteral("C:\\fake\\<script>alert(1)</script>"),
        QStringLiteral("a  b"),
    };
    for (const QString& text : samples) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(shown(UiHelpers::plainToolTip(text)), text);

        QLabel label;
        UiHelpers::setTextKey(&label, text);
        EXPECT_EQ(shown(label.toolTip()), text);
        QLineEdit field;
        UiHelpers::setTextKey(&field, text);
        EXPECT_EQ(shown(field.toolTip()), text);
        QPushButton button;
        UiHelpers::setTextKey(&button, text);
        EXPECT_EQ(shown(button.toolTip()), text);
    }
    EXPECT_EQ(UiHelpers::plainToolTip(QStringLiteral("a&b")), QStringLiteral("a&b")) << "plain text stays plain";
}

TEST(ToolTipTest, InterfaceFileKeysGiveTheSameToolTip)
{
    QWidget root;
    auto* label = new QLabel(&root);
    // Set before apply(), which reads the property from the root's children.
    label->setProperty("textKey", QStringLiteral("Tom & Jerry <i>x</i>"));
    UiAttributes::apply(&root);
    EXPECT_EQ(label->text(), QStringLiteral("Tom & Jerry <i>x</i>"));
    EXPECT_EQ(shown(label->toolTip()), label->text());
}
