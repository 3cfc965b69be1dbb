#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks the user for one folder or one file. The answer comes later, on the GUI thread; a cancelled choice answers
// nothing. Screens hold one so that tests can answer in place of the dialog.
class PathChooser
{
public:
    using Chosen = std::function<void(const QString& path)>;

    virtual ~PathChooser() = default;
    virtual void chooseFolder(QWidget* parent, Chosen chosen) = 0;
    virtual void chooseFile(QWidget* parent, Chosen chosen) = 0;
};

// The file dialog, window-modal over the parent.
class FileDialogPathChooser : public PathChooser
{
public:
    void chooseFolder(QWidget* parent, Chosen chosen) override;
    void chooseFile(QWidget* parent, Chosen chosen) override;
};
