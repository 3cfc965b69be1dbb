/*
 * Gives the sheet a Keeper child that watches its events and pins its minimum and maximum to one
 * size. An event only queues fix(), and m_pending folds several requests into one run once control
 * is back in the event loop. fix() grows the size to what the contents need, within the sheet's
 * own maximum; release() puts the sheet's own limits back and queues the next fix.
 */
#include "uikit/window/SheetSize.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace SheetSize {
namespace {

// Keeper has no Q_OBJECT, so a search by type alone would match any QObject child; the name tells
// it apart.
const char* const kKeeperName = "hxSheetSizeKeeper";

class Keeper : public QObject
{
public:
    explicit Keeper(QWidget* sheet)
        : QObject(sheet)
        , m_sheet(sheet)
    {
        setObjectName(QLatin1String(kKeeperName));
        sheet->installEventFilter(this);
    }

    void release()
    {
        // Fixed again once the code that sized it has returned, whether or not the size changed.
        fixSoon();
        // When nothing is fixed, the sheet still has its own limits and the recorded ones may
        // never have been filled in.
        if (!std::exchange(m_fixed, false))
            return;
        m_sheet->setMinimumSize(m_designMinimum);
        m_sheet->setMaximumSize(m_designMaximum);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The layout answers its request after the filters: the size is fixed once it has.
        if (watched == m_sheet && (type == QEvent::Show || type == QEvent::Resize || type == QEvent::LayoutRequest))
            fixSoon();
        return QObject::eventFilter(watched, event);
    }

private:
    void fixSoon()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this, [this] { fix(); }, Qt::QueuedConnection);
    }

    void fix()
    {
        // Cleared before the checks, so that a sheet hidden now can queue a new fix when it shows.
        m_pending = false;
        if (!m_sheet || !m_sheet->isWindow() || !m_sheet->isVisible())
            return;
        // The limits the sheet's code set come back when the size is released.
        if (!m_fixed) {
            // Recorded only while unfixed; otherwise the pinned size would be taken for the
            // sheet's own limits.
            m_designMinimum = m_sheet->minimumSize();
            m_designMaximum = m_sheet->maximumSize();
        }
        QSize least = m_designMinimum;
        if (const QLayout* layout = m_sheet->layout())
            least = least.expandedTo(layout->totalMinimumSize());
        // The size grows but never shrinks here: a 400 x 300 sheet that needs at least 420 x 280
        // becomes 420 x 300. The height for width comes after, since it depends on the final
        // width.
        QSize size = m_sheet->size().expandedTo(least);
        if (m_sheet->hasHeightForWidth())
            size.setHeight(qMax(size.height(), m_sheet->heightForWidth(size.width())));
        size = size.boundedTo(m_designMaximum);
        m_fixed = true;
        // The Resize this causes queues another fix(), which finds the limits equal and stops
        // there.
        if (m_sheet->minimumSize() != size || m_sheet->maximumSize() != size)
            m_sheet->setFixedSize(size);
    }

    QPointer<QWidget> m_sheet;
    QSize m_designMinimum;
    QSize m_designMaximum;
    bool m_pending = false;
    bool m_fixed = false;
};

Keeper* keeperOf(QWidget* sheet)
{
    return sheet->findChild<Keeper*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly);
}

} // namespace

void keepFixed(QWidget* sheet)
{
    if (sheet && !keeperOf(sheet))
        new Keeper(sheet);
}

void release(QWidget* sheet)
{
    if (Keeper* keeper = sheet ? keeperOf(sheet) : nullptr)
        keeper->release();
}

} // namespace SheetSize
