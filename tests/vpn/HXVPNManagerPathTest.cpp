#include "vpn/HXVPNManager.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// The application finds the wrapper where the build (and the package) puts it, beside the resource folder.
TEST(HXVPNManagerPaths, ClientWrapperIsFoundBesideTheResources)
{
    EXPECT_EQ(QFileInfo(HXVPNManager::defaultClientPath()).canonicalFilePath(),
        QFileInfo(QStringLiteral(HX_OVPNCLI_PATH)).canonicalFilePath());
}
