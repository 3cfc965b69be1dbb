// One start of the program as far as its device identifier goes: asks for it as the start-up does (the desktop's real
// Secret Service, whatever session the environment names) and prints it. AppConfigTest runs it once per session.
#include "foundation/AppConfig.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::cout << AppConfig::deviceUniqueID().toStdString() << std::endl;
    return 0;
}
