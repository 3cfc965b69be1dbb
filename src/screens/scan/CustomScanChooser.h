#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// Asks the user which files and folders a custom scan should scan. The answer comes later, on the GUI thread; a
// cancelled choice answers nothing.
class CustomScanChooser
{
public:
    using Chosen = std::function<void(const QStringList& paths)>;

    virtual ~CustomScanChooser() = default;
    virtual void choose(QWidget* parent, Chosen chosen) = 0;
};

// The file dialog that takes files and folders together, several at a time, window-modal over the parent.
class FileDialogScanChooser : public CustomScanChooser
{
public:
    void choose(QWidget* parent, Chosen chosen) override;
};
