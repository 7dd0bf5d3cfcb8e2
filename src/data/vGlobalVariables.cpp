/*
 * Defines the process-wide logon, badging and work-folder values. ResetGlobalVariables gives each
 * one the same start value as its definition.
 */
#include "data/vGlobalVariables.h"

QString CurrentUserID;
QString CurrentPassword;
int CurrentSecLvl = 0;
QString CurrentDisplayName;
bool LoggedOn = false;
bool LogonNeeded = false;
bool BadgingOn = false;
QString BadgeName;
QString BadgePictureFile;
QString WorkFolder;

void ResetGlobalVariables()
{
    CurrentUserID.clear();
    CurrentPassword.clear();
    CurrentSecLvl = 0;
    CurrentDisplayName.clear();
    LoggedOn = false;
    LogonNeeded = false;
    BadgingOn = false;
    BadgeName.clear();
    BadgePictureFile.clear();
    WorkFolder.clear();
}
