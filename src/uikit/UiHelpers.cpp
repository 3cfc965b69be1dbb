/*
 * Puts looked-up text, tool tips, colours and button style sheets on widgets that a screen hands
 * in. Colouring part of a label turns its text into escaped rich text, and a dynamic property on
 * the label keeps the plain text. The colouring functions read that property before the label's
 * own text, so a second colouring starts from the plain text and replaces the first. Style sheet
 * colours come from Theme, with fallbacks given here.
 */
#include "uikit/UiHelpers.h"

#include "foundation/LocalString.h"
#include "uikit/Theme.h"
#include "uikit/text/ElidedLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace UiHelpers {
namespace {

// Keeps the plain text of a label whose displayed text is escaped rich text, so later colouring starts from it.
const char* const kPlainTextProperty = "hxPlainText";

// The test is for a valid property, not a non-empty one: a stored empty text must come back as
// empty, not as the label's markup.
QString plainTextOf(const QLabel* label)
{
    const QVariant stored = label->property(kPlainTextProperty);
    return stored.isValid() ? stored.toString() : label->text();
}

QString colored(const QString& text, const QColor& color)
{
    // Both values go in with one arg() call, so a "%1" inside the text is not taken for a
    // placeholder.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexArgb), text.toHtmlEscaped());
}

// Shows text with one range coloured; everything is escaped, so outside text stays plain.
void showWithColoredRange(QLabel* label, const QString& text, qsizetype start, qsizetype length, const QColor& color)
{
    // start and length count characters of the plain text, so the cuts come before the escaping:
    // in "a<b" the "b" is at 2, but in "a&lt;b" it is at 5.
    const QString html = text.left(start).toHtmlEscaped() + colored(text.mid(start, length), color)
        + text.mid(start + length).toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    // Rich text would fold runs of spaces and line breaks into one space; pre-wrap keeps them as
    // the plain text had them.
    label->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(html));
    label->setProperty(kPlainTextProperty, text);
}

// A push button drawn as text in the accent colour that Return presses when it has the focus; the style sheet's %1 is
// the accent colour and %2 the focus ring's.
void useTextButtonLook(QAbstractButton* button, const QString& styleSheet)
{
    button->setStyleSheet(styleSheet.arg(Theme::css(QStringLiteral("BtnBackground1"), QColor(0x1f, 0x6f, 0xeb)),
        Theme::css(QStringLiteral("FocusRing"), QColor(0x1f, 0x6f, 0xeb))));
    button->setCursor(Qt::PointingHandCursor);
    // Return clicks a focused QPushButton only when it is auto-default; other button types have no
    // such setting and keep their own keys.
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setAutoDefault(true);
}

} // namespace

QString plainToolTip(const QString& text)
{
    // Tool tips guess their format; only a text the guess would take for markup needs escaping.
    if (!Qt::mightBeRichText(text))
        return text;
    // The leading tag makes the tool tip's guess come out as rich text, so the entities are turned
    // back into characters; pre-wrap keeps spaces and line breaks.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

void showActionMessage(QLabel* label, const QString& message, bool failure)
{
    // Enough of a file name to recognise it; a 255-byte name would not wrap within the page.
    constexpr int kLongestShownWord = 60;
    QPalette palette = label->palette();
    // When the theme has no such colour, the label keeps the text colour it already has.
    if (const std::optional<QColor> color = Theme::color(QLatin1String(failure ? "AccentRed" : "Text3")))
        palette.setColor(QPalette::WindowText, *color);
    label->setPalette(palette);
    label->setText(elideLongWords(message, kLongestShownWord));
    label->setToolTip(plainToolTip(message));
    label->show();
}

// Copies the text piece by piece: each over-long run is replaced by its head, an ellipsis and its
// tail. With maxChars 10, "abcdefghijkl" (12) gives keep 9, so 5 characters, the ellipsis and 4
// characters: "abcde…ijkl", 10 in all.
QString elideLongWords(const QString& text, int maxChars)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    // One place goes to the ellipsis. The floor of 2 leaves a character on either side of it, so
    // for a maxChars under 3 a shortened run is three characters long.
    const int keep = qMax(2, maxChars - 1);
    QString shortened;
    qsizetype done = 0;
    QRegularExpressionMatchIterator words = word.globalMatch(text);
    while (words.hasNext()) {
        const QRegularExpressionMatch match = words.next();
        // A short run is skipped without moving done, so it is copied later together with the text
        // around it.
        if (match.capturedLength() <= maxChars)
            continue;
        const QString run = match.captured();
        shortened += text.mid(done, match.capturedStart() - done);
        shortened += run.left(keep - keep / 2) + QChar(0x2026) + run.right(keep / 2);
        done = match.capturedEnd();
    }
    // Adds what follows the last shortened run; when none was shortened, done is still 0 and this
    // is the whole text.
    return shortened + text.mid(done);
}

void setTextKey(QLabel* label, const QString& key)
{
    const QString text = LocalString::forKey(key);
    // An ElidedLabel is handed the full text and takes none of the plain-label steps below.
    if (auto* elided = qobject_cast<ElidedLabel*>(label)) {
        elided->setFullText(text);
        return;
    }
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setToolTip(plainToolTip(text));
    // An invalid variant removes the property; otherwise plainTextOf() would go on returning the
    // text from before this key.
    label->setProperty(kPlainTextProperty, QVariant());
}

void setTextKey(QLineEdit* field, const QString& key)
{
    const QString text = LocalString::forKey(key);
    field->setText(text);
    field->setToolTip(plainToolTip(text));
}

void setTextKey(QAbstractButton* button, const QString& key)
{
    const QString text = LocalString::forKey(key);
    button->setText(text);
    button->setToolTip(plainToolTip(text));
}

void colorSpecificWord(QLabel* label, const QString& word, const QColor& color)
{
    const QString text = plainTextOf(label);
    // indexOf() finds an empty word at 0, so it is ruled out first and counts as absent.
    const qsizetype at = word.isEmpty() ? -1 : text.indexOf(word, 0, Qt::CaseSensitive);
    if (at < 0)
        return;
    showWithColoredRange(label, text, at, word.size(), color);
}

// Finds the marked range, removes the markers and colours what they enclosed. "Pay
// <colored>now</colored>!" matches at 4 and encloses 3 characters, so "Pay now!" is shown with 3
// characters coloured from 4. The stored plain text then has no markers, so a second call changes
// nothing.
void colorMarkedTextWithColor(QLabel* label, const QColor& color)
{
    const QString text = plainTextOf(label);
    // The group is greedy and stops at line breaks: it reaches the last closing marker on the
    // line, so it may hold further markers itself.
    static const QRegularExpression marked(
        QStringLiteral("<colored>(.*)</colored>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = marked.match(text);
    if (!match.hasMatch())
        return;
    static const QRegularExpression markers(QStringLiteral("</?colored>"), QRegularExpression::CaseInsensitiveOption);
    const QString enclosed = match.captured(1);
    QString stripped = text;
    stripped.remove(markers);
    // The length must be counted without inner markers, because the range is applied to the
    // stripped text.
    const QString strippedEnclosed = QString(enclosed).remove(markers);
    showWithColoredRange(label, stripped, match.capturedStart(0), strippedEnclosed.size(), color);
}

void setFontColor(QAbstractButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    // ButtonText is the role BoxButton's inner button paints its title with.
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}

void useKitButtonLook(QWidget* root)
{
    const auto color
        = [](const char* name, QRgb fallback) { return Theme::css(QLatin1String(name), QColor(fallback)); };
    // Border and padding add up to the same with and without focus (1 + 6 and 2 + 5 px down, 1 +
    // 16 and 2 + 15 px across), so a button keeps its size when its ring appears. Change them
    // together.
    const QString look
        = QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                         " padding: 6px 16px; }"
                         "QPushButton:hover { background: %4; }"
                         "QPushButton:focus { border: 2px solid %5; padding: 5px 15px; }"
                         "QPushButton:disabled { background: %6; color: %7; border-color: %6; }")
              .arg(color("BtnBackground2", 0xffffff), color("BtnForeground2", 0x1b2433), color("BtnBorder2", 0xb4bccb),
                  color("BtnBackground2hover", 0xeef3fd), color("FocusRing", 0x1f6feb),
                  color("BtnBackground1disabled", 0xdde1e8), color("BtnForegroundDisabled", 0x7b8494));
    // Only buttons that exist now are found, so call this after the screen has created its own. A
    // styled button has a style sheet from then on, so a repeated call passes over it.
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        // A box button's inner button draws only its title; flat buttons are links and tabs.
        if (button->isFlat() || !button->styleSheet().isEmpty() || button->parentWidget()->inherits("BoxButton"))
            continue;
        button->setStyleSheet(look);
        button->setAutoDefault(true); // Enter presses it when it has the focus, in a dialog or on a page
    }
}

void useBackButtonLook(QAbstractButton* button)
{
    // The bottom border is present but transparent without focus, so the text does not move when
    // the line is drawn.
    useTextButtonLook(button,
        QStringLiteral("QPushButton { border: none; border-bottom: 2px solid transparent; background: transparent;"
                       " color: %1; padding: 2px 0px; text-align: left; }"
                       "QPushButton:hover { text-decoration: underline; }"
                       "QPushButton:focus { border-bottom-color: %2; }"));
}

void useLinkButtonLook(QAbstractButton* button)
{
    // The ring's room is kept when it is not drawn, so the link does not move when it takes the focus.
    useTextButtonLook(button,
        QStringLiteral("QPushButton { border: 2px solid transparent; border-radius: 4px; background: transparent;"
                       " color: %1; padding: 1px 3px; text-decoration: underline; }"
                       "QPushButton:focus { border-color: %2; }"));
    // Focus must be reachable by Tab and by click, or neither the ring nor the Return key would
    // come into play.
    button->setFocusPolicy(Qt::StrongFocus);
}

// The arrow sits in a layout installed on the button itself, so the button must not have a layout
// yet: call this once for a button.
void addDropDownArrow(QAbstractButton* button)
{
    auto* arrow = new QLabel(QStringLiteral("\u25BE"), button);
    arrow->setObjectName(QStringLiteral("dropDownArrow"));
    // Clicks and pointer movement over the arrow go to the button under it.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->addStretch();
    layout->addWidget(arrow);
}

QList<QWidget*> allSubviews(QWidget* view)
{
    QList<QWidget*> views { view };
    for (QObject* child : view->children()) {
        // Layouts and other objects that are not widgets are passed over; a dialog parented to the
        // view is a child too and is included.
        if (auto* widget = qobject_cast<QWidget*>(child))
            views += allSubviews(widget);
    }
    return views;
}

} // namespace UiHelpers
