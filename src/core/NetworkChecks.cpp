/*
 * Checks the address settings entered in the server's change-address dialog. Each dotted text is
 * parsed into a 32-bit value, the netmask becomes a prefix length, and the new address and gateway
 * are tested against the network they define. The checks run in a fixed order, and the first
 * failure is returned. A failure carries a message naming the row and the name of the edit to
 * focus, built from the row's control prefix and an octet number. The current address is checked
 * only for its form.
 */
#include "core/NetworkChecks.h"

#include <QStringList>

namespace NetworkChecks {

namespace {

struct TField {
    const char* Caption; // the row's label in the change-address dialog
    const char* Control; // prefix of its four edits
};
const TField fCurrent{"Current IP Address", "edtCurrentIP"};
const TField fNew{"New (Static) IP Address", "edtNewIP"};
const TField fNetmask{"Netmask", "edtNetmask"};
const TField fGateway{"Gateway", "edtGateway"};

// The octet defaults to 1, so control(fNetmask) gives "edtNetmask1", the first of the row's four
// edits.
QString control(const TField& f, int octet = 1) { return QString::fromLatin1(f.Control) + QString::number(octet); }
QString caption(const TField& f) { return QString::fromLatin1(f.Caption); }

// The first octet (1 to 4) that is not a number from 0 to 255; 0 when all are.
int badOctet(const QString& text)
{
    const QStringList parts = text.split(u'.');
    for (int i = 0; i < 4; ++i) {
        if (i >= parts.size()) return i + 1;
        const QString& p = parts[i];
        // Only one to three plain digits pass, so "+1", " 1" and "0255" are refused before toInt
        // is reached.
        bool digits = !p.isEmpty() && p.size() <= 3;
        for (QChar c : p) digits = digits && c >= u'0' && c <= u'9';
        if (!digits || p.toInt() > 255) return i + 1;
    }
    return parts.size() > 4 ? 4 : 0;
}

TCheckResult notAnAddress(const TField& f, const QString& text)
{
    return TCheckResult::Fail(QStringLiteral("The %1 \"%2\" is not a valid address: it needs four numbers from 0 "
                                             "to 255, for example 192.168.1.20.")
                                  .arg(caption(f), text),
                              control(f, qMax(1, badOctet(text))));
}

// Why a host cannot have this address, or an empty text when it can.
QString unusableHost(quint32 a)
{
    // The top octet decides. 0.x.x.x, 127.x.x.x and everything from 224 up are refused.
    const quint32 first = a >> 24;
    if (first == 0) return QStringLiteral("addresses beginning with 0 are not used by hosts");
    if (first == 127) return QStringLiteral("it is a loopback address, which never leaves the server");
    if (first >= 224) return QStringLiteral("it is a multicast or reserved address");
    return {};
}

} // namespace

std::optional<quint32> ParseAddress(const QString& text)
{
    if (badOctet(text) != 0) return std::nullopt;
    quint32 value = 0;
    for (const QString& p : text.split(u'.')) value = (value << 8) | quint32(p.toUInt());
    return value;
}

QString FormatAddress(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
}

int PrefixLength(quint32 netmask)
{
    int n = 0;
    while (n < 32 && (netmask & (0x80000000u >> n))) ++n;
    const quint32 expected = n == 0 ? 0 : ~quint32(0) << (32 - n);
    return netmask == expected ? n : -1;
}

TCheckResult CheckNewAddress(const QString& current, const QString& newAddress, const QString& netmask,
                             const QString& gateway)
{
    const auto cur = ParseAddress(current);
    if (!cur) return notAnAddress(fCurrent, current);
    const auto addr = ParseAddress(newAddress);
    if (!addr) return notAnAddress(fNew, newAddress);
    const auto mask = ParseAddress(netmask);
    if (!mask) return notAnAddress(fNetmask, netmask);
    const auto gw = ParseAddress(gateway);
    if (!gw) return notAnAddress(fGateway, gateway);

    // A mask of all zeros gives 0 and all ones gives 32. Both are refused by the range check, like
    // any other prefix outside 8 to 30.
    const int prefix = PrefixLength(*mask);
    if (prefix < 0)
        return TCheckResult::Fail(QStringLiteral("The Netmask \"%1\" is not valid: its 1 bits must all come first "
                                                 "(255.255.255.0, 255.255.0.0, 255.255.255.128, ...).")
                                      .arg(netmask),
                                  control(fNetmask));
    // A prefix of 31 or 32 leaves no address strictly between network and broadcast, so no server
    // address and gateway would fit.
    if (prefix < 8 || prefix > 30)
        return TCheckResult::Fail(QStringLiteral("The Netmask \"%1\" cannot be used for the server's network: it "
                                                 "must be between 255.0.0.0 and 255.255.255.252.")
                                      .arg(netmask),
                                  control(fNetmask));

    const QString why = unusableHost(*addr);
    if (!why.isEmpty())
        return TCheckResult::Fail(
            QStringLiteral("The New (Static) IP Address \"%1\" cannot be given to the server: %2.").arg(newAddress, why),
            control(fNew));
    const quint32 network = *addr & *mask;
    const quint32 broadcast = network | ~*mask;
    const QString range = QStringLiteral("%1 to %2").arg(FormatAddress(network + 1), FormatAddress(broadcast - 1));
    if (*addr == network || *addr == broadcast)
        return TCheckResult::Fail(QStringLiteral("The New (Static) IP Address \"%1\" is the %2 address of its network "
                                                 "with the netmask %3; the server needs one of %4.")
                                      .arg(newAddress, *addr == network ? QStringLiteral("network")
                                                                        : QStringLiteral("broadcast"),
                                           netmask, range),
                                  control(fNew));
    // The gateway must share the network bits of the new address and must be neither the network
    // nor the broadcast address.
    if ((*gw & *mask) != network || *gw == network || *gw == broadcast)
        return TCheckResult::Fail(QStringLiteral("The Gateway \"%1\" is not in the network of the New (Static) IP "
                                                 "Address with the netmask %2: it must be one of %3.")
                                      .arg(gateway, netmask, range),
                                  control(fGateway));
    if (*gw == *addr)
        return TCheckResult::Fail(QStringLiteral("The Gateway \"%1\" is the New (Static) IP Address itself: it must be "
                                                 "the router's address.")
                                      .arg(gateway),
                                  control(fGateway));
    return TCheckResult::Pass();
}

} // namespace NetworkChecks
