#pragma once

#include <QString>

// n characters drawn uniformly and independently from "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" (system random source).
QString initRandomAlphabetStringWithLength(int length);
// 32 random characters of that alphabet followed by "MAC2": device identifiers and schedule entry IDs.
QString initNewDeviceUID();
