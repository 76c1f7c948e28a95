/*
 * Keeps one user's record as key/value pairs in the "General" section of an INI file, and renders
 * the user as an XML directory fragment. LoadFromIni falls back to each member's current value, so
 * what SetDefaults or the member initialisers left decides what a missing key becomes. SaveToIni
 * writes the same fourteen keys that RequiredKeys lists, in the same order; NodeKey, Modified and
 * XMLText are never stored. GenerateXML keeps the lines from XMLLines in XMLText, and
 * CheckFileBase tests the extension that FileBase turns into both file names.
 */
#include "records/User.h"
#include "store/KxError.h"
#include "store/Store.h"

namespace {
const QString G = QStringLiteral("General");

// Every value that XMLLines puts inside value="..." passes through Store::XmlEscape first.
QString attr(const QString& value) { return Store::XmlEscape(value); }
} // namespace

void TUser::SetDefaults(qint32 ext)
{
    // For extension 1001, VMPassword, AccountCode and EffectiveCallerIdNumber become "1001" and
    // EffectiveCallerIdName becomes "Extension 1001".
    const QString e = QString::number(ext);
    Extension = ext;
    // Id, Name and NodeKey are left as they were.
    Modified = true;
    // This is literal placeholder text, not a password: it is copied unchanged into the record and
    // into the XML password param.
    Password = QStringLiteral("$${default_password}");
    VMPassword = e;
    VMEnabled = true;
    TollAllowed = QStringLiteral("domestic,international,local");
    AccountCode = e;
    UserContext = QStringLiteral("default");
    EffectiveCallerIdName = QStringLiteral("Extension ") + e;
    EffectiveCallerIdNumber = e;
    OutboundCallerIdName = QStringLiteral("$${outbound_caller_name}");
    OutboundCallerIdNumber = QStringLiteral("$${outbound_caller_id}");
    CallGroup.clear();
}

void TUser::LoadFromIni(const TIniFile& ini)
{
    // A missing Id keeps the current value, which is -1 for a user fresh from its initialiser.
    Id = ini.ReadInteger(G, QStringLiteral("Id"), Id);
    AccountCode = ini.ReadString(G, QStringLiteral("AccountCode"), AccountCode);
    CallGroup = ini.ReadString(G, QStringLiteral("CallGroup"), CallGroup);
    EffectiveCallerIdName = ini.ReadString(G, QStringLiteral("Effective_Caller_Id_Name"), EffectiveCallerIdName);
    EffectiveCallerIdNumber =
        ini.ReadString(G, QStringLiteral("Effective_Caller_Id_Number"), EffectiveCallerIdNumber);
    // Extension decides the file names and the XML user id; a missing key keeps the current one.
    Extension = ini.ReadInteger(G, QStringLiteral("Extension"), Extension);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
    OutboundCallerIdName = ini.ReadString(G, QStringLiteral("Outbound_Caller_Id_Name"), OutboundCallerIdName);
    OutboundCallerIdNumber =
        ini.ReadString(G, QStringLiteral("Outbound_Caller_Id_Number"), OutboundCallerIdNumber);
    Password = ini.ReadString(G, QStringLiteral("Password"), Password);
    TollAllowed = ini.ReadString(G, QStringLiteral("TollAllowed"), TollAllowed);
    UserContext = ini.ReadString(G, QStringLiteral("User_Context"), UserContext);
    VMEnabled = ini.ReadBool(G, QStringLiteral("VM_Enabled"), VMEnabled);
    VMPassword = ini.ReadString(G, QStringLiteral("VMPassword"), VMPassword);
}

// The list is built once, on the first call; its order matches SaveToIni.
QStringList TUser::RequiredKeys()
{
    static const QStringList keys = {QStringLiteral("Id"), QStringLiteral("AccountCode"), QStringLiteral("CallGroup"),
            QStringLiteral("Effective_Caller_Id_Name"), QStringLiteral("Effective_Caller_Id_Number"),
            QStringLiteral("Extension"), QStringLiteral("Name"), QStringLiteral("Outbound_Caller_Id_Name"),
            QStringLiteral("Outbound_Caller_Id_Number"), QStringLiteral("Password"), QStringLiteral("TollAllowed"),
            QStringLiteral("User_Context"), QStringLiteral("VM_Enabled"), QStringLiteral("VMPassword")};
    return keys;
}

void TUser::SaveToIni(TIniFile& ini) const
{
    ini.WriteInteger(G, QStringLiteral("Id"), Id);
    ini.WriteString(G, QStringLiteral("AccountCode"), AccountCode);
    ini.WriteString(G, QStringLiteral("CallGroup"), CallGroup);
    ini.WriteString(G, QStringLiteral("Effective_Caller_Id_Name"), EffectiveCallerIdName);
    ini.WriteString(G, QStringLiteral("Effective_Caller_Id_Number"), EffectiveCallerIdNumber);
    ini.WriteInteger(G, QStringLiteral("Extension"), Extension);
    ini.WriteString(G, QStringLiteral("Name"), Name);
    ini.WriteString(G, QStringLiteral("Outbound_Caller_Id_Name"), OutboundCallerIdName);
    ini.WriteString(G, QStringLiteral("Outbound_Caller_Id_Number"), OutboundCallerIdNumber);
    ini.WriteString(G, QStringLiteral("Password"), Password);
    ini.WriteString(G, QStringLiteral("TollAllowed"), TollAllowed);
    ini.WriteString(G, QStringLiteral("User_Context"), UserContext);
    ini.WriteBool(G, QStringLiteral("VM_Enabled"), VMEnabled);
    ini.WriteString(G, QStringLiteral("VMPassword"), VMPassword);
}

// This only reads: nothing here checks RequiredKeys, so a file that lacks keys loads with the
// current values for them.
void TUser::LoadFromFile(const QString& path)
{
    const TIniFile ini(path);
    LoadFromIni(ini);
}

void TUser::SaveToFile(const QString& path) const
{
    TIniFile ini(path);
    SaveToIni(ini);
    // SaveToIni leaves the call to UpdateFile to its caller; here it is made once, after all
    // fourteen writes.
    ini.UpdateFile();
}

QStringList TUser::XMLLines() const
{
    // Both helpers make one line indented by six spaces; param("vm-password", "1001") gives <param
    // name="vm-password" value="1001"/> after the indent.
    auto param = [](const char* name, const QString& value) {
        return QStringLiteral("      <param name=\"%1\" value=\"%2\"/>").arg(QLatin1String(name), attr(value));
    };
    auto variable = [](const char* name, const QString& value) {
        return QStringLiteral("      <variable name=\"%1\" value=\"%2\"/>").arg(QLatin1String(name), attr(value));
    };
    return {
        QStringLiteral("<include>"),
        QStringLiteral("  <user id=\"%1\">").arg(Extension),
        QStringLiteral("    <params>"),
        param("password", Password),
        param("vm-password", VMPassword),
        param("vm-enabled", BoolToText(VMEnabled)),
        QStringLiteral("    </params>"),
        QStringLiteral("    <variables>"),
        variable("toll_allow", TollAllowed),
        variable("accountcode", AccountCode),
        variable("effective_caller_id_name", EffectiveCallerIdName),
        variable("effective_caller_id_number", EffectiveCallerIdNumber),
        variable("outbound_caller_id_name", OutboundCallerIdName),
        variable("outbound_caller_id_number", OutboundCallerIdNumber),
        variable("callgroup", CallGroup),
        QStringLiteral("    </variables>"),
        QStringLiteral("  </user>"),
        QStringLiteral("</include>"),
    };
}

void TUser::GenerateXML(const QString& path)
{
    // XMLText is replaced before the write, so it holds the lines just built.
    XMLText = XMLLines();
    Store::WriteGeneratedFile(path, XMLText);
}

void TUser::CheckFileBase() const
{
    // A negative number would start the file name with "-", which the
    // transfer programs read as an option.
    if (Extension < 0)
        throw EKXError(QStringLiteral("The extension %1 cannot be used: an extension number must not be "
                                      "negative.")
                           .arg(Extension));
    // Negatives are refused above; every other value, including 0 (which gives "0"), goes to the
    // shared check with the label "extension".
    Store::CheckSafeFileBase(FileBase(), QStringLiteral("extension"));
}
