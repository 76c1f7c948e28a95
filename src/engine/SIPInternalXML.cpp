/*
 * Holds the settings of the internal SIP profile, stores them in a record file and writes the
 * profile XML. The key table drives KxProfile::Load and Save. GenerateXML writes each field
 * through the matching Param overload and adds fixed parameters that have no field. Domain is not
 * in the table, so the caller sets it before GenerateXML. ForcedDomain can then replace $${domain}
 * in the three force-*-domain parameters, while the record keeps the setting as written.
 */
#include "engine/SIPInternalXML.h"
#include "engine/SIPProfileSettings.h"

#include "store/IniFile.h"
#include "store/Store.h"

namespace {
using S = TSIPInternalXML;
using Setting = KxProfile::Setting<S>;

// Record file keys in the order a new internal.six lists them.
const std::vector<Setting>& recordKeys()
{
    // Gives the order of Save's walk. Each variant alternative selects the string, integer or
    // Boolean read and write. AuthCalls and TLS are string fields here, so the record can hold a
    // variable reference instead of a Boolean.
    static const std::vector<Setting> keys = {
        {"Context", &S::Context},
        {"rfc2833pt", &S::rfc2833pt},
        {"SIPPort", &S::SIPPort},
        {"DialPlan", &S::DialPlan},
        {"DTMFDuration", &S::DTMFDuration},
        {"InboundCodecPrefs", &S::InboundCodecPrefs},
        {"OutboundCodecPrefs", &S::OutboundCodecPrefs},
        {"RTPTimerName", &S::RTPTimerName},
        {"RTPIP", &S::RTPIP},
        {"SIPIP", &S::SIPIP},
        {"HoldMusic", &S::HoldMusic},
        {"ApplyNatAcl", &S::ApplyNatAcl},
        {"ApplyInboundAcl", &S::ApplyInboundAcl},
        {"LocalNetworkAcl", &S::LocalNetworkAcl},
        {"LogAuthFailures", &S::LogAuthFailures},
        {"RecordPath", &S::RecordPath},
        {"RecordTemplate", &S::RecordTemplate},
        {"ManagePresence", &S::ManagePresence},
        {"PresenceHosts", &S::PresenceHosts},
        {"PresencePrivacy", &S::PresencePrivacy},
        {"InboundCodecNegotiation", &S::InboundCodecNegotiation},
        {"TLS", &S::TLS},
        {"TLSOnly", &S::TLSOnly},
        {"TLSBindParams", &S::TLSBindParams},
        {"TLSSIPPort", &S::TLSSIPPort},
        {"TLSCertDir", &S::TLSCertDir},
        {"TLSPassphrase", &S::TLSPassphrase},
        {"TLSVerifyDate", &S::TLSVerifyDate},
        {"TLSVerifyPolicy", &S::TLSVerifyPolicy},
        {"TLSVerifyDepth", &S::TLSVerifyDepth},
        {"TLSVerifyInSubjects", &S::TLSVerifyInSubjects},
        {"TLSVersion", &S::TLSVersion},
        {"TLSCiphers", &S::TLSCiphers},
        {"InboundLateNegotiation", &S::InboundLateNegotiation},
        {"InboundZRTPPassthru", &S::InboundZRTPPassthru},
        {"NonceTTL", &S::NonceTTL},
        {"AuthCalls", &S::AuthCalls},
        {"InboundRegForceMatchingUsername", &S::InboundRegForceMatchingUsername},
        {"AuthAllPackets", &S::AuthAllPackets},
        {"ExtRTPIP", &S::ExtRTPIP},
        {"ExtSIPIP", &S::ExtSIPIP},
        {"RTPTimeoutSec", &S::RTPTimeoutSec},
        {"RTPHoldTimeoutSec", &S::RTPHoldTimeoutSec},
        {"ForceRegisterDomain", &S::ForceRegisterDomain},
        {"ForceSubscriptionDomain", &S::ForceSubscriptionDomain},
        {"ForceRegisterDbDomain", &S::ForceRegisterDbDomain},
        {"ChallengeRealm", &S::ChallengeRealm},
    };
    return keys;
}
} // namespace

// These are the fallbacks while a key is missing from the record, since Load reads with the
// current value as default. Most are $${name} references the pre-processor resolves: SIPPort
// becomes whatever vars.xml sets for internal_sip_port. RecordTemplate uses single-dollar ${...},
// which the $${name} substitution does not match, so it reaches the profile as written.
// TLSPassphrase and TLSVerifyInSubjects are not initialised and start empty.
TSIPInternalXML::TSIPInternalXML()
    : Context(QStringLiteral("public")),
      rfc2833pt(101),
      SIPPort(QStringLiteral("$${internal_sip_port}")),
      DialPlan(QStringLiteral("XML")),
      DTMFDuration(2000),
      InboundCodecPrefs(QStringLiteral("$${global_codec_prefs}")),
      OutboundCodecPrefs(QStringLiteral("$${global_codec_prefs}")),
      LogAuthFailures(true),
      RTPTimerName(QStringLiteral("soft")),
      RTPIP(QStringLiteral("$${local_ip_v4}")),
      SIPIP(QStringLiteral("$${local_ip_v4}")),
      HoldMusic(QStringLiteral("$${hold_music}")),
      ApplyNatAcl(QStringLiteral("nat.auto")),
      ApplyInboundAcl(QStringLiteral("domains")),
      LocalNetworkAcl(QStringLiteral("localnet.auto")),
      RecordPath(QStringLiteral("$${recordings_dir}")),
      RecordTemplate(QStringLiteral("${caller_id_number}.${target_domain}.${strftime(%Y-%m-%d-%H-%M-%S)}.wav")),
      ManagePresence(true),
      PresenceHosts(QStringLiteral("$${domain},$${local_ip_v4}")),
      PresencePrivacy(QStringLiteral("$${presence_privacy}")),
      InboundCodecNegotiation(QStringLiteral("generous")),
      TLS(QStringLiteral("$${internal_ssl_enable}")),
      TLSOnly(false),
      TLSBindParams(QStringLiteral("transport=tls")),
      TLSSIPPort(QStringLiteral("$${internal_tls_port}")),
      TLSCertDir(QStringLiteral("$${internal_ssl_dir}")),
      TLSVerifyDate(true),
      TLSVerifyPolicy(QStringLiteral("none")),
      TLSVerifyDepth(2),
      TLSVersion(QStringLiteral("$${sip_tls_version}")),
      TLSCiphers(QStringLiteral("$${sip_tls_ciphers}")),
      InboundLateNegotiation(true),
      InboundZRTPPassthru(true),
      NonceTTL(60),
      AuthCalls(QStringLiteral("$${internal_auth_calls}")),
      InboundRegForceMatchingUsername(true),
      AuthAllPackets(false),
      ExtRTPIP(QStringLiteral("auto-nat")),
      ExtSIPIP(QStringLiteral("auto-nat")),
      RTPTimeoutSec(300),
      RTPHoldTimeoutSec(1800),
      ForceRegisterDomain(QStringLiteral("$${domain}")),
      ForceSubscriptionDomain(QStringLiteral("$${domain}")),
      ForceRegisterDbDomain(QStringLiteral("$${domain}")),
      ChallengeRealm(QStringLiteral("auto_from"))
{
}

// Forwards to the shared conversion that the bool overload of Param uses, so the record and the
// profile agree on the Boolean text.
QString TSIPInternalXML::BoolToText(bool value) { return KxProfile::BoolToText(value); }

void TSIPInternalXML::LoadFromFile(const QString& fileName)
{
    // Keys absent from the file keep the constructor defaults or earlier values.
    KxProfile::Load(*this, recordKeys(), TIniFile(fileName));
}

void TSIPInternalXML::SaveToFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    KxProfile::Save(*this, recordKeys(), ini);
    // Save only calls the write methods of ini; this call follows so the keys reach fileName.
    ini.UpdateFile();
}

QString TSIPInternalXML::ForcedDomain(const QString& setting) const
{
    // Domain wins only when it is non-empty and the setting, trimmed and compared without case, is
    // exactly $${domain}. Example with Domain "pbx.lan": " $${DOMAIN} " gives "pbx.lan", and
    // "$${domain}.x" is returned unchanged. With Domain empty, every setting passes through as it
    // is.
    if (!Domain.isEmpty() && setting.trimmed().compare(QLatin1String("$${domain}"), Qt::CaseInsensitive) == 0)
        return Domain;
    return setting;
}

void TSIPInternalXML::GenerateXML(const QString& fileName)
{
    using KxProfile::Param;
    // One element per output line. debug, sip-trace, sip-capture, the watchdog parameters and
    // forward-unsolicited-mwi-notify have no field or record key, so they are always written with
    // these literal values. The comment lines are literals and are not escaped, unlike values
    // passed to Param, which go through Store::XmlEscape.
    QStringList x;
    // auth-calls takes the QString overload of Param here, so the text (by default
    // $${internal_auth_calls}) is written instead of a Boolean word. The three force-*-domain
    // values pass through ForcedDomain only at this point; the stored fields are never changed.
    x << QStringLiteral("<profile name=\"internal\">")
      << QStringLiteral("  <aliases>")
      << QStringLiteral("    <!--")
      << QStringLiteral("        <alias name=\"default\"/>")
      << QStringLiteral("    -->")
      << QStringLiteral("  </aliases>")
      << QStringLiteral("  <!-- Outbound Registrations -->")
      << QStringLiteral("  <gateways>")
      << QStringLiteral("    <!-- Trunks are gateways of the external profile. -->")
      << QStringLiteral("  </gateways>")
      << QString()
      << QStringLiteral("  <domains>")
      << QStringLiteral("    <domain name=\"all\" alias=\"true\" parse=\"false\"/>")
      << QStringLiteral("  </domains>")
      << QString()
      << QStringLiteral("  <settings>")
      << QString()
      << Param("debug", QStringLiteral("0"))
      << Param("sip-trace", QStringLiteral("no"))
      << Param("sip-capture", QStringLiteral("no"))
      << Param("watchdog-enabled", QStringLiteral("no"))
      << Param("watchdog-step-timeout", QStringLiteral("30000"))
      << Param("watchdog-event-timeout", QStringLiteral("30000"))
      << QString()
      << Param("log-auth-failures", LogAuthFailures)
      << Param("forward-unsolicited-mwi-notify", QStringLiteral("false"))
      << QString()
      << Param("context", Context)
      << Param("rfc2833-pt", rfc2833pt)
      << QStringLiteral("    <!-- port to bind to for sip traffic -->")
      << Param("sip-port", SIPPort)
      << Param("dialplan", DialPlan)
      << Param("dtmf-duration", DTMFDuration)
      << Param("inbound-codec-prefs", InboundCodecPrefs)
      << Param("outbound-codec-prefs", OutboundCodecPrefs)
      << Param("rtp-timer-name", RTPTimerName)
      << QStringLiteral("    <!-- ip address to use for rtp, DO NOT USE HOSTNAMES ONLY IP ADDRESSES -->")
      << Param("rtp-ip", RTPIP)
      << QStringLiteral("    <!-- ip address to bind to, DO NOT USE HOSTNAMES ONLY IP ADDRESSES -->")
      << Param("sip-ip", SIPIP)
      << Param("hold-music", HoldMusic)
      << Param("apply-nat-acl", ApplyNatAcl)
      << Param("apply-inbound-acl", ApplyInboundAcl)
      << Param("local-network-acl", LocalNetworkAcl)
      << Param("record-path", RecordPath)
      << Param("record-template", RecordTemplate)
      << QStringLiteral("    <!--enable to use presence -->")
      << Param("manage-presence", ManagePresence)
      << Param("presence-hosts", PresenceHosts)
      << Param("presence-privacy", PresencePrivacy)
      << QStringLiteral("    <!--set to \"greedy\" if you want your codec list to take precedence -->")
      << Param("inbound-codec-negotiation", InboundCodecNegotiation)
      << QStringLiteral("    <!-- TLS: disabled by default, set to \"true\" to enable -->")
      << Param("tls", TLS)
      << QStringLiteral("    <!-- Set to true to not bind on the normal sip-port but only on the TLS port -->")
      << Param("tls-only", TLSOnly)
      << QStringLiteral("    <!-- additional bind parameters for TLS -->")
      << Param("tls-bind-params", TLSBindParams)
      << QStringLiteral("    <!-- Port to listen on for TLS requests. (5061 will be used if unspecified) -->")
      << Param("tls-sip-port", TLSSIPPort)
      << QStringLiteral("    <!-- Location of the agent.pem and cafile.pem ssl certificates (needed for TLS server) -->")
      << Param("tls-cert-dir", TLSCertDir)
      << QStringLiteral("    <!-- Optionally set the passphrase password used by openSSL to encrypt/decrypt TLS private key files -->")
      << Param("tls-passphrase", TLSPassphrase)
      << QStringLiteral("    <!-- Verify the date on TLS certificates -->")
      << Param("tls-verify-date", TLSVerifyDate)
      << Param("tls-verify-policy", TLSVerifyPolicy)
      << Param("tls-verify-depth", TLSVerifyDepth)
      << Param("tls-verify-in-subjects", TLSVerifyInSubjects)
      << Param("tls-version", TLSVersion)
      << Param("tls-ciphers", TLSCiphers)
      << Param("inbound-late-negotiation", InboundLateNegotiation)
      << Param("inbound-zrtp-passthru", InboundZRTPPassthru)
      << Param("nonce-ttl", NonceTTL)
      << Param("auth-calls", AuthCalls)
      << Param("inbound-reg-force-matching-username", InboundRegForceMatchingUsername)
      << Param("auth-all-packets", AuthAllPackets)
      << Param("ext-rtp-ip", ExtRTPIP)
      << Param("ext-sip-ip", ExtSIPIP)
      << Param("rtp-timeout-sec", RTPTimeoutSec)
      << Param("rtp-hold-timeout-sec", RTPHoldTimeoutSec)
      << Param("force-register-domain", ForcedDomain(ForceRegisterDomain))
      << Param("force-subscription-domain", ForcedDomain(ForceSubscriptionDomain))
      << Param("force-register-db-domain", ForcedDomain(ForceRegisterDbDomain))
      << Param("challenge-realm", ChallengeRealm)
      << QStringLiteral("  </settings>")
      << QStringLiteral("</profile>");
    // XMLText is replaced by exactly the lines passed to Store::WriteGeneratedFile.
    XMLText = x;
    Store::WriteGeneratedFile(fileName, XMLText);
}
