/*
 * The gateways, held in a TRecordList of TGateway with nothing added.
 */
#pragma once
#include "store/RecordList.h"
#include "records/Gateway.h"

class TGatewayList : public TRecordList<TGateway> {
};
