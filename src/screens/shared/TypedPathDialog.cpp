/*
 * Turns typed text into the exact bytes of a path and lets the dialog finish once stat() shows
 * that they name the wanted kind of entry. The checks sit in the static problemWith, which
 * accept() calls on OK: an empty answer closes the dialog with m_path filled, any other is shown
 * in the error label. offerIn hooks the dialog to a file dialog and passes the accepted path to a
 * callback.
 */
#include "screens/shared/TypedPathDialog.h"

#include "ui_TypedPathDialog.h"

#include "foundation/LocalString.h"
#include "platform/PathText.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Characters of a path or name shown unbroken in the message before it is shortened in its middle.
constexpr int kLongestShownWord = 60;

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

} // namespace

TypedPathDialog::TypedPathDialog(Wanted wanted, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::TypedPathDialog)
    , m_wanted(wanted)
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    UiHelpers::useKitButtonLook(this);
    m_ui->titleLabel->setText(text(wanted == Wanted::Folder ? "TypedPath_title_folder"
            : wanted == Wanted::File                        ? "TypedPath_title_file"
                                                            : "TypedPath_title_any"));
    setWindowTitle(m_ui->titleLabel->text());
    m_ui->errorLabel->hide();
    m_ui->okButton->setDefault(true);
    // Any edit hides the message, and with it the answer of problem(), which goes by the label's
    // hidden state and not by m_problem alone.
    connect(m_ui->pathLineEdit, &QLineEdit::textChanged, m_ui->errorLabel, &QWidget::hide);
    connect(m_ui->okButton, &QPushButton::clicked, this, &TypedPathDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &TypedPathDialog::reject);
    m_ui->pathLineEdit->setFocus();
    adjustSize();
}

TypedPathDialog::~TypedPathDialog() = default;

QString TypedPathDialog::problem() const
{
    // isHidden() tells whether the label itself was hidden, so the answer also holds while the
    // dialog is not on screen; isVisible() would be false then.
    return m_ui->errorLabel->isHidden() ? QString() : m_problem;
}

QString TypedPathDialog::problemWith(const QString& typed, Wanted wanted, QByteArray* path)
{
    // Works on bytes from here on, since a Linux file name need not be valid UTF-8.
    const std::optional<QByteArray> bytes = PathText::fromEscaped(typed);
    if (!bytes)
        return text("TypedPath_error_nul");
    // Empty bytes fail here too, as they have no leading slash.
    if (!bytes->startsWith('/'))
        return text("TypedPath_error_relative");
    // Shown as it reads back, so that what the message names is exactly what was looked for.
    const QString shown = PathText::escaped(*bytes);
    struct stat info;
    // stat() follows symbolic links: a link to a folder passes as a folder, and a dangling link
    // counts as missing.
    if (::stat(bytes->constData(), &info) != 0) {
        // errno is read before any other call can change it. ENOTDIR means that a parent is not a
        // folder, as in "/etc/passwd/x", so the path counts as missing; other errors, such as a
        // parent that may not be searched, give "unreachable".
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return text(missing ? "TypedPath_error_missing" : "TypedPath_error_unreachable").arg(shown);
    }
    const bool folder = S_ISDIR(info.st_mode);
    const bool file = S_ISREG(info.st_mode);
    if (wanted == Wanted::Folder && !folder)
        return text("TypedPath_error_not_folder").arg(shown);
    if (wanted == Wanted::File && !file)
        return text("TypedPath_error_not_file").arg(shown);
    // Devices, sockets and pipes are neither kind, so they are refused even when both are welcome.
    if (wanted == Wanted::FileOrFolder && !folder && !file)
        return text("TypedPath_error_not_file_or_folder").arg(shown);
    // Written on success alone; a caller that wants just the verdict may pass null.
    if (path)
        *path = *bytes;
    return QString();
}

void TypedPathDialog::accept()
{
    const QString problem = problemWith(m_ui->pathLineEdit->text(), m_wanted, &m_path);
    if (problem.isEmpty()) {
        QDialog::accept();
        return;
    }
    // problemWith leaves m_path untouched on failure, so a path from an earlier acceptance is
    // dropped here.
    m_path.clear();
    m_problem = problem;
    // A name as long as Linux allows has no space to wrap at: shortened in its middle, whole in the tool tip.
    m_ui->errorLabel->setText(UiHelpers::elideLongWords(problem, kLongestShownWord));
    m_ui->errorLabel->setToolTip(UiHelpers::plainToolTip(problem));
    m_ui->errorLabel->show();
    // Grows to the wrapped lines of the message.
    adjustSize();
    m_ui->pathLineEdit->setFocus();
}

void TypedPathDialog::offerIn(QFileDialog* dialog, Wanted wanted, std::function<void(const QByteArray& path)> typed)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!buttons)
        return;
    QPushButton* button = buttons->addButton(text("TypedPath_button"), QDialogButtonBox::ActionRole);
    button->setObjectName(QStringLiteral("typePathButton"));
    // Otherwise Enter in the file dialog could press this button, since push buttons in a dialog
    // are auto-default.
    button->setAutoDefault(false);
    // The button and the shortcut each keep a copy of this lambda, and every use makes a fresh
    // dialog that deletes itself when closed.
    const auto open = [dialog, wanted, typed = std::move(typed)] {
        auto* ask = new TypedPathDialog(wanted, dialog);
        ask->setAttribute(Qt::WA_DeleteOnClose);
        ask->setWindowModality(Qt::WindowModal);
        connect(ask, &QDialog::accepted, dialog, [dialog, ask, typed] {
            // Copied out first, so the callback's argument does not depend on the dialog still
            // existing. The file dialog then ends as rejected, and its caller learns of the path
            // through `typed`.
            const QByteArray path = ask->path();
            // Closing the file dialog (deleted on close) takes this dialog with it.
            dialog->reject();
            if (typed)
                typed(path);
        });
        ask->open();
    };
    connect(button, &QPushButton::clicked, dialog, open);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), dialog);
    connect(shortcut, &QShortcut::activated, dialog, open);
    button->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText));
}
