// The help overlay's dimmed background and step logic, and the About panel.
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/SecretStore.h"
#include "screens/ScreenTestHelpers.h"
#include "shell/home/AboutView.h"
#include "shell/home/HelpStep.h"
#include "shell/home/HelpVC.h"
#include "shell/home/HelpView.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Checks what the help overlay paints, which step its tour shows, and how the About panel fetches
// its identifier. The painting tests draw a HelpView into a transparent image and read single
// pixels: some alpha means dimmed or border, none means cut out. The tour tests build a HelpVC
// from a list of step numbers, show it, then walk it with Next and Back until it posts its close
// notification. The About test swaps the secret store under one panel and shows the panel again,
// because the identifier is read on showing.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so without this fill the alpha of an unpainted
    // pixel would mean nothing.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags()); // no window background
    return image;
}

bool dimmed(const QImage& image, QPoint point)
{
    return qAlpha(image.pixel(point)) > 0;
}

TEST(HelpOverlayTest, CutOutsFollowTheViewsOwnSizeOnALargeWindow)
{
    HelpView view;
    view.resize(2400, 1600);
    view.maskBox = QRect(1800, 1300, 200, 100);
    const QImage image = render(view);
    // Every side of the box is dimmed up to the view's edges, far past 1000 points.
    for (const QPoint point : { QPoint(2390, 1590), QPoint(2390, 10), QPoint(1900, 1590), QPoint(1900, 1200),
             QPoint(10, 1590), QPoint(2100, 1350) }) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()).toStdString());
        EXPECT_TRUE(dimmed(image, point));
    }
    EXPECT_FALSE(dimmed(image, QPoint(1900, 1350))) << "inside the cut-out";
    int border = 0;
    for (int y = 1300; y < 1400; ++y)
        border += dimmed(image, QPoint(1801, y));
    EXPECT_GT(border, 30) << "the dashed border frames the first box";
    EXPECT_LT(border, 100) << "dashed, not solid";

    // A flat box (2 points or less) gets no border but stays clear; without boxes everything is dimmed.
    view.maskBox = QRect(100, 100, 300, 2);
    const QImage flat = render(view);
    // The box covers rows 100 and 101 only. Its top left corner is where a border would show, so a
    // clear pixel there proves that none was drawn.
    EXPECT_FALSE(dimmed(flat, QPoint(100, 100)));
    EXPECT_FALSE(dimmed(flat, QPoint(250, 101)));
    view.maskBox = QRect();
    const QImage full = render(view);
    EXPECT_TRUE(dimmed(full, QPoint(250, 101)));
    EXPECT_TRUE(dimmed(full, QPoint(2399, 1599)));
}

TEST(HelpOverlayTest, TwoCutOutsAndTheirMerge)
{
    HelpView view;
    view.resize(1200, 800);
    view.maskBox = QRect(100, 100, 200, 50);
    view.maskBox2 = QRect(150, 400, 100, 50);
    EXPECT_TRUE(dimmed(render(view), QPoint(200, 300))) << "between separate cut-outs";
    view.mergeBottom = true;
    const QImage merged = render(view);
    // The first box spans x 100 to 299 and the second x 150 to 249, so they share 150 to 249.
    // Between them, from y 150 to 399, x 200 is inside that shared width and becomes clear, while
    // x 120 lies under the first box alone and stays dimmed.
    EXPECT_FALSE(dimmed(merged, QPoint(200, 300))) << "merged cut-outs leave the corridor between them clear";
    EXPECT_TRUE(dimmed(merged, QPoint(120, 300))) << "only over the width they share";
}

class HelpTourTest : public ::testing::Test
{
protected:
    // The numbers are the steps' positions and may have gaps, which is how a missing step is set
    // up. The caller owns the returned tour and shows it after setting its options.
    static HelpVC* tour(std::initializer_list<int> steps)
    {
        auto* help = new HelpVC;
        for (int n : steps)
            help->setStep(n, new HelpStep(QStringLiteral("Help_Next"), QStringLiteral("Help_Next")));
        help->resize(960, 640);
        return help;
    }
};

TEST_F(HelpTourTest, OneStepTourOffersNextAndFinishAndNextCloses)
{
    std::unique_ptr<HelpVC> help(tour({ 1 }));
    help->show();
    EXPECT_EQ(help->visibleStep(), 1);
    EXPECT_TRUE(help->btnNext()->isVisible());
    EXPECT_TRUE(help->btnFinish()->isVisible());
    // isVisible() is also false for a child of a hidden window, so this says something about the
    // button only because the tour has been shown.
    EXPECT_FALSE(help->btnBack()->isVisible());
    NotificationSpy close(NotificationNames::NT_CLOSE_HELP);
    QTest::mouseClick(help->btnNext(), Qt::LeftButton);
    EXPECT_EQ(close.count(), 1u);
}

TEST_F(HelpTourTest, MissingStepTwoIsSkippedBothWays)
{
    std::unique_ptr<HelpVC> help(tour({ 1, 3, 4 }));
    help->show();
    help->clickBtnNext();
    EXPECT_EQ(help->visibleStep(), 3);
    help->clickBtnBack();
    EXPECT_EQ(help->visibleStep(), 1);
    help->clickBtnNext();
    help->clickBtnNext();
    EXPECT_EQ(help->visibleStep(), 4);
    EXPECT_TRUE(help->btnFinish()->isVisible());
    EXPECT_FALSE(help->btnNext()->isVisible());
    // Back does not retrace Next here: Next went 1, 3, 4, but Back from 4 is expected to land on
    // 1.
    help->clickBtnBack();
    EXPECT_EQ(help->visibleStep(), 1);
    NotificationSpy close(NotificationNames::NT_CLOSE_HELP);
    // From step 1 the three calls go to 3, to 4, and past the end, which closes the tour. The last
    // one calls the handler directly, as the Next button is hidden on step 4.
    help->clickBtnNext();
    help->clickBtnNext();
    help->clickBtnNext();
    EXPECT_EQ(close.count(), 1u);
}

TEST_F(HelpTourTest, FirstSlideOnlyOnTheFirstOpeningAfterInstall)
{
    auto& store = AppStorageManager::sharedManager();
    store.storeNotFirstRun(false);
    std::unique_ptr<HelpVC> first(tour({ 1, 2, 3 }));
    first->firstSlideOnlyAfterInstall = true;
    first->show();
    EXPECT_EQ(first->visibleStep(), 1);

    std::unique_ptr<HelpVC> second(tour({ 1, 2, 3 }));
    second->firstSlideOnlyAfterInstall = true;
    second->show();
    // Nothing in the test changes the stored flag between the two tours, so showing the first one
    // must have recorded that the first opening is over.
    EXPECT_EQ(second->visibleStep(), 2);
    EXPECT_FALSE(second->btnBack()->isVisible());
    EXPECT_FALSE(second->paginationButton(1)->isVisible());
    EXPECT_TRUE(second->paginationButton(2)->isVisible());
}

// A store that notes the threads it is asked on.
class ThreadNotingSecretStore : public MemorySecretStore
{
public:
    SecretLookup lookup(const QString& service, const QString& account) override
    {
        // Noted before the lookup itself, so a read that fails is counted too.
        askedOn.append(QThread::currentThread());
        return MemorySecretStore::lookup(service, account);
    }
    QList<QThread*> askedOn;
};

// The panel shows the identifier the keyring keeps, read off the GUI thread once each time it is shown; an identifier
// that serves only this run (the keyring could not be read) is none to show.
TEST(AboutViewTest, ShowsTheKeptIdentifierOrUnavailableAndCloses)
{
    auto made = std::make_unique<ThreadNotingSecretStore>();
    // Ownership moves to SecretStore on the next line, so this plain pointer is the way left to
    // reach the notes.
    ThreadNotingSecretStore* store = made.get();
    SecretStore::setInstance(std::move(made));
    AppStorageManager::sharedManager().storeDeviceUUID(QStringLiteral("2F6C0D8EDEVICE"));
    AboutView about;
    about.show();
    QLabel* identifier = about.labelComputerID();
    EXPECT_TRUE(TestEnvironment::waitFor([identifier]() { return identifier->text() == u"2F6C0D8EDEVICE"; }))
        << identifier->text().toStdString();
    ASSERT_EQ(store->askedOn.size(), 1);
    EXPECT_NE(store->askedOn.first(), QCoreApplication::instance()->thread()) << "asked on the GUI thread";

    auto locked = std::make_unique<MemorySecretStore>();
    locked->failReads = true;
    SecretStore::setInstance(std::move(locked));
    for (const auto& [language, shown] : { std::pair { "en", "Unavailable" }, std::pair { "de", "Nicht verfügbar" } }) {
        SCOPED_TRACE(language);
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        // The panel reads the identifier when it is shown, so it has to be hidden first for the
        // new store and language to take effect.
        about.hide();
        about.show();
        EXPECT_TRUE(TestEnvironment::waitFor([identifier, shown = QString::fromUtf8(shown)]() {
            return identifier->text() == shown;
        })) << identifier->text().toStdString();
    }

    NotificationSpy hide(NotificationNames::NT_HIDE_ABOUT);
    hx::test::click(hx::test::child<BoxButton>(&about, "btnClose"));
    EXPECT_EQ(hide.count(), 1u);
}

} // namespace
