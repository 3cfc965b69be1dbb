#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class MainWindowView;
class QStackedLayout;
class QWidget;

// Owns the main window and its one content screen (the splash, the definitions download or the dashboard).
class MainWindowVC : public QObject
{
    Q_OBJECT

public:
    explicit MainWindowVC(QObject* parent = nullptr);
    ~MainWindowVC() override;

    MainWindowView* window() const { return m_window; }
    // Replaces the content; the previous content is deleted.
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return m_content; }
    // Places the window 20 px left of the centre of its screen.
    void windowDidLoad();
    void setTerminateHandler(std::function<void()> handler);

private:
    MainWindowView* m_window = nullptr; // owned
    QStackedLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    std::function<void()> m_terminate;
};
