/*
 * Connects the controls of the settings screen to the working copy in SettingsModel and to
 * AppStorageManager. On the general tab an edit changes the model, and refreshApply() then decides
 * whether Apply is enabled; clickApply() stores the copy and shows the reloaded values again. The
 * scan options bypass the model and are stored as soon as they change. The two drop-down menus
 * share the toggle, open and place helpers, and refreshApply() closes both. The log export runs in
 * the background and comes back to the main queue to report its result.
 */
#include "shell/settings/SettingsVC.h"

#include "ui_SettingsVC.h"

#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LanguagesTableSource.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "shell/settings/LogsTableDataSource.h"
#include "shell/settings/PeriodButton.h"
#include "uikit/AlertPresenter.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/overlay/FocusTrap.h"
#include "uikit/tables/TableKeyboard.h"
#include "uikit/window/ScreenFocus.h"

#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One menu entry is made for each value. The list has to match SettingsModel::chosenPeriod(): a 48
// added only here would get an entry, but choosing it would set 12.
constexpr int kPeriods[] = { 6, 12, 24 };

QString periodTitle(int hours)
{
    // The hours are part of the key, so 6 looks up
    // "popSettings_InitializeComponent_Every_6_hours"; each value in kPeriods needs its own
    // string.
    return LocalString::forKey(QStringLiteral("popSettings_InitializeComponent_Every_%1_hours").arg(hours));
}

QString color(const char* name)
{
    // Gives the colour as "#rrggbb" text, which fits both a style sheet and the QColor
    // constructor. A name the theme does not have becomes black, "#000000".
    return Theme::color(QString::fromLatin1(name)).value_or(QColor(Qt::black)).name();
}

void post(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

} // namespace

SettingsVC::SettingsVC(QWidget* parent)
    : SettingsVC(SettingsServices::current(), parent)
{
}

// The order matters: setupUi() creates the controls that everything after it uses, buildMenus()
// creates the panels that the close methods hide, and the values are loaded last, when all of it
// exists.
SettingsVC::SettingsVC(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SettingsVC>())
    , m_model(std::move(services))
    , m_exportEnvironment(&LogExport::defaultEnvironment)
    , m_reveal(&LogExport::reveal)
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_logsTableDataSource = new LogsTableDataSource(this);
    m_ui->logsTableView->setModel(m_logsTableDataSource);
    TableKeyboard::install(m_ui->logsTableView);
    m_ui->logsTableView->horizontalHeader()->hide();
    // The single column takes the full width of the table.
    m_ui->logsTableView->horizontalHeader()->setStretchLastSection(true);
    // With no stored log lines the table is hidden rather than shown empty. The lines are read
    // only at construction, so this is decided once.
    m_ui->logsTableView->setVisible(m_logsTableDataSource->rowCount() > 0);
    buildMenus();
    applyStyle();

    connect(m_ui->btnTabGeneral, &QPushButton::clicked, this, &SettingsVC::clickTabGeneral);
    connect(m_ui->btnTabScanOptions, &QPushButton::clicked, this, &SettingsVC::clickTabScanOptions);
    connect(
        m_ui->checkDefinitionsDropdownButton, &QPushButton::clicked, this, &SettingsVC::clickBtnMenuCheckDefinitions);
    connect(m_ui->languageDropdownButton, &QPushButton::clicked, this, &SettingsVC::clickBtnMenuLanguages);
    // Any of the three switches copies all three into the model. Code that sets them must
    // therefore block their signals, as showValues() and clickRestoreDefault() do.
    for (QCheckBox* toggle : { m_ui->switchExitOnClose, m_ui->switchStartup, m_ui->switchAvDefinitionsAutoupdate })
        connect(toggle, &QCheckBox::toggled, this, [this]() {
            readSwitches();
            refreshApply();
        });
    connect(m_ui->btnApply, &BoxButton::clicked, this, &SettingsVC::clickApply);
    connect(m_ui->btnRestoreDefault, &BoxButton::clicked, this, &SettingsVC::clickRestoreDefault);
    connect(m_ui->btnExportLogs, &BoxButton::clicked, this, &SettingsVC::clickExportLogs);
    connect(m_ui->btnBlockingExclusionsList, &BoxButton::clicked, this, &SettingsVC::clickBlockingExclusionsList);
    // Connected to clicked, not toggled: only the user's action stores the option, while
    // setChecked() from showValues() does not write it back.
    connect(m_ui->switchAutoscan, &QCheckBox::clicked, this, &SettingsVC::changeSwitchAutoscan);
    connect(m_ui->scanAreaDocumentsRadio, &QRadioButton::clicked, this, &SettingsVC::clickScanAreaDocuments);
    connect(m_ui->scanAreaSystemRadio, &QRadioButton::clicked, this, &SettingsVC::clickScanAreaSystem);
    m_ui->datePicker->setDisplayFormat(AppLocale::timeFormat());
    connect(m_ui->datePicker, &QTimeEdit::timeChanged, this, &SettingsVC::changeDatepicker);

    // Lets a click elsewhere, or another menu about to open, close the menus of this screen
    // without knowing about them. The handler captures this, so the destructor has to remove it.
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::NT_HIDE_CONTEXT, [this](const Notification&) {
            closeMenuCheckDefinitions();
            closeMenuLanguages();
        });
    clickTabGeneral();
    // Fills the controls now, so that they hold the stored values even before the first
    // showEvent(), which loads them again.
    viewWillAppear();
}

SettingsVC::~SettingsVC()
{
    // Without this the notification centre would keep a handler that points to a destroyed screen.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SettingsVC::buildMenus()
{
    // The menus are children of the screen itself, not of the tab page, so they can float over the
    // page and are not part of its layout.
    m_menuCheckDefinitions = new QFrame(this);
    m_menuCheckDefinitions->setObjectName(QStringLiteral("menuCheckDefinitions"));
    auto* periods = new QVBoxLayout(m_menuCheckDefinitions);
    periods->setContentsMargins(4, 4, 4, 4);
    periods->setSpacing(0);
    for (int hours : kPeriods) {
        auto* entry = new PeriodButton(m_menuCheckDefinitions);
        entry->setObjectName(QStringLiteral("period%1Button").arg(hours));
        entry->setPeriod(hours);
        entry->setText(periodTitle(hours));
        // Enter and Return choose the entry, as Space and a click do.
        entry->setAutoDefault(true);
        periods->addWidget(entry);
        // The entry passes itself along, so one handler serves all periods and reads the hours
        // from the button.
        connect(entry, &PeriodButton::clicked, this, [this, entry]() { selectCheckDefinitions(entry); });
    }

    m_menuLanguages = new QFrame(this);
    m_menuLanguages->setObjectName(QStringLiteral("menuLanguages"));
    auto* languages = new QVBoxLayout(m_menuLanguages);
    languages->setContentsMargins(4, 4, 4, 4);
    m_languagesTableSource = new LanguagesTableSource(this);
    m_languagesListView = new QListView(m_menuLanguages);
    m_languagesListView->setObjectName(QStringLiteral("languagesListView"));
    m_languagesListView->setModel(m_languagesTableSource);
    m_languagesListView->setFrameShape(QFrame::NoFrame);
    m_languagesListView->setSpacing(3);
    languages->addWidget(m_languagesListView);
    // Choosing a row goes through the table source: selectRow() is called here, and its
    // languageSelected signal brings the row's data to languagesTableSourceDidSelect().
    connect(m_languagesListView, &QListView::clicked, this,
        [this](const QModelIndex& index) { m_languagesTableSource->selectRow(index.row()); });
    // Enter and Return on the current language choose it, as a click does.
    connect(m_languagesListView, &QListView::activated, this,
        [this](const QModelIndex& index) { m_languagesTableSource->selectRow(index.row()); });
    connect(m_languagesTableSource, &LanguagesTableSource::languageSelected, this,
        &SettingsVC::languagesTableSourceDidSelect);

    // Both start hidden; placeMenu() gives them their position and size each time they open.
    for (QFrame* menu : { m_menuCheckDefinitions, m_menuLanguages }) {
        menu->setAutoFillBackground(true);
        menu->hide();
    }
    // An open menu has the keyboard until a choice or Escape closes it; the focus then goes back to its button. The
    // period menu opens on the period chosen now.
    new FocusTrap(
        m_menuCheckDefinitions, [this]() { return currentPeriodButton(); }, [this]() { closeMenuCheckDefinitions(); });
    // No starting entry is given here, unlike for the period menu.
    new FocusTrap(m_menuLanguages, {}, [this]() { closeMenuLanguages(); });
}

void SettingsVC::applyStyle()
{
    // The colours are read from the theme at this moment and written into the sheet as text. All
    // seven go into one arg() call, so %1 to %7 follow the order of the arguments, and a colour
    // used twice, such as %2, is passed once. A focused tab swaps 2px of padding for its 2px
    // border, 12 + 2 = 14 at the side, so its title does not move sideways.
    setStyleSheet(
        QStringLiteral("#menuCheckDefinitions, #menuLanguages { background: %1; border: 1px solid %2;"
                       " border-radius: 6px; }"
                       "#menuCheckDefinitions QPushButton { text-align: left; padding: 7px 12px; color: %3; }"
                       "#menuCheckDefinitions QPushButton:hover { background: %4; }"
                       "#checkDefinitionsDropdownButton, #languageDropdownButton { text-align: left;"
                       " padding: 5px 28px 5px 12px; border: 1px solid %2; border-radius: 6px; background: %5;"
                       " color: %3; }"
                       "#checkDefinitionsDropdownButton:focus, #languageDropdownButton:focus { border: 2px solid %7; }"
                       "#btnTabGeneral, #btnTabScanOptions { padding: 6px 14px; border: none;"
                       " border-bottom: 2px solid transparent; }"
                       "#btnTabGeneral:checked, #btnTabScanOptions:checked { border-bottom-color: %6; }"
                       "#btnTabGeneral:focus, #btnTabScanOptions:focus { border: 2px solid %7; border-radius: 4px;"
                       " padding: 4px 12px; }"
                       "QLabel, QCheckBox, QRadioButton { color: %3; }"
                       "#titleLabel { font-size: 18pt; font-weight: bold; }")
            .arg(color("ContextMenuBackground"), color("Border2"), color("Text1"), color("TableRowSelectionBackground"),
                color("FieldBackground1"), color("BtnBackground1"), color("FocusRing")));
    UiHelpers::addDropDownArrow(m_ui->checkDefinitionsDropdownButton);
    UiHelpers::addDropDownArrow(m_ui->languageDropdownButton);
}

// Tabs

void SettingsVC::clickTabGeneral()
{
    // Both states are set explicitly, because clicking a checkable button flips it: a second click
    // on the open tab would otherwise leave it unchecked.
    m_ui->btnTabGeneral->setChecked(true);
    m_ui->btnTabScanOptions->setChecked(false);
    UiHelpers::setFontColor(m_ui->btnTabGeneral, QColor(color("Text1")));
    UiHelpers::setFontColor(m_ui->btnTabScanOptions, QColor(color("Text3")));
    // The number kept here is also the page index in tabView, 0 for general and 1 for scan
    // options; the two have to change together.
    m_selectedTab = 0;
    m_ui->tabView->setCurrentIndex(0);
}

void SettingsVC::clickTabScanOptions()
{
    m_ui->btnTabGeneral->setChecked(false);
    m_ui->btnTabScanOptions->setChecked(true);
    UiHelpers::setFontColor(m_ui->btnTabGeneral, QColor(color("Text3")));
    UiHelpers::setFontColor(m_ui->btnTabScanOptions, QColor(color("Text1")));
    m_selectedTab = 1;
    m_ui->tabView->setCurrentIndex(1);
}

// Menus

void SettingsVC::clickBtnMenuCheckDefinitions()
{
    toggleMenu(m_menuCheckDefinitions, m_ui->checkDefinitionsDropdownButton);
}

void SettingsVC::clickBtnMenuLanguages()
{
    toggleMenu(m_menuLanguages, m_ui->languageDropdownButton);
}

void SettingsVC::openMenuCheckDefinitions()
{
    openMenu(m_menuCheckDefinitions, m_ui->checkDefinitionsDropdownButton);
}

void SettingsVC::openMenuLanguages()
{
    openMenu(m_menuLanguages, m_ui->languageDropdownButton);
}

// An open menu closes; a closed one opens and the other closes.
void SettingsVC::toggleMenu(QFrame* menu, QWidget* under)
{
    // Read before posting: "NT_HIDE_CONTEXT" also closes this screen's own menus.
    const bool open = !menu->isHidden();
    post(NotificationNames::NT_HIDE_CONTEXT);
    // Closes both directly as well, so the result does not depend on the notification; the state
    // read above then decides whether this was a click to open or to close.
    closeMenuCheckDefinitions();
    closeMenuLanguages();
    if (!open)
        placeMenu(menu, under);
}

// The other menus close first: "NT_HIDE_CONTEXT" closes this screen's menus too, so it goes out before this one opens.
void SettingsVC::openMenu(QFrame* menu, QWidget* under)
{
    // Unlike toggleMenu(), this ends with the menu open even if it was open before.
    post(NotificationNames::NT_HIDE_CONTEXT);
    placeMenu(menu, under);
}

void SettingsVC::closeMenuCheckDefinitions()
{
    m_menuCheckDefinitions->hide();
}

void SettingsVC::closeMenuLanguages()
{
    m_menuLanguages->hide();
}

bool SettingsVC::isMenuCheckDefinitionsOpen() const
{
    // isHidden() tells whether the menu itself was hidden, whereas isVisible() would also be false
    // while the whole screen is not on display.
    return !m_menuCheckDefinitions->isHidden();
}

bool SettingsVC::isMenuLanguagesOpen() const
{
    return !m_menuLanguages->isHidden();
}

// The menu floats over the screen right under its button, as wide as the button.
void SettingsVC::placeMenu(QFrame* menu, QWidget* under)
{
    // The button may sit deep inside a tab page, so its lower left corner, plus a 2 pixel gap, is
    // converted to the coordinates of the screen, the menu's parent.
    const QPoint origin = under->mapTo(this, QPoint(0, under->height() + 2));
    int height = menu->sizeHint().height();
    if (menu == m_menuLanguages)
        height = std::min(240, m_languagesTableSource->rowCount() * 30 + 14);
    // The width is the button's but at least 220. The language menu counts 30 a row plus 14, up to
    // 240: 5 rows give 164, while 8 rows would need 254 and get 240, leaving the list to scroll.
    menu->setGeometry(origin.x(), origin.y(), std::max(under->width(), 220), height);
    menu->show();
    // Puts the menu above its sibling widgets, which could otherwise cover it.
    menu->raise();
}

QList<PeriodButton*> SettingsVC::periodButtons() const
{
    // Looked up among the menu's children, so there is no second list to keep in step with
    // buildMenus().
    return m_menuCheckDefinitions->findChildren<PeriodButton*>();
}

PeriodButton* SettingsVC::currentPeriodButton() const
{
    // Normalised first, so a stored value outside the menu still finds an entry: 8 becomes 12 and
    // gives the 12-hour one.
    const int chosen = SettingsModel::chosenPeriod(m_model.definitionsUpdatePeriod);
    for (PeriodButton* entry : periodButtons()) {
        if (entry->period() == chosen)
            return entry;
    }
    // Reached only if kPeriods lacks a value that chosenPeriod() can return.
    return nullptr;
}

void SettingsVC::selectCheckDefinitions(PeriodButton* entry)
{
    // The entry's value decides the period; its title only shows it.
    m_model.definitionsUpdatePeriod = SettingsModel::chosenPeriod(entry->period());
    // Changes the working copy and the button only; the period is stored by Apply, which
    // refreshApply() enables if the value differs from the loaded one.
    setCheckDefinitionsTitle(entry->text());
    closeMenuCheckDefinitions();
    refreshApply();
}

void SettingsVC::setCheckDefinitionsTitle(const QString& title)
{
    m_ui->checkDefinitionsDropdownButton->setText(title);
}

QString SettingsVC::getCheckDefinitionsTitle() const
{
    return m_ui->checkDefinitionsDropdownButton->text();
}

void SettingsVC::languagesTableSourceDidSelect(const QVariantMap& row)
{
    // The row carries the language code under "key" and the shown name under "value". The
    // interface keeps its language until Apply stores the code and restarts it.
    m_model.selectedLanguageCode = row.value(QStringLiteral("key")).toString();
    m_ui->languageDropdownButton->setText(row.value(QStringLiteral("value")).toString());
    closeMenuLanguages();
    refreshApply();
}

void SettingsVC::setLanguageSelected(const QString& code)
{
    // Turns a code into its shown name by searching the same rows the menu lists. If no row has
    // the code, the button keeps its present title.
    for (const QVariant& value : m_languagesTableSource->tableData()) {
        const QVariantMap row = value.toMap();
        if (row.value(QStringLiteral("key")).toString() == code) {
            m_ui->languageDropdownButton->setText(row.value(QStringLiteral("value")).toString());
            return;
        }
    }
}

// Settings

void SettingsVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar is not an appearance of the screen.
    if (!event->spontaneous())
        viewWillAppear();
}

void SettingsVC::viewWillAppear()
{
    // Loading replaces the working copy, so edits that were not applied are gone when the screen
    // appears again. The controls and the Apply button are updated from the copy afterwards, in
    // that order.
    m_model.loadFromUserDefaults();
    showValues();
    refreshApply();
    closeMenuCheckDefinitions();
    closeMenuLanguages();
}

// Puts the working copy into the controls without their handlers running.
void SettingsVC::showValues()
{
    // Without the blockers the first setChecked() that changes a switch would run readSwitches(),
    // which would overwrite the model's other two values with what their switches still showed
    // before.
    const QSignalBlocker blockExit(m_ui->switchExitOnClose);
    const QSignalBlocker blockStartup(m_ui->switchStartup);
    const QSignalBlocker blockUpdate(m_ui->switchAvDefinitionsAutoupdate);
    m_ui->switchExitOnClose->setChecked(m_model.exitOnClose);
    m_ui->switchStartup->setChecked(m_model.startup);
    m_ui->switchAvDefinitionsAutoupdate->setChecked(m_model.avDefinitionsAutoupdate);
    setCheckDefinitionsTitle(periodTitle(SettingsModel::chosenPeriod(m_model.definitionsUpdatePeriod)));
    setLanguageSelected(m_model.selectedLanguageCode);

    // The scan options are not in the model, so they come straight from the store.
    const AppStorageManager& store = AppStorageManager::sharedManager();
    const QSignalBlocker blockAutoscan(m_ui->switchAutoscan);
    // Setting the time emits timeChanged, which would store the value that has just been read.
    const QSignalBlocker blockTime(m_ui->datePicker);
    m_ui->switchAutoscan->setChecked(store.getAutoscan());
    (store.getScanType() == 1 ? m_ui->scanAreaSystemRadio : m_ui->scanAreaDocumentsRadio)->setChecked(true);
    // The stored seconds after midnight become a time of day: 34200 gives 09:30. The remainder
    // keeps the value within one day, so 90000 becomes 3600, shown as 01:00.
    m_ui->datePicker->setTime(QTime(0, 0).addSecs(int(store.getAutoscanPeriodTime()) % (24 * 3600)));
}

void SettingsVC::readSwitches()
{
    m_model.exitOnClose = m_ui->switchExitOnClose->isChecked();
    m_model.startup = m_ui->switchStartup->isChecked();
    m_model.avDefinitionsAutoupdate = m_ui->switchAvDefinitionsAutoupdate->isChecked();
}

void SettingsVC::refreshApply()
{
    // refresh() compares the working copy with the loaded values, so undoing an edit by hand
    // disables Apply again. It also stays disabled while a restart is pending.
    m_ui->btnApply->setEnabled(m_model.refresh());
    closeMenuCheckDefinitions();
    closeMenuLanguages();
}

void SettingsVC::clickApply()
{
    // Must be read before the changes are applied: disabling the button takes the focus away from
    // it, and the answer would be lost.
    const bool fromKeyboard = m_ui->btnApply->isAncestorOf(window()->focusWidget());
    readSwitches();
    m_model.applyChanges();
    // Saving reloads the model, and start at login is read back from the autostart entry, so a
    // switch may end up different from what the user set.
    showValues();
    // applyChanges() has already refreshed this state, so it is only read here.
    m_ui->btnApply->setEnabled(m_model.isApplyEnabled());
    // Apply is disabled once nothing is left to apply: the keyboard goes back to the top of the page it was on.
    if (fromKeyboard && !m_ui->btnApply->isEnabled())
        ScreenFocus::enter(
            m_ui->tabView->currentWidget(), FocusTrap::controls(m_ui->tabView->currentWidget()).value(0));
}

void SettingsVC::clickRestoreDefault()
{
    // Only the working copy changes, and nothing is stored until Apply. With a stored period of
    // 24, for example, the default of 12 differs and refreshApply() enables the button.
    m_model.restoreDefaults();
    // The three switches are set here instead of through showValues(), which would also reset the
    // scan controls from the store. The signals are blocked for the same reason as there: a
    // half-updated set of switches must not be read back into the model.
    const QSignalBlocker blockExit(m_ui->switchExitOnClose);
    const QSignalBlocker blockStartup(m_ui->switchStartup);
    const QSignalBlocker blockUpdate(m_ui->switchAvDefinitionsAutoupdate);
    m_ui->switchExitOnClose->setChecked(m_model.exitOnClose);
    m_ui->switchStartup->setChecked(m_model.startup);
    m_ui->switchAvDefinitionsAutoupdate->setChecked(m_model.avDefinitionsAutoupdate);
    setCheckDefinitionsTitle(periodTitle(m_model.definitionsUpdatePeriod));
    setLanguageSelected(m_model.selectedLanguageCode);
    refreshApply();
}

void SettingsVC::clickBlockingExclusionsList()
{
    // The screen only posts the request; showing the list is up to whoever observes this
    // notification.
    post(NotificationNames::NT_SHOW_BLOCKING_EXCLUSIONS);
}

// Scan options

void SettingsVC::changeSwitchAutoscan(bool on)
{
    // Stored at once and not compared by the model, so this option never enables Apply;
    // refreshApply() closes an open menu here.
    AppStorageManager::sharedManager().storeAutoscan(on);
    refreshApply();
}

void SettingsVC::clickScanAreaDocuments()
{
    // The scan type is 0 for documents and 1 for the system, the same coding showValues() reads
    // back.
    AppStorageManager::sharedManager().storeScanType(m_ui->scanAreaDocumentsRadio->isChecked() ? 0 : 1);
    refreshApply();
}

void SettingsVC::clickScanAreaSystem()
{
    AppStorageManager::sharedManager().storeScanType(m_ui->scanAreaSystemRadio->isChecked() ? 1 : 0);
    refreshApply();
}

// The time of day, as seconds after midnight.
void SettingsVC::changeDatepicker(const QTime& time)
{
    // 09:30 is 34200000 milliseconds and is stored as 34200 seconds, the form showValues() turns
    // back into a time.
    const double seconds = time.msecsSinceStartOfDay() / 1000.0;
    hx::console(QStringLiteral("|SettingsVC| changeDatepicker: seconds: %1").arg(seconds, 0, 'f', 6));
    AppStorageManager::sharedManager().storeAutoscanPeriodTime(seconds);
}

// Mouse

void SettingsVC::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A release that no child control has taken ends up here, so clicking an empty part of the
    // screen closes open menus, including those of other observers.
    post(NotificationNames::NT_HIDE_CONTEXT);
}

// Log export

void SettingsVC::setExportEnvironment(std::function<LogExport::Environment()> environment)
{
    // Called anew for each export, so a replacement counts from the next click. It has to be
    // callable, since clickExportLogs() does not test for an empty function.
    m_exportEnvironment = std::move(environment);
}

void SettingsVC::setReveal(std::function<void(const QString&)> reveal)
{
    // An empty function is allowed and turns revealing off; finishExport() tests it before the
    // call.
    m_reveal = std::move(reveal);
}

void SettingsVC::clickExportLogs()
{
    // One export at a time: the flag stays set until finishExport() clears it, and it also stops
    // calls that do not come from the disabled button.
    if (m_exporting)
        return;
    m_exporting = true;
    m_ui->btnExportLogs->setEnabled(false);
    // Built here, before the background work starts, and copied into it, so the worker does not
    // touch the screen's members.
    const LogExport::Environment environment = m_exportEnvironment();
    // The screen may be destroyed while the export runs. The guarded pointer then becomes null,
    // and the result is dropped.
    QPointer<SettingsVC> screen(this);
    background::run([environment, screen]() {
        const LogExport::Result result = LogExport::run(environment);
        // Widgets may be used only on the GUI thread, so the worker hands its result to the main
        // queue, and the pointer is tested there and not in the worker.
        mainQueue::async([screen, result]() {
            if (screen)
                screen->finishExport(result);
        });
    });
}

void SettingsVC::finishExport(const LogExport::Result& result)
{
    // The flag and the button are reset before the alert, for success and failure alike, so a
    // failed export can be tried again.
    m_exporting = false;
    m_ui->btnExportLogs->setEnabled(true);
    if (result.failure == LogExport::Failure::None) {
        // The archive is revealed before the message that names its path.
        if (m_reveal)
            m_reveal(result.archivePath);
        AlertPresenter::instance().runModal({ LocalString::forKey(QStringLiteral("Settings_ExportLogs_Done")),
            LocalString::forKey(QStringLiteral("Settings_ExportLogs_SavedAs"))
                .arg(QDir::toNativeSeparators(result.archivePath)),
            { LocalString::forKey(QStringLiteral("Settings_Ok")) } });
    } else {
        AlertPresenter::instance().runModal({ LocalString::forKey(QStringLiteral("Settings_ExportLogs_Title")),
            LogExport::errorText(result.failure), { LocalString::forKey(QStringLiteral("Settings_Ok")) } });
    }
    // Sent in both cases and only after runModal() has returned; listeners tell success from
    // failure by result.failure.
    Q_EMIT exportFinished(result);
}
