/*
 * Applies the attributes that interface files store as dynamic properties: translated texts,
 * colours, fonts, borders and table headers. apply() walks the widget tree from the root, parents
 * before children, and offers each property to a chain of handlers. A handler returns true when it
 * knows the attribute, which ends the chain; a name that all refuse is logged as an error. The
 * properties stay on the widgets, so apply each tree once: a second pass would look up "localized"
 * texts by their already translated wording.
 */
#include "uikit/UiAttributes.h"

#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "uikit/Theme.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/window/SheetSize.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeView>

namespace UiAttributes {
namespace {

// The "hx" prefix matters: applyAll() skips such properties, so this record is not taken for an
// attribute of the interface file.
const char* const kUnderlineState = "hxUnderline";

void logGui(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), level, text);
}

QString lookup(const QString& key)
{
    return LocalString::forKey(key);
}

// Records the state for underline() to read back, then underlines the font. An off value only
// records the state and leaves the font as it is.
void setUnderline(QWidget* widget, bool on)
{
    widget->setProperty(kUnderlineState, on);
    if (!on)
        return;
    QFont font = widget->font();
    font.setUnderline(true);
    widget->setFont(font);
}

// Without a colour the widget keeps its palette, so an unknown theme name changes nothing.
void setPaletteColor(QWidget* widget, QPalette::ColorRole role, const std::optional<QColor>& color)
{
    if (!color)
        return;
    QPalette palette = widget->palette();
    palette.setColor(role, *color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const std::optional<QColor>& color)
{
    // Qt paints the palette's background for a child widget only with this flag on. Without a
    // colour it is switched off and the parent shows through.
    widget->setAutoFillBackground(color.has_value());
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color.value_or(QColor(Qt::transparent)));
    // Without a colour this role keeps its present value; only the Window role turns transparent.
    palette.setColor(QPalette::Button, color.value_or(palette.color(QPalette::Button)));
    widget->setPalette(palette);
}

// The text of a control: labels and line edits have a text, buttons a title.
bool applyTextAttribute(QWidget* widget, const QString& name, const QVariant& value)
{
    // Attributes may arrive as strings: "", "0" and "false" count as off, other text as on. It has
    // a meaning only for the switch-like attributes below.
    const bool on = value.toBool();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Set before any text is, so markup in a translation is shown literally and not
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        if (name == u"textKey") {
            label->setText(lookup(value.toString()));
            label->setToolTip(UiHelpers::plainToolTip(label->text()));
        } else if (name == u"localized") {
            if (on)
                label->setText(lookup(label->text()));
        } else if (name == u"underline") {
            setUnderline(label, on);
        } else if (name == u"disableBorder") {
            if (on)
                label->setFrameShape(QFrame::NoFrame);
        } else if (name == u"textColor" || name == u"fontColor") {
            setPaletteColor(label, QPalette::WindowText, Theme::resolve(value));
        } else {
            return false;
        }
        return true;
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        if (name == u"textKey") {
            field->setText(lookup(value.toString()));
            field->setToolTip(UiHelpers::plainToolTip(field->text()));
        } else if (name == u"textKeyPH") {
            field->setPlaceholderText(lookup(value.toString()));
        } else if (name == u"localized") {
            if (on)
                field->setText(lookup(field->text()));
        } else if (name == u"underline") {
            setUnderline(field, on);
        } else if (name == u"disableBorder") {
            if (on)
                field->setFrame(false);
        } else {
            return false;
        }
        return true;
    }
    // Stands before the general button case because this widget's title goes through
    // setTitleString(). Its colour is handed over as the raw attribute value, without
    // Theme::resolve().
    if (auto* box = qobject_cast<BoxButton*>(widget)) {
        if (name == u"textKey") {
            box->setTitleString(lookup(value.toString()));
            box->setToolTip(UiHelpers::plainToolTip(box->titleString()));
        } else if (name == u"localized") {
            if (on)
                box->setTitleString(lookup(box->titleString()));
        } else if (name == u"textColor" || name == u"fontColor") {
            box->setDefaultTitleColor(value);
        } else {
            return false;
        }
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (name == u"textKey") {
            button->setText(lookup(value.toString()));
            button->setToolTip(UiHelpers::plainToolTip(button->text()));
        } else if (name == u"localized") {
            if (on)
                button->setText(lookup(button->text()));
        } else if (name == u"underline") {
            // For buttons the background is settled here, so "backgroundUIColor" on them does not
            // reach the fill colour code in applyWidgetAttribute().
            setUnderline(button, on);
        } else if (name == u"backgroundUIColor") {
            setPaletteColor(button, QPalette::Button, Theme::resolve(value));
            button->setAutoFillBackground(true);
        } else if (name == u"textColor" || name == u"fontColor") {
            setPaletteColor(button, QPalette::ButtonText, Theme::resolve(value));
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Header attributes of one column of a table or tree view ("column<N>_<attribute>").
bool applyColumnAttribute(QAbstractItemView* view, int column, const QString& name, const QVariant& value)
{
    // The titles live in the model, so the view needs its model, with its columns, before apply()
    // runs. Otherwise the attribute is refused and logged as unknown.
    QAbstractItemModel* model = view->model();
    if (!model || column < 0 || column >= model->columnCount())
        return false;
    const auto header = [&](int role) { return model->headerData(column, Qt::Horizontal, role); };
    const auto setHeader
        = [&](const QVariant& data, int role) { model->setHeaderData(column, Qt::Horizontal, data, role); };
    // Starts from the font the column already has, so font attributes add up: a size of 12
    // followed by bold gives bold at 12. The view's font is the base for the first one.
    const auto currentFont = [&]() {
        const QVariant font = header(Qt::FontRole);
        return font.isValid() ? font.value<QFont>() : view->font();
    };
    if (name == u"textKey") {
        const QString text = lookup(value.toString());
        setHeader(text, Qt::DisplayRole);
        setHeader(UiHelpers::plainToolTip(text), Qt::ToolTipRole);
    } else if (name == u"textColor") {
        if (const auto color = Theme::resolve(value))
            setHeader(*color, Qt::ForegroundRole);
    } else if (name == u"textFontName") {
        QFont font = currentFont();
        // A font sized in pixels reports a point size of -1 and gets 13 here. Fractions are cut,
        // so 12.5 becomes 12.
        const int size = font.pointSizeF() > 0 ? int(font.pointSizeF()) : 13;
        font.setFamily(value.toString());
        font.setPointSize(size);
        setHeader(font, Qt::FontRole);
    } else if (name == u"textSize") {
        QFont font = currentFont();
        // QFont accepts only sizes above zero; 0, negative values and text that is no number
        // become 1.
        font.setPointSize(qMax(1, value.toInt()));
        setHeader(font, Qt::FontRole);
    } else if (name == u"textBold") {
        if (value.toBool()) {
            QFont font = currentFont();
            font.setBold(true);
            setHeader(font, Qt::FontRole);
        }
    } else if (name == u"textCenter") {
        if (value.toBool())
            setHeader(int(Qt::AlignCenter), Qt::TextAlignmentRole);
    } else {
        return false;
    }
    return true;
}

bool applyViewAttribute(QWidget* widget, const QString& name, const QVariant& value)
{
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view)
        return false;
    // "column2_textBold" gives column 2 and the attribute "textBold". Columns count from 0, so
    // this is the third one.
    static const QRegularExpression columnAttribute(QStringLiteral("^column(\\d+)_(\\w+)$"));
    const QRegularExpressionMatch match = columnAttribute.match(name);
    if (match.hasMatch())
        return applyColumnAttribute(view, match.captured(1).toInt(), match.captured(2), value);
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(view))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<QTreeView*>(view))
        header = tree->header();
    // Views of other kinds, such as lists, have no header to style.
    if (!header)
        return false;
    if (name == u"headerHeight") {
        header->setFixedHeight(qRound(value.toDouble()));
        return true;
    }
    if (name == u"headerColor") {
        // A colour that cannot be resolved leaves the header unchanged, yet the attribute counts
        // as known and is not logged here.
        if (const auto color = Theme::resolve(value))
            header->setStyleSheet(
                QStringLiteral("QHeaderView::section { background-color: %1; }").arg(color->name(QColor::HexArgb)));
        return true;
    }
    return false;
}

bool applyWidgetAttribute(QWidget* widget, bool isRoot, const QString& name, const QVariant& value)
{
    // The order decides what a shared name means. "textKey" on a label sets its text and stops
    // here; a dialog is refused by both handlers and goes on to the window title below.
    if (applyTextAttribute(widget, name, value) || applyViewAttribute(widget, name, value))
        return true;
    // The root gets a title even when it is not a window itself, for instance a page to be
    // embedded in another widget.
    if ((isRoot || widget->isWindow()) && name == u"textKey") {
        widget->setWindowTitle(lookup(value.toString()));
        return true;
    }
    if ((isRoot || widget->isWindow()) && name == u"localized") {
        if (value.toBool())
            widget->setWindowTitle(lookup(widget->windowTitle()));
        return true;
    }
    if (name == u"backgroundUIColor") {
        // Kit widgets that draw their own shape (rounded boxes, bars) take it as their fill.
        if (widget->metaObject()->indexOfProperty("fillColor") >= 0)
            widget->setProperty("fillColor", value);
        else
            setBackground(widget, Theme::resolve(value));
        return true;
    }
    if (name == u"borderUIColor") {
        if (const auto color = Theme::resolve(value))
            widget->setStyleSheet(
                widget->styleSheet() + QStringLiteral("border: 1px solid %1;").arg(color->name(QColor::HexArgb)));
        return true;
    }
    if (name == u"shadowUIColor") {
        if (const auto color = Theme::resolve(value)) {
            // The widget takes ownership of the effect and deletes any earlier one, as it can hold
            // only one graphics effect at a time.
            auto* shadow = new QGraphicsDropShadowEffect(widget);
            shadow->setColor(*color);
            widget->setGraphicsEffect(shadow);
        }
        return true;
    }
    return false;
}

// Actions are not widgets, so they have their own short handler; other attributes on them are
// logged as unknown.
bool applyActionAttribute(QAction* action, const QString& name, const QVariant& value)
{
    if (name == u"textKey") {
        action->setText(lookup(value.toString()));
        action->setToolTip(UiHelpers::plainToolTip(action->text()));
        return true;
    }
    if (name == u"localized") {
        if (value.toBool()) {
            action->setText(lookup(action->text()));
            action->setToolTip(UiHelpers::plainToolTip(action->text()));
        }
        return true;
    }
    return false;
}

// Sees dynamic properties only: a value for a property the class itself declares goes straight to
// that property and is not listed. The list of names is a copy, so a handler may add properties,
// as setUnderline() does, while the loop runs.
template <typename Apply> void applyAll(QObject* object, Apply apply)
{
    for (const QByteArray& property : object->dynamicPropertyNames()) {
        if (property.startsWith("_q_") || property.startsWith("hx"))
            continue; // Qt's own and our bookkeeping
        const QString name = QString::fromLatin1(property);
        if (!apply(name, object->property(property.constData())))
            logGui(hx::LogLevel::Error,
                QStringLiteral("Unknown interface attribute '%1' on %2 '%3'")
                    .arg(name, QLatin1String(object->metaObject()->className()), object->objectName()));
    }
}

void applyTree(QWidget* widget, bool isRoot)
{
    applyAll(widget,
        [&](const QString& name, const QVariant& value) { return applyWidgetAttribute(widget, isRoot, name, value); });
    // Actions are reached through the widgets they were added to; an action that was added to none
    // is not visited.
    for (QAction* action : widget->actions())
        applyAll(action,
            [&](const QString& name, const QVariant& value) { return applyActionAttribute(action, name, value); });
    // Children also include layouts and other plain objects, which are passed over. Only the
    // starting widget counts as root, so a nested page gets no window title unless it is a window.
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child))
            applyTree(childWidget, false);
    }
}

} // namespace

void apply(QWidget* root)
{
    if (!root)
        return;
    applyTree(root, true);
    // A dialog built from an interface file is a sheet: one size, no resize handle on its window's frame.
    if (qobject_cast<QDialog*>(root))
        SheetSize::keepFixed(root);
}

// Kept by hand, so a name added to a handler above must be added here too. Column attributes are
// listed without their prefix: "textBold" stands for "column0_textBold" and its like.
QStringList knownAttributes()
{
    return { QStringLiteral("textKey"), QStringLiteral("textKeyPH"), QStringLiteral("localized"),
        QStringLiteral("underline"), QStringLiteral("disableBorder"), QStringLiteral("backgroundUIColor"),
        QStringLiteral("textColor"), QStringLiteral("fontColor"), QStringLiteral("textFontName"),
        QStringLiteral("textSize"), QStringLiteral("textBold"), QStringLiteral("textCenter"),
        QStringLiteral("headerHeight"), QStringLiteral("headerColor"), QStringLiteral("borderUIColor"),
        QStringLiteral("shadowUIColor") };
}

// False for a control that never had the attribute, since a missing property converts to false.
// The pointer must not be null.
bool underline(const QObject* control)
{
    return control->property(kUnderlineState).toBool();
}

} // namespace UiAttributes
