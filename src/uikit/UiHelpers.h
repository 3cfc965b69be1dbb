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
// Colours the first occurrence of the word (literal, case-sensitive) in the label's text; nothing when absent.
void colorSpecificWord(QLabel* label, const QString& word, const QColor& color);
// Colours the text between the first "<colored>" and "</colored>" and removes every marker (case-insensitive).
void colorMarkedTextWithColor(QLabel* label, const QColor& color);
void setFontColor(QAbstractButton* button, const QColor& color);
// The widget followed by all of its descendants, pre-order.
QList<QWidget*> allSubviews(QWidget* view);

} // namespace UiHelpers
