#pragma once

class ScreenFactory;

// One registration function per feature folder of the antivirus screens, each defined in that folder.
namespace screens {

void registerScanScreens(ScreenFactory& factory);
void registerThreatScreens(ScreenFactory& factory);
void registerDefinitionsScreens(ScreenFactory& factory);
void registerQuarantineScreens(ScreenFactory& factory);
void registerHistoryScreens(ScreenFactory& factory);
void registerAllowedScreens(ScreenFactory& factory);
void registerScheduleScreens(ScreenFactory& factory);
void registerManageScreens(ScreenFactory& factory);

} // namespace screens
