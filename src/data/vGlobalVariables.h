#pragma once
// Process-wide state: who is logged on, the installation's badging, and the work folder.

#include <QString>

extern QString CurrentUserID;
extern QString CurrentPassword;
extern int CurrentSecLvl;
extern QString CurrentDisplayName;
extern bool LoggedOn;
extern bool LogonNeeded;
extern bool BadgingOn;
extern QString BadgeName;
extern QString BadgePictureFile;
// The writable work folder, ending in "/".
extern QString WorkFolder;

// Puts every value back to its start (empty, false or 0); for tests that run several starts in one process.
void ResetGlobalVariables();
