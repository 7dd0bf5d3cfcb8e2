#pragma once
// Reader of sectioned key=value settings files in the classic private-profile form: section and key names match
// without regard to letter case, an absent key gives the caller's default, a key present with an empty value gives
// the empty text, values are taken literally (backslashes included), lines starting with ";" are comments and
// CR LF line ends are accepted.

#include <QHash>
#include <QString>

namespace ini {

class PrivateProfile final
{
public:
    // No settings file of the suite comes near this size; a larger file is refused unread.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;

    enum class Result { Loaded, Missing, TooLarge };

    PrivateProfile() = default;
    explicit PrivateProfile(const QString& fileName);

    // Reads the file; the profile is empty unless it was loaded.
    Result read(const QString& fileName);
    // Reads the file; false when it does not exist, cannot be read or is too large (the profile is then empty).
    bool load(const QString& fileName) { return read(fileName) == Result::Loaded; }
    void loadFromText(const QString& text);

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    bool contains(const QString& section, const QString& key) const;
    const QString& fileName() const { return m_fileName; }

private:
    // The name of a value: its section's and its key's names, lower-cased, joined by a line break (which neither
    // can hold). One table for all sections: a table per section cost a kilobyte or more each.
    static QString entry(QStringView section, QStringView key);

    QString m_fileName;
    QHash<QString, QString> m_values;
};

} // namespace ini
