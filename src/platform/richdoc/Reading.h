#pragma once
// Reading a stored document into a text document: RTF (our own reader, Rtf.cpp), HTML and plain text, recognised by
// their content. What the document holds is counted while it is read, and a document that clearly passes the print
// form's bounds is refused by the estimate before it is built.

#include "platform/richdoc/Estimate.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace richdoc {

enum class Format { Unknown, Rtf, Html, PlainText };

// What the bytes hold, judged by their content alone.
Format detect(const QByteArray& data);

// Builds the document from the bytes, counting what it holds into extent. Answers the format read; Unknown (with
// the reason in error) when the bytes are none of the known formats, cannot be read or hold more than the print
// form lays out.
Format readDocument(const QByteArray& data, QTextDocument& doc, Extent& extent, QString& error);

// Builds the document from RTF, counting what it holds into extent; false (with the reason in error) when the
// bytes are not RTF that can be read or hold more than the print form lays out.
bool readRtf(const QByteArray& data, QTextDocument& doc, Extent& extent, QString& error);

} // namespace richdoc
