#include "uikit/KitWidgets.h"

#include "uikit/buttons/BoxButton.h"
#include "uikit/buttons/CloseButton.h"
#include "uikit/progress/CustomProgressBar.h"
#include "uikit/tables/TableCellSwitchGeneric.h"

#include <QHash>

#include <functional>

namespace KitWidgets {
namespace {

using Maker = std::function<QWidget*(QWidget*)>;

template <typename Widget> Maker maker()
{
    return [](QWidget* parent) { return new Widget(parent); };
}

const QHash<QString, Maker>& makers()
{
    static const QHash<QString, Maker> table {
        { QStringLiteral("BoxButton"), maker<BoxButton>() },
        { QStringLiteral("CloseButton"), maker<CloseButton>() },
        { QStringLiteral("CustomProgressBar"), maker<CustomProgressBar>() },
        { QStringLiteral("TableCellSwitchGeneric"), maker<TableCellSwitchGeneric>() },
    };
    return table;
}

} // namespace

QWidget* create(const QString& className, QWidget* parent)
{
    const auto it = makers().constFind(className);
    return it == makers().cend() ? nullptr : it.value()(parent);
}

QStringList classNames()
{
    return makers().keys();
}

} // namespace KitWidgets
