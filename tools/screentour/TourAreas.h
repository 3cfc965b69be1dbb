#pragma once

class ScreenTour;

// One function per feature, each defined in areas/Tour<Feature>.cpp: it builds its widgets or screens with sample
// data and hands each state to ScreenTour::shot.
void tourKit(ScreenTour& tour);
void tourScan(ScreenTour& tour);
void tourThreat(ScreenTour& tour);
void tourDefinitions(ScreenTour& tour);
void tourQuarantine(ScreenTour& tour);
void tourHistory(ScreenTour& tour);
void tourAllowed(ScreenTour& tour);
void tourSchedule(ScreenTour& tour);
void tourManage(ScreenTour& tour);
void tourHome(ScreenTour& tour);
void tourSettings(ScreenTour& tour);
void tourUpdate(ScreenTour& tour);
void tourVpn(ScreenTour& tour);
