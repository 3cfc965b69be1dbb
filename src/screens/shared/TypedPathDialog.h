#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TypedPathDialog;
}
class QFileDialog;

// Asks for a path typed as text: the way to a file or folder that a file dialog cannot show, such as one whose name
// is not valid UTF-8 (a byte of it is typed as "\xE9"; see PathText). OK checks that the path names what is wanted and
// otherwise says what is wrong and stays open.
class TypedPathDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Wanted
    {
        Folder,
        File,
        FileOrFolder
    };

    explicit TypedPathDialog(Wanted wanted, QWidget* parent = nullptr);
    ~TypedPathDialog() override;

    // The exact bytes of the path, once accepted.
    QByteArray path() const { return m_path; }
    // The problem shown, empty when none.
    QString problem() const;

    // Why the text does not name what is wanted, or an empty text when it does (then *path holds its bytes).
    static QString problemWith(const QString& text, Wanted wanted, QByteArray* path);

    // Gives a file dialog that shows Qt's own widgets a "Type a Path…" button (also Ctrl+L) that opens this dialog
    // over it; a path typed there closes the file dialog and goes to `typed` instead of its own answer. A native
    // dialog has no such widgets and is left as it is.
    static void offerIn(QFileDialog* dialog, Wanted wanted, std::function<void(const QByteArray& path)> typed);

    void accept() override;

private:
    const std::unique_ptr<Ui::TypedPathDialog> m_ui;
    const Wanted m_wanted;
    QByteArray m_path;
    QString m_problem;
};
