#pragma once
// A dialplan entry that reaches the voicemail main menu. Read and shown; its
// dialplan file is written from the record file so that the engine routes it.
#include "store/IniFile.h"

#include <QString>
#include <QStringList>

class TDPEVoicemailMain {
public:
    TDPEVoicemailMain();

    void LoadFromIni(const TIniFile& ini);
    void LoadFromFile(const QString& fileName);
    // The keys every file of this kind holds (Kestrix only reads them): one
    // without any of them was cut short and is not loaded.
    static QStringList RequiredKeys();
    // The dialplan extension: the dialled number (feature-code characters
    // such as "*" taken literally) opens the voicemail main menu of domain.
    void GenerateXML(const QString& fileName, const QString& domain);

    QStringList XMLText;
    qint32 DialplanEntryType;
    QString Name;
    QString NumberDialled;
};
