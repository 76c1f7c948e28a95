/*
 * Holds the application's window layout, last-used values and working folder: the constructor sets
 * defaults, LoadFromFile overlays them from the General section of the settings file, and
 * SaveToFile writes every field back to that section.
 */
#include "store/KXCB.h"
#include "store/IniFile.h"
#include "store/Store.h"
#include "store/kesfsCB.h"

namespace {
// Every setting lives in this one section, and its keys are matched without case.
const QString G = QStringLiteral("General");
}

TKXControlBlock::TKXControlBlock()
{
    // Starting values come field by field from a default-constructed TKesFSCB.
    const TKesFSCB d;
    FirstTimeRun = d.FirstTimeRun;
    FormTop = d.FormTop;
    FormLeft = d.FormLeft;
    FormWidth = d.FormWidth;
    FormHeight = d.FormHeight;
    SplitterPos = d.SplitterPos;
    TrunkKeyColWidth = d.TrunkKeyColWidth;
    OutboundRouteKeyColWidth = d.OutboundRouteKeyColWidth;
    LastDomain = d.LastDomain;
    LastIPAddress = d.LastIPAddress;
    LastViewedTab = d.LastViewedTab;
    MaxProgBarInitialTransfer = d.MaxProgBarInitialTransfer;
    WorkingDir = d.WorkingDir;
}

QString TKXControlBlock::SettingsFilePath()
{
    // The folder path and the file name are joined as they stand, with no separator added here.
    return Store::AppConfigDir() + QString::fromLatin1(Store::ApplicationName) + QStringLiteral(".cfg");
}

void TKXControlBlock::LoadFromFile()
{
    Store::EnsureDir(Store::AppConfigDir());
    const TIniFile ini(SettingsFilePath());
    // Each read passes the field's current value as the default, so a missing key, an empty bool
    // or a value that is not a decimal integer leaves the field unchanged; a missing file leaves
    // all of them unchanged.
    FirstTimeRun = ini.ReadBool(G, QStringLiteral("FirstTimeRun"), FirstTimeRun);
    LastViewedTab = ini.ReadInteger(G, QStringLiteral("LastViewedTab"), LastViewedTab);
    FormTop = ini.ReadInteger(G, QStringLiteral("FormTop"), FormTop);
    FormLeft = ini.ReadInteger(G, QStringLiteral("FormLeft"), FormLeft);
    FormWidth = ini.ReadInteger(G, QStringLiteral("FormWidth"), FormWidth);
    FormHeight = ini.ReadInteger(G, QStringLiteral("FormHeight"), FormHeight);
    SplitterPos = ini.ReadInteger(G, QStringLiteral("SplitterPos"), SplitterPos);
    TrunkKeyColWidth = ini.ReadInteger(G, QStringLiteral("TrunkKeyColWidth"), TrunkKeyColWidth);
    OutboundRouteKeyColWidth =
        ini.ReadInteger(G, QStringLiteral("OutboundRouteKeyColWidth"), OutboundRouteKeyColWidth);
    LastDomain = ini.ReadString(G, QStringLiteral("LastDomain"), LastDomain);
    LastIPAddress = ini.ReadString(G, QStringLiteral("LastIPAddress"), LastIPAddress);
    MaxProgBarInitialTransfer =
        ini.ReadInteger(G, QStringLiteral("MaxProgBarInitialTransfer"), MaxProgBarInitialTransfer);
    WorkingDir = ini.ReadString(G, QStringLiteral("WorkingDir"), WorkingDir);
}

void TKXControlBlock::SaveToFile() const
{
    Store::EnsureDir(Store::AppConfigDir());
    // The existing file is read first, so other sections, other keys and comments survive. Keys
    // already present keep their lines, and new ones go to the end of General.
    TIniFile ini(SettingsFilePath());
    ini.WriteBool(G, QStringLiteral("FirstTimeRun"), FirstTimeRun);
    ini.WriteInteger(G, QStringLiteral("LastViewedTab"), LastViewedTab);
    ini.WriteInteger(G, QStringLiteral("FormTop"), FormTop);
    ini.WriteInteger(G, QStringLiteral("FormLeft"), FormLeft);
    ini.WriteInteger(G, QStringLiteral("FormWidth"), FormWidth);
    ini.WriteInteger(G, QStringLiteral("FormHeight"), FormHeight);
    ini.WriteInteger(G, QStringLiteral("SplitterPos"), SplitterPos);
    ini.WriteInteger(G, QStringLiteral("TrunkKeyColWidth"), TrunkKeyColWidth);
    ini.WriteInteger(G, QStringLiteral("OutboundRouteKeyColWidth"), OutboundRouteKeyColWidth);
    // A line break in any of these strings throws EKXError before UpdateFile runs, so the file on
    // disk stays as it was.
    ini.WriteString(G, QStringLiteral("LastDomain"), LastDomain);
    ini.WriteString(G, QStringLiteral("LastIPAddress"), LastIPAddress);
    ini.WriteInteger(G, QStringLiteral("MaxProgBarInitialTransfer"), MaxProgBarInitialTransfer);
    ini.WriteString(G, QStringLiteral("WorkingDir"), WorkingDir);
    ini.UpdateFile();
}
