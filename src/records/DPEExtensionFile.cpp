/*
 * Builds the parts the two extension dialplan entry kinds share. RequiredKeys names the keys their
 * SaveToIni writes. Lines returns the dialplan file as lines, which their GenerateXML stores and
 * writes; Lines itself writes nothing and keeps no state.
 */
#include "records/DPEExtensionFile.h"
#include "store/Store.h"

namespace DPEExtensionFile {

QStringList RequiredKeys()
{
    return {QStringLiteral("Id"), QStringLiteral("Call_Timeout"), QStringLiteral("DialplanEntryType"),
            QStringLiteral("ExtToRing"), QStringLiteral("Name"), QStringLiteral("NumberDialled"),
            QStringLiteral("Ringback")};
}

QStringList Lines(const QString& name, int numberDialled, int callTimeout, const QString& country,
                  bool withVoicemail, int extToRing, const QString& domain)
{
    // Any negative extToRing means unset and falls back to the dialled number. For example,
    // extToRing -1 with numberDialled 1001 rings 1001, while extToRing 1002 rings 1002; 0 counts
    // as set.
    const QString ext = QString::number(extToRing >= 0 ? extToRing : numberDialled);
    // An empty domain becomes ${domain_name}, a single-dollar reference the engine resolves for
    // each call. A given domain is escaped and used in both the bridge and the voicemail line.
    const QString d = domain.isEmpty() ? QStringLiteral("${domain_name}") : Store::XmlEscape(domain);
    QStringList l;
    l << QStringLiteral("<include>");
    l << QStringLiteral("  <extension name=\"%1\">").arg(Store::XmlLiteral(name));
    l << QStringLiteral("    <condition field=\"destination_number\" expression=\"^(%1)$\">").arg(numberDialled);
    l << QStringLiteral("      <action application=\"export\" data=\"dialed_extension=%1\"/>").arg(ext);
    l << QStringLiteral("      <!-- bind_meta_app can have these args <key> [a|b|ab] [a|b|o|s] <app> -->");
    l << QStringLiteral("      <action application=\"bind_meta_app\" data=\"1 b s execute_extension::dx XML features\"/>");
    l << QStringLiteral("      <action application=\"bind_meta_app\" data=\"2 b s record_session::$${recordings_dir}/${caller_id_number}.${strftime(%Y-%m-%d-%H-%M-%S)}.wav\"/>");
    l << QStringLiteral("      <action application=\"bind_meta_app\" data=\"3 b s execute_extension::cf XML features\"/>");
    l << QStringLiteral("      <action application=\"bind_meta_app\" data=\"4 b s execute_extension::att_xfer XML features\"/>");
    // The ringback variable name is the country text plus -ring; for example, country us gives
    // ${us-ring}. The country is escaped but not checked.
    l << QStringLiteral("      <action application=\"set\" data=\"ringback=${") + Store::XmlEscape(country)
             + QStringLiteral("-ring}\"/>");
    l << QStringLiteral("      <action application=\"set\" data=\"transfer_ringback=$${hold_music}\"/>");
    l << QStringLiteral("      <action application=\"set\" data=\"call_timeout=%1\"/>").arg(callTimeout);
    l << QStringLiteral("      <!-- <action application=\"set\" data=\"sip_exclude_contact=${network_addr}\"/> -->");
    l << QStringLiteral("      <action application=\"set\" data=\"hangup_after_bridge=true\"/>");
    l << QStringLiteral("      <!--<action application=\"set\" data=\"continue_on_fail=NORMAL_TEMPORARY_FAILURE,USER_BUSY,NO_ANSWER,TIMEOUT,NO_ROUTE_DESTINATION\"/> -->");
    l << QStringLiteral("      <action application=\"set\" data=\"continue_on_fail=true\"/>");
    // These hash inserts run before the bridge. Under keys built from the call's domain, they
    // record the caller and the call uuid for the dialled extension, its callgroup and a global
    // slot.
    l << QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-call_return/${dialed_extension}/${caller_id_number}\"/>");
    l << QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial_ext/${dialed_extension}/${uuid}\"/>");
    l << QStringLiteral("      <action application=\"set\" data=\"called_party_callgroup=${user_data(${dialed_extension}@${domain_name} var callgroup)}\"/>");
    l << QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial_ext/${called_party_callgroup}/${uuid}\"/>");
    l << QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial_ext/global/${uuid}\"/>");
    l << QStringLiteral("      <!--<action application=\"export\" data=\"nolocal:sip_secure_media=${user_data(${dialed_extension}@${domain_name} var sip_secure_media)}\"/>-->");
    l << QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial/${called_party_callgroup}/${uuid}\"/>");
    l << QStringLiteral("      <action application=\"bridge\" data=\"user/%1@%2\"/>").arg(ext, d);
    // With continue_on_fail and hangup_after_bridge set above, the lines after the bridge run only
    // when it does not connect. They answer, wait 1000 ms and, with voicemail, leave the caller in
    // ext's mailbox in domain d.
    l << QStringLiteral("      <action application=\"answer\"/>");
    l << QStringLiteral("      <action application=\"sleep\" data=\"1000\"/>");
    if (withVoicemail)
        l << QStringLiteral("      <action application=\"voicemail\" data=\"default %1 %2\"/>").arg(d, ext);
    l << QStringLiteral("    </condition>");
    l << QStringLiteral("  </extension>");
    l << QStringLiteral("</include>");
    return l;
}

} // namespace DPEExtensionFile
