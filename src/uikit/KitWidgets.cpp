/*
 * Turns a class name into a new widget through a fixed table of names and constructor functions.
 * Creation and the list of names both read that one table, so a name that is listed can also be
 * created. The table is built at its first use and does not change afterwards. A new kit widget
 * needs its header included above and a row in the table.
 */
#include "uikit/KitWidgets.h"

#include "uikit/buttons/BoxButton.h"
#include "uikit/buttons/CloseButton.h"
#include "uikit/buttons/HXButton.h"
#include "uikit/buttons/SomeButton.h"
#include "uikit/overlay/MouseEventsBlockingView.h"
#include "uikit/overlay/OverlayView.h"
#include "uikit/progress/CustomProgressBar.h"
#include "uikit/tables/CustomScrollView.h"
#include "uikit/tables/EditCellView.h"
#include "uikit/tables/ImageCellView.h"
#include "uikit/tables/PaginationView.h"
#include "uikit/tables/TableCellSwitchGeneric.h"
#include "uikit/text/AutosizeFontTextFieldCell.h"
#include "uikit/text/CopyrightLabel.h"
#include "uikit/text/ElidedLabel.h"
#include "uikit/text/ExpandableTextField.h"
#include "uikit/text/NameAndVersionLabel.h"
#include "uikit/text/TextFieldBorder.h"
#include "uikit/text/TextFieldCell.h"
#include "uikit/text/TextFieldColorAppName.h"
#include "uikit/window/LoadingFingerprintImage.h"
#include "uikit/window/MovableBox.h"
#include "uikit/window/MovableImage.h"
#include "uikit/window/MovableWindowView.h"
#include "uikit/window/Separator.h"
#include "uikit/window/SplashView.h"
#include "uikit/window/TopBar.h"

#include <QHash>

#include <functional>

namespace KitWidgets {
namespace {

using Maker = std::function<QWidget*(QWidget*)>;

// Wraps the constructor of one widget class in a function of the common Maker type, so that
// classes with different types fit into one table. A class listed here must be constructible from
// a single QWidget pointer; otherwise the row does not compile.
template <typename Widget> Maker maker()
{
    return [](QWidget* parent) { return new Widget(parent); };
}

const QHash<QString, Maker>& makers()
{
    // The key is a plain string that nothing checks against the template argument beside it, so
    // both have to be changed together. Keys are matched exactly, including case. Rows may stand
    // in any order because lookup goes by hash.
    static const QHash<QString, Maker> table {
        { QStringLiteral("AutosizeFontTextFieldCell"), maker<AutosizeFontTextFieldCell>() },
        { QStringLiteral("AutosizeFontTextFieldCell2"), maker<AutosizeFontTextFieldCell2>() },
        { QStringLiteral("AutosizeFontTextFieldCellBig"), maker<AutosizeFontTextFieldCellBig>() },
        { QStringLiteral("BoxButton"), maker<BoxButton>() },
        { QStringLiteral("CloseButton"), maker<CloseButton>() },
        { QStringLiteral("CopyrightLabel"), maker<CopyrightLabel>() },
        { QStringLiteral("CustomProgressBar"), maker<CustomProgressBar>() },
        { QStringLiteral("CustomScrollView"), maker<CustomScrollView>() },
        { QStringLiteral("EditCellView"), maker<EditCellView>() },
        { QStringLiteral("ElidedLabel"), maker<ElidedLabel>() },
        { QStringLiteral("ExpandableTextField"), maker<ExpandableTextField>() },
        { QStringLiteral("HXButton"), maker<HXButton>() },
        { QStringLiteral("ImageCellView"), maker<ImageCellView>() },
        { QStringLiteral("LoadingFingerprintImage"), maker<LoadingFingerprintImage>() },
        { QStringLiteral("MouseEventsBlockingView"), maker<MouseEventsBlockingView>() },
        { QStringLiteral("MovableBox"), maker<MovableBox>() },
        { QStringLiteral("MovableImage"), maker<MovableImage>() },
        { QStringLiteral("MovableWindowView"), maker<MovableWindowView>() },
        { QStringLiteral("NameAndVersionLabel"), maker<NameAndVersionLabel>() },
        { QStringLiteral("OverlayView"), maker<OverlayView>() },
        { QStringLiteral("PaginationView"), maker<PaginationView>() },
        { QStringLiteral("PopupOverlay"), maker<PopupOverlay>() },
        { QStringLiteral("SomeButton"), maker<SomeButton>() },
        { QStringLiteral("Separator"), maker<Separator>() },
        { QStringLiteral("SplashImage"), maker<SplashImage>() },
        { QStringLiteral("SplashView"), maker<SplashView>() },
        { QStringLiteral("TableCellSwitchGeneric"), maker<TableCellSwitchGeneric>() },
        { QStringLiteral("TextFieldBorder"), maker<TextFieldBorder>() },
        { QStringLiteral("TextFieldCell"), maker<TextFieldCell>() },
        { QStringLiteral("TextFieldColorAppName"), maker<TextFieldColorAppName>() },
        { QStringLiteral("TopBar"), maker<TopBar>() },
    };
    return table;
}

} // namespace

QWidget* create(const QString& className, QWidget* parent)
{
    // Both calls return the same static table, so the iterator can be compared with its end.
    // constFind() adds no row for an unknown name.
    const auto it = makers().constFind(className);
    // The parent goes to the widget's constructor. With a null parent the new widget has no owner
    // and the caller must delete it.
    return it == makers().cend() ? nullptr : it.value()(parent);
}

QStringList classNames()
{
    // The names come in hash order, which is not the order of the rows; sort them where the output
    // has to be stable.
    return makers().keys();
}

} // namespace KitWidgets
