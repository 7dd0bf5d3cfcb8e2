#pragma once
// Pictures of documents that are not pixels: Windows metafiles (WMF) are drawn through libwmf; enhanced metafiles
// (EMF) and other kinds are not drawn, and such a picture is shown as a marked box of its size instead.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace richdoc {

// The most a metafile's player may allocate while it draws one picture (besides the picture's pixels).
constexpr qint64 MaxMetafileBytes = 64LL * 1024 * 1024;

// How long drawing the metafiles of one document may take before the rest are given up, as long as decoding a picture
// may.
constexpr int MetafileMilliseconds = 4000;

// Draws a Windows metafile (with or without the header that places it, as RTF holds it) into a picture of the given
// size in pixels, on white, within the time given. A null image when it cannot be drawn, with the reason.
QImage drawWindowsMetafile(const QByteArray& bytes, QSize size, QString& reason,
                           int milliseconds = MetafileMilliseconds);

// The frame an enhanced metafile's header declares, in hundredths of a millimetre; empty when there is none.
QSizeF enhancedMetafileFrame(const QByteArray& bytes);

// A picture that cannot be drawn, shown in its place: a light box of its size, framed and crossed, with the label.
QImage picturePlaceholder(QSize size, const QString& label);

} // namespace richdoc
