/*
 * Plain public fields for form position and size, splitter and column widths, the last domain, IP
 * address and tab, a progress bar maximum and a working folder; the constructor sets their
 * defaults.
 */
#pragma once
#include <QString>

// The default application settings, without file access.
class TKesFSCB {
public:
    TKesFSCB();
    bool FirstTimeRun;
    int FormTop;
    int FormLeft;
    int FormWidth;
    int FormHeight;
    int SplitterPos;
    int TrunkKeyColWidth;
    int OutboundRouteKeyColWidth;
    QString LastDomain;
    QString LastIPAddress;
    int LastViewedTab;
    int MaxProgBarInitialTransfer;
    QString WorkingDir;
};
