#include "platform/ini/PrivateProfile.h"

#include <QFile>

namespace ini {

PrivateProfile::PrivateProfile(const QString& fileName)
{
    load(fileName);
}

PrivateProfile::Result PrivateProfile::read(const QString& fileName)
{
    m_fileName = fileName;
    m_sections.clear();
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

void PrivateProfile::loadFromText(const QString& text)
{
    m_sections.clear();
    QString section;
    bool inSection = false;
    const auto lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[')) {
            const int close = trimmed.indexOf(u']');
            section = (close > 0 ? trimmed.mid(1, close - 1) : trimmed.mid(1)).trimmed().toLower();
            inSection = true;
            m_sections[section];
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (key.isEmpty())
            continue;
        auto& keys = m_sections[section];
        // The first occurrence of a key in its section is the one read.
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
}

bool PrivateProfile::contains(const QString& section, const QString& key) const
{
    const auto s = m_sections.constFind(section.toLower());
    return s != m_sections.constEnd() && s->contains(key.toLower());
}

QString PrivateProfile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto s = m_sections.constFind(section.toLower());
    if (s == m_sections.constEnd())
        return defaultValue;
    const auto k = s->constFind(key.toLower());
    if (k == s->constEnd())
        return defaultValue;
    QString value = *k;
    // A value wholly enclosed in quotes is given without them, as the platform's reader does.
    if (value.size() >= 2
        && ((value.startsWith(u'"') && value.endsWith(u'"')) || (value.startsWith(u'\'') && value.endsWith(u'\''))))
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace ini
