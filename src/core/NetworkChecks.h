#pragma once
// The checks of a new static address for the server, as the change-address
// dialog makes them on OK and the network file edit makes them again before
// anything is sent: an address the server cannot use would leave it
// unreachable after the reboot.
#include "core/RecordChecks.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace NetworkChecks {

// The four numbers of a dotted address ("192.168.1.20") as one value, or
// nothing when the text is not four decimal numbers from 0 to 255.
std::optional<quint32> ParseAddress(const QString& text);
QString FormatAddress(quint32 address);
// The number of leading 1 bits of a netmask, or -1 when its 1 bits are not
// one run from the left (255.0.255.0).
int PrefixLength(quint32 netmask);

// The change-address dialog on OK: the four dotted addresses as typed. The
// control named is the first edit of the row at fault (edtCurrentIP1,
// edtNewIP1, edtNetmask1, edtGateway1), or the octet at fault.
TCheckResult CheckNewAddress(const QString& current, const QString& newAddress, const QString& netmask,
                             const QString& gateway);

} // namespace NetworkChecks
