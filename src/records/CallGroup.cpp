/*
 * Moves a call group between its record file and memory and writes its directory group file. The
 * record keeps Id and Name as plain keys of the General section and the member list as one hex
 * text, so no line break appears inside an ini value. Loading runs LoadFromFile, LoadFromIni,
 * DecodeMembers; saving runs SaveToIni, which checks the members first, then UpdateFile.
 */
#include "records/CallGroup.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString G = QStringLiteral("General");
}

void TKXCallGroup::Reset()
{
    Name = QStringLiteral("My CallGroup");
    Members.clear();
}

QString TKXCallGroup::EncodeMembers(const QStringList& members)
{
    QString text;
    for (const QString& m : members) text += m + QStringLiteral("\r\n");
    // Example: members 1000 and 7 give 1000\r\n7\r\n, whose bytes 31 30 30 30 0D 0A 37 0D 0A
    // become 313030300D0A370D0A. No members give an empty text.
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

QStringList TKXCallGroup::DecodeMembers(const QString& hex)
{
    static const QRegularExpression hexText(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
    // The pattern also accepts the empty text, so a missing Members key reads as no members
    // instead of throwing. An odd digit count or any non-hex character throws.
    if (!hexText.match(hex).hasMatch())
        throw EKXError(QStringLiteral("its Members value \"%1\" is not hexadecimal text").arg(hex));
    const QString text = QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
    if (text.isEmpty()) return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // A break after the last member ends that line; it does not start another.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void TKXCallGroup::LoadFromIni(const TIniFile& ini)
{
    Id = ini.ReadInteger(G, QStringLiteral("Id"), Id);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
    const QStringList members = DecodeMembers(ini.ReadString(G, QStringLiteral("Members"), QString()));
    // An empty list keeps the Members already held, so loading over a group that has members never
    // clears them.
    if (!members.isEmpty()) Members = members;
    if (!ini.FileName().isEmpty()) SavedName = QFileInfo(ini.FileName()).completeBaseName();
}

QStringList TKXCallGroup::RequiredKeys()
{
    // MembersCount is never read, but it follows Members: a file cut within
    // the member list lacks it.
    return {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Members"), QStringLiteral("MembersCount")};
}

void TKXCallGroup::SaveToIni(TIniFile& ini) const
{
    // Every member is checked before any key is written, so a bad member leaves the ini untouched.
    // A break inside a member would come back from DecodeMembers as two members.
    for (const QString& m : Members)
        if (m.contains(u'\r') || m.contains(u'\n'))
            throw EKXError(QStringLiteral("A member of the call group \"%1\" contains a line break.").arg(Name));
    ini.WriteInteger(G, QStringLiteral("Id"), Id);
    ini.WriteString(G, QStringLiteral("Name"), Name);
    ini.WriteString(G, QStringLiteral("Members"), EncodeMembers(Members));
    ini.WriteInteger(G, QStringLiteral("MembersCount"), int(Members.size()));
}

void TKXCallGroup::LoadFromFile(const QString& fileName)
{
    LoadFromIni(TIniFile(fileName));
}

void TKXCallGroup::SaveToFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    SaveToIni(ini);
    ini.UpdateFile();
}

void TKXCallGroup::GenerateXML(const QString& fileName)
{
    XMLText.clear();
    XMLText << QStringLiteral("<include>")
            << QStringLiteral("  <group name=\"%1\">").arg(Store::XmlLiteral(Name))
            << QStringLiteral("    <users>");
    for (const QString& m : Members)
        XMLText << QStringLiteral("      <user id=\"%1\" type=\"pointer\"/>").arg(Store::XmlLiteral(m));
    XMLText << QStringLiteral("    </users>") << QStringLiteral("  </group>") << QStringLiteral("</include>");
    Store::WriteGeneratedFile(fileName, XMLText);
}
