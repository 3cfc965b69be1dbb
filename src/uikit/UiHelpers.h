#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

// Text and colour helpers that screens call in code.
namespace UiHelpers {

// Sets the looked-up text of the key (or an outside text such as a path, which has no translation and so comes back
// as it is) and the same tool tip. Outside text is always shown as plain text, never as markup.
void setTextKey(QLabel* label, const QString& key);
void setTextKey(QLineEdit* field, const QString& key);
void setTextKey(QAbstractButton* button, const QString& key);
// A tool tip that shows the text exactly as it is: outside text that happens to look like markup is escaped in a
// form the tool tip renders back to the same characters; any other text is used unchanged ("a&b" stays "a&b").
QString plainToolTip(const QString& text);
// The text with every run of more than maxChars characters without a space (a long file name, a path) shortened in
// its middle to maxChars with "…", so a wrapping label can break its lines and keep within its width. Show the whole
// text as the tool tip.
QString elideLongWords(const QString& text, int maxChars);
// Shows what an action did in the label, in red for a failure: long file names are shortened so the lines wrap within
// the page, and the tool tip holds the message whole.
void showActionMessage(QLabel* label, const QString& message, bool failure);
// Colours the first occurrence of the word (literal, case-sensitive) in the label's text; nothing when absent.
void colorSpecificWord(QLabel* label, const QString& word, const QColor& color);
// Colours the text between the first "<colored>" and "</colored>" and removes every marker (case-insensitive).
void colorMarkedTextWithColor(QLabel* label, const QColor& color);
void setFontColor(QAbstractButton* button, const QColor& color);
// Gives the plain push buttons under root (not flat, no style sheet of their own) the look of the kit's outlined
// box button, with its focus ring, so a screen shows one set of buttons.
void useKitButtonLook(QWidget* root);
// A page's Back: a link in the accent colour whose text starts on the page's left margin, underlined while it has
// the keyboard focus.
void useBackButtonLook(QAbstractButton* button);
// A link inside a page ("Change"): underlined text in the accent colour, with a focus ring while it has the keyboard,
// pressed by Return and Enter as by Space.
void useLinkButtonLook(QAbstractButton* button);
// Shows a drop-down arrow at the right end of a button that opens a list (its style sheet keeps room for it).
void addDropDownArrow(QAbstractButton* button);
// The widget followed by all of its descendants, pre-order.
QList<QWidget*> allSubviews(QWidget* view);

} // namespace UiHelpers
