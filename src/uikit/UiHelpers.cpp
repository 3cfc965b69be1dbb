#include "uikit/UiHelpers.h"

#include "foundation/LocalString.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace UiHelpers {
namespace {

// Keeps the plain text of a label whose displayed text is escaped rich text, so later colouring starts from it.
const char* const kPlainTextProperty = "hxPlainText";

QString plainTextOf(const QLabel* label)
{
    const QVariant stored = label->property(kPlainTextProperty);
    return stored.isValid() ? stored.toString() : label->text();
}

QString colored(const QString& text, const QColor& color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexArgb), text.toHtmlEscaped());
}

// Shows text with one range coloured; everything is escaped, so outside text stays plain.
void showWithColoredRange(QLabel* label, const QString& text, qsizetype start, qsizetype length, const QColor& color)
{
    const QString html = text.left(start).toHtmlEscaped() + colored(text.mid(start, length), color)
        + text.mid(start + length).toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(html));
    label->setProperty(kPlainTextProperty, text);
}

} // namespace

QString plainToolTip(const QString& text)
{
    // Tool tips guess their format; only a text the guess would take for markup needs escaping.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

void setTextKey(QLabel* label, const QString& key)
{
    const QString text = LocalString::forKey(key);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setToolTip(plainToolTip(text));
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
    const qsizetype at = word.isEmpty() ? -1 : text.indexOf(word, 0, Qt::CaseSensitive);
    if (at < 0)
        return;
    showWithColoredRange(label, text, at, word.size(), color);
}

void colorMarkedTextWithColor(QLabel* label, const QColor& color)
{
    const QString text = plainTextOf(label);
    static const QRegularExpression marked(
        QStringLiteral("<colored>(.*)</colored>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = marked.match(text);
    if (!match.hasMatch())
        return;
    static const QRegularExpression markers(QStringLiteral("</?colored>"), QRegularExpression::CaseInsensitiveOption);
    const QString enclosed = match.captured(1);
    QString stripped = text;
    stripped.remove(markers);
    const QString strippedEnclosed = QString(enclosed).remove(markers);
    showWithColoredRange(label, stripped, match.capturedStart(0), strippedEnclosed.size(), color);
}

void setFontColor(QAbstractButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}

QList<QWidget*> allSubviews(QWidget* view)
{
    QList<QWidget*> views { view };
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            views += allSubviews(widget);
    }
    return views;
}

} // namespace UiHelpers
