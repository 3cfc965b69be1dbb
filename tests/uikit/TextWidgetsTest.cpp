/*
 * Tests the text widgets: labels that shrink their font to fit, labels that fill in their own
 * text, and a field that grows with its contents. The font tests compare the chosen size with
 * widths measured by the same kind of font metrics, so they do not depend on which font is
 * installed. The other tests set a text and read back the resulting text, coloured length or size
 * hint.
 */
#include "foundation/AppConfig.h"
#include "foundation/LocalString.h"
#include "uikit/text/AutosizeFontTextFieldCell.h"
#include "uikit/text/CopyrightLabel.h"
#include "uikit/text/ExpandableTextField.h"
#include "uikit/text/NameAndVersionLabel.h"
#include "uikit/text/TextFieldColorAppName.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

double widthOf(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

TEST(AutosizeFontTextFieldCellTest, TextThatFitsKeepsTheLabelsFont)
{
    AutosizeFontTextFieldCell cell;
    QFont font = cell.font();
    font.setPointSizeF(13);
    cell.setFont(font);
    cell.setText(QStringLiteral("Scan"));
    cell.resize(300, 40);
    EXPECT_DOUBLE_EQ(cell.fittedFont().pointSizeF(), 13.0);
}

TEST(AutosizeFontTextFieldCellTest, ShrinksToTheWidthLessItsMarginAndStopsAtTheFloor)
{
    const QString text = QStringLiteral("Definitions");
    QFont font;
    font.setPointSizeF(20);

    AutosizeFontTextFieldCellBig big;
    big.setFont(font);
    big.setText(text);
    big.resize(100, 40);
    const QFont fitted = big.fittedFont();
    EXPECT_LT(fitted.pointSizeF(), 20.0);
    // Staying above the floor shows that the search ended because the text fitted, not because it
    // ran out of sizes.
    EXPECT_GT(fitted.pointSizeF(), AutosizeFontTextFieldCell::minimumPointSize());
    EXPECT_LE(widthOf(fitted, text), 65.0) << "100 wide less the 35 margin";
    EXPECT_DOUBLE_EQ(big.font().pointSizeF(), 20.0) << "the label's own font is left alone";

    // The largest size on the step grid that fits: one step up no longer fits.
    QFont larger = fitted;
    larger.setPointSizeF(fitted.pointSizeF() + 0.1);
    EXPECT_GT(widthOf(larger, text), 65.0);

    // No width is too small: zero, negative and tiny widths end at the floor at once.
    for (const double available : { 0.0, -50.0, 1.0, 5.0 }) {
        SCOPED_TRACE(available);
        // The floor wins over the width: the text may still be too wide at the returned size, and
        // the caller gets that size rather than zero or a negative one.
        EXPECT_DOUBLE_EQ(AutosizeFontTextFieldCell::fittingPointSize(font, text, available, 0.01),
            AutosizeFontTextFieldCell::minimumPointSize());
    }
    AutosizeFontTextFieldCell2 narrow;
    narrow.setText(text);
    narrow.resize(4, 20); // narrower than its margin
    EXPECT_DOUBLE_EQ(narrow.fittedFont().pointSizeF(), AutosizeFontTextFieldCell::minimumPointSize());
    narrow.grab(); // and it draws
}

TEST(TextLabelsTest, LabelsFillThemselves)
{
    NameAndVersionLabel version;
    EXPECT_EQ(version.text(), LocalString::productName() + u' ' + AppConfig::appVersion());
    // An explicit text replaces the name and version the label put together when it was created.
    version.setNameAndVersion(QStringLiteral("Harlix Antivirus 9.9.9"));
    EXPECT_EQ(version.text(), QStringLiteral("Harlix Antivirus 9.9.9"));

    CopyrightLabel copyright;
    EXPECT_EQ(
        copyright.text(), AppConfig::copyright() + u' ' + LocalString::forKey(QStringLiteral("all_rights_reserved")));
    EXPECT_TRUE(copyright.text().startsWith(QStringLiteral("Copyright \u00a9 "))) << "the sign survives the build";

    TextFieldColorAppName appName;
    appName.setText(QStringLiteral("Harlix Antivirus keeps you safe"));
    EXPECT_EQ(appName.coloredLength(), LocalString::productName().size());
    appName.setText(QStringLiteral("Harl"));
    EXPECT_EQ(appName.coloredLength(), 4) << "a text shorter than the name is coloured whole";
    appName.grab();
}

TEST(TextLabelsTest, ExpandableFieldAsksForTheHeightOfItsText)
{
    ExpandableTextField field;
    // The field's current width decides where the text wraps, so it has to be set before the size
    // hints are compared.
    field.resize(120, 20);
    field.setText(QStringLiteral("short"));
    const int oneLine = field.sizeHint().height();
    field.setText(QStringLiteral("a much longer text that has to wrap over several lines at this width"));
    // The hint grows in height only; its width stays at the 120 the field already has.
    EXPECT_GT(field.sizeHint().height(), 2 * oneLine);
    EXPECT_EQ(field.sizeHint().width(), 120);
    // Renders the field without showing it; the minimum height is read only after this.
    field.grab();
    EXPECT_EQ(field.minimumHeight(), field.sizeHint().height()) << "held against layouts that would squeeze it";
}
