#pragma once

#include <QMutex>
#include <QPointer>

class HomeVC;

// The last dashboard that loaded; any thread may ask.
class HomeSingleton
{
public:
    static HomeSingleton& sharedInstance();
    HomeVC* home() const;
    void setHome(HomeVC* home);
    // Forgets the dashboard when it is the one kept.
    void clearHome(HomeVC* home);

private:
    mutable QMutex m_mutex;
    QPointer<HomeVC> m_home;
};
