#pragma once
// Whether a stored document opens only with a password, told from its container before the office is started:
// an encrypted Office Open XML file (DOCX, XLSX... are then a compound file holding EncryptionInfo and
// EncryptedPackage), a Word 97-2003 document whose file information block has its encrypted flag set, an
// OpenDocument file whose manifest lists encryption data. The office's own answer covers the rest.

#include "platform/Errors.h"

#include <QString>

namespace wordproc {

// A document that opens only with a password; the message names it as the user knows it.
class ProtectedDocument : public vask::Error
{
public:
    using Error::Error;
};

// True when the file's container says plainly that it is encrypted. A file that cannot be read, or whose
// container is damaged or of another kind, gives false (the print reports it, or the office answers).
bool isPasswordProtected(const QString& file);

// "The document "Title" (KEY) is protected by a password and cannot be printed.", for the name documentName gives.
QString protectedMessage(const QString& name);

} // namespace wordproc
