/*
 * Holds a mutex-guarded, non-owning pointer to one dashboard. The last one set wins, and a
 * dashboard clearing itself leaves a newer one in place.
 */
#include "shell/home/HomeSingleton.h"

#include "shell/home/HomeVC.h"

#include <QMutexLocker>

HomeSingleton& HomeSingleton::sharedInstance()
{
    static HomeSingleton instance;
    return instance;
}

HomeVC* HomeSingleton::home() const
{
    QMutexLocker locker(&m_mutex);
    return m_home;
}

void HomeSingleton::clearHome(HomeVC* home)
{
    QMutexLocker locker(&m_mutex);
    if (m_home == home)
        m_home = nullptr;
}

void HomeSingleton::setHome(HomeVC* home)
{
    QMutexLocker locker(&m_mutex);
    m_home = home;
}
