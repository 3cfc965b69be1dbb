#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

class QWidget;

// Asks the user which files and folders a custom scan should scan. The answer (the file system's exact bytes of each
// path) comes later, on the GUI thread; a cancelled choice answers nothing.
class CustomScanChooser
{
public:
    using Chosen = std::function<void(const QList<QByteArray>& paths)>;

    virtual ~CustomScanChooser() = default;
    virtual void choose(QWidget* parent, Chosen chosen) = 0;
};

// The file dialog that takes files and folders together, several at a time, window-modal over the parent; it also
// offers typing a path, for names that are not valid UTF-8, which it does not list.
class FileDialogScanChooser : public CustomScanChooser
{
public:
    void choose(QWidget* parent, Chosen chosen) override;
};
