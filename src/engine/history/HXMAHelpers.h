#pragma once

#include <QString>

// The code tables of threat records: the action a user chooses, how a handled threat ended, the risk level and the
// risk category, as the keys the records and screens use and as the integer codes the scan history stores.
class HXMAHelpers
{
public:
    HXMAHelpers() = delete;

    static QString actionKeyFromInt(int code);
    // A key or its text in the user's language; "Remove" is the same action as "Delete". Unknown texts give 0.
    static int actionIntFromKey(const QString& key);

    static QString actionResultKeyFromInt(int code);
    // As actionIntFromKey(), and the result keys ("Ignored", "Quarantined", "Removed") as well.
    static int actionResultIntFromKey(const QString& key);

    static QString riskLevelKeyFromInt(int code);
    static int riskLevelIntFromKey(const QString& key);

    static QString riskCategoryKeyFromInt(int code);
    static int riskCategoryIntFromKey(const QString& key);

    // "Low", "Medium" or "High" from the tokens of an engine message (case-sensitive; the first group that matches
    // wins); nothing recognised, an empty message included, is "High".
    static QString riskLevelFromMessage(const QString& message);
};
