// Two application objects, one after the other in one process (as test programs make them), each showing a desktop
// notification. Before the second, it waits for a line on standard input: the test's sign that the first arrived.
#include "foundation/HXCocoaUtils.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    for (int round = 1; round <= 2; ++round) {
        QCoreApplication application(argc, argv);
        HXCocoaUtils::showSystemNotificationWithTitle(QStringLiteral("application object %1").arg(round));
        std::string line;
        if (!std::getline(std::cin, line))
            return 1;
    }
    return 0;
}
