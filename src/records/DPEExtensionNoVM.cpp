/*
 * Rings one extension with no fall-through to voicemail. The record file keys come from the
 * DPEExtensionFile templates, and GenerateXML passes withVoicemail false to the shared Lines.
 */
#include "records/DPEExtensionNoVM.h"
#include "store/Store.h"
#include "records/DPEExtensionFile.h"
#include "records/basicdialplanentry.h"

// Id and ExtToRing start at -1; a negative ExtToRing makes Lines ring the dialled number.
TDPEExtensionNoVM::TDPEExtensionNoVM()
    : Id(-1), Call_Timeout(15), DialplanEntryType(detExtensionNoVM), ExtToRing(-1), NumberDialled(0)
{
}

void TDPEExtensionNoVM::LoadFromIni(const TIniFile& ini) { DPEExtensionFile::LoadFromIni(*this, ini); }

void TDPEExtensionNoVM::SaveToIni(TIniFile& ini) const { DPEExtensionFile::SaveToIni(*this, ini); }

void TDPEExtensionNoVM::LoadFromFile(const QString& fileName) { LoadFromIni(TIniFile(fileName)); }

void TDPEExtensionNoVM::SaveToFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    SaveToIni(ini);
    ini.UpdateFile();
}

void TDPEExtensionNoVM::GenerateXML(const QString& fileName, const QString& ringbackCountry, const QString& domain)
{
    XMLText = DPEExtensionFile::Lines(Name, NumberDialled, Call_Timeout, ringbackCountry, false, ExtToRing, domain);
    Store::WriteGeneratedFile(fileName, XMLText);
}
