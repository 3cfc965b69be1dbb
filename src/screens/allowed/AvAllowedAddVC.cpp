/*
 * Runs a sheet on which the user picks one kind of allowed item and types or browses for its name.
 * The m_kinds table ties each kind's code to its toggle, field and browse button, and the code
 * that switches or reads the kind loops over it. Toggling, typing, browsing and showing the sheet
 * lead to refreshBtnOk, which has enteredItem build the entry and compares it with the items read
 * by prepare. The outcome goes to the delegate; the sheet itself neither stores the item nor
 * closes.
 */
#include "screens/allowed/AvAllowedAddVC.h"

#include "ui_AvAllowedAddVC.h"

#include "platform/Log.h"
#include "platform/PathText.h"
#include "screens/shared/PathChooser.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"

#include <QDateTime>
#include <QPointer>
#include <QShowEvent>

AvAllowedAddVC::AvAllowedAddVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::AvAllowedAddVC)
    , m_chooser(std::make_unique<FileDialogPathChooser>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    m_ui->okBoxButton->setDefault(true);
    setWindowTitle(m_ui->titleLabel->text());
    setWindowModality(Qt::WindowModal);
    // Must be filled before the clickToggle call at the end of the constructor, which finds the
    // toggle in this table.
    m_kinds = {
        { AvAllowedItem::AvAllowedTypeEntireFolder, m_ui->entireFolderRadioButton, m_ui->entireFolderLineEdit,
            m_ui->entireFolderBrowseButton },
        { AvAllowedItem::AvAllowedTypeFileByPath, m_ui->fileByPathRadioButton, m_ui->fileByPathLineEdit,
            m_ui->fileByPathBrowseButton },
        { AvAllowedItem::AvAllowedTypeFileByName, m_ui->fileByNameRadioButton, m_ui->fileByNameLineEdit,
            m_ui->fileByNameBrowseButton },
        { AvAllowedItem::AvAllowedTypeDomain, m_ui->domainRadioButton, m_ui->domainLineEdit, nullptr },
    };
    for (const Kind& kind : std::as_const(m_kinds)) {
        QAbstractButton* toggle = kind.toggle;
        // clicked comes from the user's clicks and not from setChecked, so the setChecked calls in
        // clickToggle do not lead back into it.
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] { clickToggle(toggle); });
        // textChanged also follows setText, so a path filled in by the chooser updates OK even
        // when the answer arrives after the browse method has returned.
        connect(kind.field, &QLineEdit::textChanged, this, &AvAllowedAddVC::refreshBtnOk);
    }
    connect(m_ui->entireFolderBrowseButton, &QPushButton::clicked, this, &AvAllowedAddVC::browseEntireFolder);
    connect(m_ui->fileByPathBrowseButton, &QPushButton::clicked, this, &AvAllowedAddVC::browseFileByFullPath);
    connect(m_ui->fileByNameBrowseButton, &QPushButton::clicked, this, &AvAllowedAddVC::browseFileByName);
    connect(m_ui->okBoxButton, &BoxButton::clicked, this, &AvAllowedAddVC::clickOk);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &AvAllowedAddVC::clickCancel);
    // The sheet opens on the entire-folder kind.
    clickToggle(m_ui->entireFolderRadioButton);
}

// Defined here because the header only forward-declares the Ui class and PathChooser, and their
// unique_ptr members need the complete types to delete them.
AvAllowedAddVC::~AvAllowedAddVC() = default;

void AvAllowedAddVC::setPathChooser(std::unique_ptr<PathChooser> chooser)
{
    m_chooser = std::move(chooser);
}

void AvAllowedAddVC::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; the items are not read again for those.
    if (!event->spontaneous())
        prepare();
}

void AvAllowedAddVC::prepare()
{
    // A snapshot: the duplicate test does not see items added elsewhere until the next prepare.
    m_allowedItems = AvAllowedItem::getModelsCachedRefresh(true);
    refreshBtnOk();
}

void AvAllowedAddVC::setField(QLineEdit* field, bool enabled)
{
    field->setEnabled(enabled);
    const std::optional<QColor> background
        = Theme::color(enabled ? QStringLiteral("FieldBackground1") : QStringLiteral("BtnBackground1disabled"));
    // Without a theme colour the field keeps the style it has.
    if (background)
        field->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(background->name()));
}

void AvAllowedAddVC::clickToggle(QAbstractButton* sender)
{
    // A button outside the table would match no kind, and the loop below would then switch every
    // kind off.
    const bool isKind
        = std::any_of(m_kinds.cbegin(), m_kinds.cend(), [sender](const Kind& kind) { return kind.toggle == sender; });
    if (isKind) {
        for (const Kind& kind : std::as_const(m_kinds)) {
            const bool on = kind.toggle == sender;
            kind.toggle->setChecked(on);
            setField(kind.field, on);
            // The domain kind has no browse button.
            if (kind.browse)
                kind.browse->setEnabled(on);
        }
    }
    refreshBtnOk();
}

// Shows the chosen bytes in escaped form, which enteredItem turns back into bytes.
void AvAllowedAddVC::fillFromChoice(QLineEdit* field, const QByteArray& path, const char* log)
{
    const QString text = PathText::escaped(path);
    hx::console(QStringLiteral("|AvAllowedAddVC| %1: %2").arg(QLatin1String(log), text));
    field->setText(text);
}

void AvAllowedAddVC::browseEntireFolder()
{
    // The guarded pointer covers an answer that comes after the sheet has been destroyed.
    m_chooser->chooseFolder(this, [self = QPointer(this)](const QByteArray& path) {
        if (self)
            self->fillFromChoice(self->m_ui->entireFolderLineEdit, path, "browseEntireFolder");
    });
    refreshBtnOk();
}

void AvAllowedAddVC::browseFileByFullPath()
{
    m_chooser->chooseFile(this, [self = QPointer(this)](const QByteArray& path) {
        if (self)
            self->fillFromChoice(self->m_ui->fileByPathLineEdit, path, "browseFileByFullPath");
    });
    refreshBtnOk();
}

void AvAllowedAddVC::browseFileByName()
{
    m_chooser->chooseFile(this, [self = QPointer(this)](const QByteArray& path) {
        if (!self)
            return;
        // Does not go through fillFromChoice because the log gets the full path while the field
        // gets only the reduced name.
        const QString text = PathText::escaped(path);
        hx::console(QStringLiteral("|AvAllowedAddVC| browseFileByName: %1").arg(text));
        // The same reduction the scanner's matcher applies to every file, so the entry matches what was chosen (an
        // escape never holds "/" or ".").
        self->m_ui->fileByNameLineEdit->setText(AvAllowedItem::fileNameWithoutExtension(text));
    });
    refreshBtnOk();
}

int AvAllowedAddVC::getType() const
{
    for (const Kind& kind : m_kinds) {
        if (kind.toggle->isChecked())
            return kind.type;
    }
    return AvAllowedItem::AvAllowedTypeNone;
}

QString AvAllowedAddVC::getName() const
{
    for (const Kind& kind : m_kinds) {
        if (kind.toggle->isChecked())
            return kind.field->text();
    }
    // Not empty, so callers cannot detect a missing choice from the name; enteredItem tests the
    // type for that.
    return QStringLiteral("unknown");
}

// Checks the form of the entry only; whether it is already in the list is left to refreshBtnOk.
std::optional<AvAllowedItem> AvAllowedAddVC::enteredItem() const
{
    const QString name = getName();
    const int type = getType();
    if (type == AvAllowedItem::AvAllowedTypeNone || name.isEmpty())
        return std::nullopt;
    // "/opt/tool" and "*tool" pass, "opt/tool" does not.
    if (type == AvAllowedItem::AvAllowedTypeFileByPath && !name.startsWith(u'/') && !name.startsWith(u'*'))
        return std::nullopt;
    AvAllowedItem item(name, type);
    // Paths and file names are typed and shown with the escapes of PathText, so that names that are not valid UTF-8
    // can be given; a domain is plain text.
    if (type != AvAllowedItem::AvAllowedTypeDomain) {
        // Text that cannot be turned back into bytes gives no item, which keeps OK disabled.
        const std::optional<QByteArray> bytes = PathText::fromEscaped(name);
        if (!bytes)
            return std::nullopt;
        item.setNameBytes(*bytes);
    }
    return item;
}

void AvAllowedAddVC::refreshBtnOk()
{
    const std::optional<AvAllowedItem> entered = enteredItem();
    const bool duplicate
        = entered && std::any_of(m_allowedItems.cbegin(), m_allowedItems.cend(), [&](const AvAllowedItem& item) {
              // Compares bytes rather than typed text, so two spellings of the same name count as
              // one; the same name under another kind is no duplicate.
              return item.type == entered->type && item.nameBytes() == entered->nameBytes();
          });
    m_ui->okBoxButton->setEnabled(entered && !duplicate);
}

bool AvAllowedAddVC::isOkEnabled() const
{
    return m_ui->okBoxButton->isEnabled();
}

void AvAllowedAddVC::clickOk()
{
    // Built afresh from the fields. The OK state is tested too, because it alone carries the
    // result of the duplicate test, and this method can be called without the button.
    std::optional<AvAllowedItem> entered = enteredItem();
    if (!isOkEnabled() || !entered)
        return;
    AvAllowedItem& item = *entered;
    // Whole seconds since 1970, set at the moment of OK; the entry has no date until then.
    item.addedTimestamp = double(QDateTime::currentSecsSinceEpoch());
    if (m_delegate)
        m_delegate->avAllowedAddVCClickOkWithAllowedItem(this, item);
}

void AvAllowedAddVC::clickCancel()
{
    if (m_delegate)
        m_delegate->avAllowedAddVCBack(this);
}
