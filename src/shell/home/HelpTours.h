#pragma once

#include <QString>

class HelpVC;

// The help tours of the features this product has: "HelpStatus" (the dashboard), "HelpAntivirus" (scanning) and
// "HelpVpn". Null for any other name.
namespace HelpTours {

HelpVC* make(const QString& controllerID);

} // namespace HelpTours
