#include "platform/richdoc/Charset.h"

#include <QByteArrayView>
#include <optional>

namespace richdoc {

namespace {

constexpr QChar Replacement(0xFFFD);
// What the converter gives for a byte it cannot read.
constexpr QChar Substitute(0x1A);

QByteArray converterName(int codePage)
{
    switch (codePage) {
    case 437:
        return "ibm437";
    case 850:
        return "ibm850";
    case 10000:
        return "macintosh";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurope";
    case 10081:
        return "x-mac-turkish";
    // The Mac's Japanese, Chinese and Korean code pages are those of Windows with a few single bytes of their own.
    case 10001:
        return "windows-932";
    case 10002:
        return "windows-950";
    case 10003:
        return "windows-949";
    case 10008:
        return "windows-936";
    case 65001:
        return "UTF-8";
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

QString withoutSubstitutes(QString text, QByteArrayView bytes)
{
    if (text.contains(Substitute) && !bytes.contains('\x1A'))
        text.replace(Substitute, Replacement);
    return text;
}

} // namespace

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0: // ANSI
    case 2: // symbol fonts: their letters are those of the font, read as the common code page
        return 1252;
    // The Mac's character sets, written by Word for the Mac.
    case 77:
        return 10000;
    case 78:
        return 10001;
    case 79:
        return 10003;
    case 80:
        return 10008;
    case 81:
        return 10002;
    case 85:
        return 10006;
    case 86:
        return 10081;
    case 88:
        return 10029;
    case 89:
        return 10007;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

CodePage::CodePage(int number)
    : m_number(number)
    , m_decoder(converterName(number).constData())
{
    if (!m_decoder.isValid()) {
        m_number = 1252;
        m_decoder = QStringDecoder(converterName(m_number).constData());
    }
    // Which bytes begin a character of several bytes, and what the others stand for, as the converter reads them.
    const QByteArray name = converterName(m_number);
    for (int b = 0x80; b < 0x100; ++b) {
        QStringDecoder probe(name.constData());
        const char byte = char(b);
        const QString text = withoutSubstitutes(probe.decode(QByteArrayView(&byte, 1)), QByteArrayView(&byte, 1));
        if (text.isEmpty())
            m_multiByte = true;
        m_high[size_t(b - 0x80)] = text.size() == 1 ? text[0] : Replacement;
    }
}

QString CodePage::add(unsigned char byte)
{
    if (!m_pending && byte < 0x80)
        return QString(QChar(char16_t(byte)));
    if (!m_multiByte)
        return QString(m_high[byte - 0x80]);
    const char c = char(byte);
    QString text = withoutSubstitutes(m_decoder.decode(QByteArrayView(&c, 1)), QByteArrayView(&c, 1));
    m_pending = text.isEmpty();
    return text;
}

void CodePage::reset()
{
    m_decoder.resetState();
    m_pending = false;
}

QString decodeUtf8OrAnsi(const QByteArray& data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    QStringDecoder ansi("windows-1252");
    return ansi.decode(data);
}

namespace {

// The charset an HTML page declares in its head, lower case; empty when it declares none.
QByteArray declaredCharset(const QByteArray& data)
{
    // Declarations come before the text; a page's head is read as far as its first few kilobytes.
    const QByteArray head = data.left(8192).toLower();
    for (qsizetype meta = head.indexOf("<meta"); meta >= 0; meta = head.indexOf("<meta", meta + 5)) {
        const qsizetype end = head.indexOf('>', meta);
        const QByteArray tag = head.mid(meta, end < 0 ? -1 : end - meta);
        const qsizetype at = tag.indexOf("charset");
        if (at < 0)
            continue;
        qsizetype i = at + 7;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n'))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '"' || tag[i] == '\''))
            ++i;
        qsizetype j = i;
        while (j < tag.size() && tag[j] != '"' && tag[j] != '\'' && tag[j] != ';' && tag[j] != ' ' && tag[j] != '/'
               && tag[j] != '>')
            ++j;
        if (j > i)
            return tag.mid(i, j - i);
    }
    return {};
}

// The converter for a charset label, read as browsers read it: several labels name a smaller character set than
// the one the pages that use them are written in.
QByteArray converterForLabel(const QByteArray& label)
{
    static const std::pair<const char*, const char*> supersets[] = {
        {"iso-8859-1", "windows-1252"},
        {"iso8859-1", "windows-1252"},
        {"latin1", "windows-1252"},
        {"l1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"latin5", "windows-1254"},
        {"tis-620", "windows-874"},
        {"iso-8859-11", "windows-874"},
        {"gb2312", "GB18030"},
        {"gb_2312-80", "GB18030"},
        {"gbk", "GB18030"},
        {"x-gbk", "GB18030"},
        {"euc-kr", "windows-949"},
        {"ks_c_5601-1987", "windows-949"},
        {"shift_jis", "windows-932"},
        {"shift-jis", "windows-932"},
        {"sjis", "windows-932"},
        {"x-sjis", "windows-932"},
        {"ms_kanji", "windows-932"},
        {"windows-31j", "windows-932"},
        {"big5", "Big5-HKSCS"},
    };
    for (const auto& [name, converter] : supersets)
        if (label == name)
            return converter;
    return label;
}

} // namespace

QString decodeHtml(const QByteArray& data)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*bom, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(data);
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    }
    if (const QByteArray label = declaredCharset(data); !label.isEmpty()) {
        QStringDecoder decoder(converterForLabel(label).constData());
        if (decoder.isValid())
            return decoder.decode(data);
    }
    return decodeUtf8OrAnsi(data);
}

} // namespace richdoc
