#pragma once
// A dialplan entry that rings a call group. Read and shown; its dialplan file
// is written from the record file so that the engine routes it.
#include "store/IniFile.h"

#include <QString>
#include <QStringList>

class TDPECallGroup {
public:
    TDPECallGroup();

    void LoadFromIni(const TIniFile& ini);
    void LoadFromFile(const QString& fileName);
    // The keys every file of this kind holds (Kestrix only reads them): one
    // without any of them was cut short and is not loaded.
    static QStringList RequiredKeys();
    // The dialplan extension: the dialled number rings every member of the
    // group in domain (RingType 1: one after the other, else all at once),
    // each for LegTimeout seconds.
    void GenerateXML(const QString& fileName, const QString& domain);

    QString CallGroupToRing;
    qint32 LegTimeout;
    QString Name;
    qint32 NumberDialled;
    qint32 DialplanEntryType;
    QStringList XMLText;
    qint32 RingType;
};
