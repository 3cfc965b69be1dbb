#include "uninstaller/AppDelegate.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("harlix-uninstaller"));
    AppDelegate delegate(AppDelegate::defaultEnvironment());
    return delegate.run();
}
