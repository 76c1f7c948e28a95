/*
 * Rings one extension and, when the bridge does not connect, leaves the caller in that extension's
 * mailbox. Loading and saving share the DPEExtensionFile templates, and GenerateXML passes
 * withVoicemail true.
 */
#include "records/DPEExtensionWithVM.h"
#include "store/Store.h"
#include "records/DPEExtensionFile.h"
#include "records/basicdialplanentry.h"

// The defaults match the entry without voicemail except for DialplanEntryType; ExtToRing -1 means
// ring the dialled number.
TDPEExtensionWithVM::TDPEExtensionWithVM()
    : Id(-1), Call_Timeout(15), DialplanEntryType(detExtensionWithVM), ExtToRing(-1), NumberDialled(0)
{
}

void TDPEExtensionWithVM::LoadFromIni(const TIniFile& ini) { DPEExtensionFile::LoadFromIni(*this, ini); }

void TDPEExtensionWithVM::SaveToIni(TIniFile& ini) const { DPEExtensionFile::SaveToIni(*this, ini); }

void TDPEExtensionWithVM::LoadFromFile(const QString& fileName) { LoadFromIni(TIniFile(fileName)); }

void TDPEExtensionWithVM::SaveToFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    SaveToIni(ini);
    ini.UpdateFile();
}

void TDPEExtensionWithVM::GenerateXML(const QString& fileName, const QString& ringbackCountry, const QString& domain)
{
    XMLText = DPEExtensionFile::Lines(Name, NumberDialled, Call_Timeout, ringbackCountry, true, ExtToRing, domain);
    Store::WriteGeneratedFile(fileName, XMLText);
}
