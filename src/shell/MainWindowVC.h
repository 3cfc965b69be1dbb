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
    // Replaces the content; the previous content answers no notification from then on and is deleted.
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return m_content; }
    // Places the window 20 px left of the centre of its screen.
    void windowDidLoad();
    // The window's frame for every screen after the splash: title bar with close and minimise buttons, opaque, the
    // normal size, placed as at launch. Done by itself when a screen other than the splash becomes the content.
    void setupWindowNormal();
    static constexpr int kNormalWidth = 960;
    static constexpr int kNormalHeight = 640;
    void setTerminateHandler(std::function<void()> handler);

private:
    void placeWindow();

    MainWindowView* m_window = nullptr; // owned
    QStackedLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    std::function<void()> m_terminate;
};
