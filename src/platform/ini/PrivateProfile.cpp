#include "platform/ini/PrivateProfile.h"

#include <QFile>
#include <QStringTokenizer>

namespace ini {

PrivateProfile::PrivateProfile(const QString& fileName)
{
    load(fileName);
}

PrivateProfile::Result PrivateProfile::read(const QString& fileName)
{
    m_fileName = fileName;
    m_values.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Missing;
    if (file.size() > MaxFileBytes)
        return Result::TooLarge;
    // One byte more than the limit shows a file that grew since its size was asked.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        return Result::TooLarge;
    // Settings files are single-byte text: read them as Latin-1 so every byte keeps its character.
    loadFromText(QString::fromLatin1(bytes));
    return Result::Loaded;
}

QString PrivateProfile::entry(QStringView section, QStringView key)
{
    return section.toString().toLower() + u'\n' + key.toString().toLower();
}

void PrivateProfile::loadFromText(const QString& text)
{
    m_values.clear();
    QString section;
    bool inSection = false;
    for (QStringView line : qTokenize(text, u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            section = (close > 0 ? trimmed.mid(1, close - 1) : trimmed.mid(1)).trimmed().toString();
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        // The first occurrence of a key in its section is the one read.
        const QString name = entry(section, key);
        if (!m_values.contains(name))
            m_values.insert(name, line.mid(eq + 1).trimmed().toString());
    }
}

bool PrivateProfile::contains(const QString& section, const QString& key) const
{
    return m_values.contains(entry(section, key));
}

QString PrivateProfile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto k = m_values.constFind(entry(section, key));
    if (k == m_values.constEnd())
        return defaultValue;
    QString value = *k;
    // A value wholly enclosed in quotes is given without them, as the platform's reader does.
    if (value.size() >= 2
        && ((value.startsWith(u'"') && value.endsWith(u'"')) || (value.startsWith(u'\'') && value.endsWith(u'\''))))
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace ini
