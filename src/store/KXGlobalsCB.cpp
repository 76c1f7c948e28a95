/*
 * Holds the record Id counters in the Ids section and two engine-side globals in the General
 * section of globals.glo. TakeIds loads a fresh copy of the file, raises one counter and saves
 * everything back, so it neither reads nor updates the counters of any other instance in memory.
 */
#include "store/KXGlobalsCB.h"
#include "store/IniFile.h"
#include "store/Store.h"

#include <algorithm>

namespace {
const QString G = QStringLiteral("General");
const QString I = QStringLiteral("Ids");
}

// Counters start at 0 and FreeSWITCHConfDir starts empty; a load keeps these for whatever the file
// lacks.
TKXGlobalsCB::TKXGlobalsCB()
    : RingbackCountry(QStringLiteral("uk")), LastCallGroupId(0), LastGatewayId(0), LastUserId(0),
      LastInboundRouteId(0), LastInboundRouteDestId(0)
{
}

QString TKXGlobalsCB::FilePath() { return Store::AppConfigDir() + QStringLiteral("globals.glo"); }

void TKXGlobalsCB::LoadFromFile()
{
    Store::EnsureDir(Store::AppConfigDir());
    const TIniFile ini(FilePath());
    RingbackCountry = ini.ReadString(G, QStringLiteral("RingbackCountry"), RingbackCountry);
    FreeSWITCHConfDir = ini.ReadString(G, QStringLiteral("FreeSWITCHConfDir"), FreeSWITCHConfDir);
    LastCallGroupId = ini.ReadInteger(I, QStringLiteral("LastCallGroupId"), LastCallGroupId);
    LastGatewayId = ini.ReadInteger(I, QStringLiteral("LastGatewayId"), LastGatewayId);
    LastInboundRouteId = ini.ReadInteger(I, QStringLiteral("LastInboundRouteId"), LastInboundRouteId);
    LastInboundRouteDestId =
        ini.ReadInteger(I, QStringLiteral("LastInboundRouteDestId"), LastInboundRouteDestId);
    LastUserId = ini.ReadInteger(I, QStringLiteral("LastUserId"), LastUserId);
}

void TKXGlobalsCB::SaveToFile() const
{
    Store::EnsureDir(Store::AppConfigDir());
    TIniFile ini(FilePath());
    // Keys absent from the file are appended to their section in this order.
    ini.WriteString(G, QStringLiteral("FreeSWITCHConfDir"), FreeSWITCHConfDir);
    ini.WriteString(G, QStringLiteral("RingbackCountry"), RingbackCountry);
    ini.WriteInteger(I, QStringLiteral("LastCallGroupId"), LastCallGroupId);
    ini.WriteInteger(I, QStringLiteral("LastGatewayId"), LastGatewayId);
    ini.WriteInteger(I, QStringLiteral("LastInboundRouteId"), LastInboundRouteId);
    ini.WriteInteger(I, QStringLiteral("LastInboundRouteDestId"), LastInboundRouteDestId);
    ini.WriteInteger(I, QStringLiteral("LastUserId"), LastUserId);
    ini.UpdateFile();
}

int TKXGlobalsCB::TakeNextId(TIdCounter counter, int largestLoadedId)
{
    return TakeIds(counter, 1, largestLoadedId);
}

int TKXGlobalsCB::TakeIds(TIdCounter counter, int count, int largestLoadedId)
{
    TKXGlobalsCB cb;
    cb.LoadFromFile();
    int* field = nullptr;
    switch (counter) {
    case TIdCounter::CallGroup: field = &cb.LastCallGroupId; break;
    case TIdCounter::Gateway: field = &cb.LastGatewayId; break;
    case TIdCounter::User: field = &cb.LastUserId; break;
    case TIdCounter::InboundRoute: field = &cb.LastInboundRouteId; break;
    case TIdCounter::InboundRouteDest: field = &cb.LastInboundRouteDestId; break;
    }
    // The first Id lies past both the stored counter and the largest loaded Id, and a count below
    // 1 is taken as 1. With counter 7, largestLoadedId 10 and count 3, first is 11 and 13 is
    // stored.
    const int first = std::max(*field, largestLoadedId) + 1;
    *field = first + std::max(count, 1) - 1;
    // Saving also writes back the General values exactly as they were just loaded.
    cb.SaveToFile();
    return first;
}
