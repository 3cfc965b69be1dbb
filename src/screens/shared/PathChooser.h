#pragma once

#include <QByteArray>

#include <functional>

class QWidget;

// Asks the user for one folder or one file. The answer (the file system's exact bytes of the path) comes later, on
// the GUI thread; a cancelled choice answers nothing. Screens hold one so that tests can answer in place of the
// dialog.
class PathChooser
{
public:
    using Chosen = std::function<void(const QByteArray& path)>;

    virtual ~PathChooser() = default;
    virtual void chooseFolder(QWidget* parent, Chosen chosen) = 0;
    virtual void chooseFile(QWidget* parent, Chosen chosen) = 0;
};

// The file dialog, window-modal over the parent. Where it is Qt's own dialog (which does not list names that are not
// valid UTF-8) it can also offer typing a path; callers that can keep only text paths leave that out.
class FileDialogPathChooser : public PathChooser
{
public:
    enum class TypedPaths
    {
        Offered,
        NotOffered
    };

    explicit FileDialogPathChooser(TypedPaths typedPaths = TypedPaths::Offered)
        : m_typedPaths(typedPaths)
    {
    }

    void chooseFolder(QWidget* parent, Chosen chosen) override;
    void chooseFile(QWidget* parent, Chosen chosen) override;

private:
    void ask(QWidget* parent, bool folder, Chosen chosen) const;

    const TypedPaths m_typedPaths;
};
