#pragma once
// Text of the documents in the character sets their writers used: the Windows code pages of RTF (single-byte ones,
// the double-byte ones of Japanese, Chinese and Korean, the Mac's) and the charset an HTML page declares. The bytes
// go through the system's converters (ICU, through Qt); nothing here holds a table of its own.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <array>

namespace richdoc {

// The Windows code page of an RTF font character set (\fcharsetN); 0 where the document's own code page applies
// (the default character set, and those without a code page). ANSI is Windows-1252 also in documents of other
// code pages: Word writes the accented letters of its Latin fonts so in Japanese documents.
int codePageOfCharset(int charset);

// One code page, read a byte at a time as an RTF document gives its text: a byte either completes characters or,
// as the first byte of a double-byte character (or of a longer one in UTF-8), waits for the next.
class CodePage final
{
public:
    // A code page the converter does not know reads as Windows-1252; number() then answers 1252.
    explicit CodePage(int number);

    int number() const { return m_number; }
    bool multiByte() const { return m_multiByte; }
    // The characters the byte completes; empty while a character waits for its next byte. A byte that cannot be
    // read in the code page gives U+FFFD.
    QString add(unsigned char byte);
    // True while the first bytes of a character wait for the rest.
    bool pending() const { return m_pending; }
    // Forgets a character that was begun and not finished.
    void reset();

private:
    int m_number;
    bool m_multiByte = false;
    bool m_pending = false;
    std::array<QChar, 128> m_high {}; // characters of the bytes 0x80-0xFF of a single-byte code page
    QStringDecoder m_decoder;
};

// The text of an HTML page: in the charset of its byte order mark, else the one it declares (<meta charset>, or
// the content type of <meta http-equiv>), read as browsers read the common labels (ISO-8859-1 as Windows-1252,
// GB2312 as GB18030 and so on); a page that declares none, or one the converter does not know, reads as UTF-8
// when its bytes are UTF-8, else as Windows-1252.
QString decodeHtml(const QByteArray& data);

// UTF-8 (its byte order mark left out) when the bytes are UTF-8, else Windows-1252.
QString decodeUtf8OrAnsi(const QByteArray& data);

} // namespace richdoc
