/*
 * Gives each setting its starting value: a 680 by 430 form at 50,50, and the working folder from
 * Store::AppConfigDir().
 */
#include "store/kesfsCB.h"
#include "store/Store.h"

TKesFSCB::TKesFSCB()
    : FirstTimeRun(true), FormTop(50), FormLeft(50), FormWidth(680), FormHeight(430),
      SplitterPos(170), TrunkKeyColWidth(150), OutboundRouteKeyColWidth(150), LastViewedTab(0),
      MaxProgBarInitialTransfer(0), WorkingDir(Store::AppConfigDir())
{
}
