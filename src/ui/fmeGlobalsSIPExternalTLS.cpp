/*
 * Builds the TLS page of the external profile, one row per call in call order. Four rows use
 * reference hints and can follow a vars.xml variable: tls, tls-version, tls-sip-port and
 * tls-cert-dir. The other rows are fixed in external.xml. Unlike the internal TLS page, this page
 * has no ciphers row.
 */
#include "ui/fmeGlobalsSIPExternalTLS.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

TframeGlobalsSIPExtTLS::TframeGlobalsSIPExtTLS(QWidget* parent) : TframeGlobalsBase(parent)
{
    // TLS is a line edit that follows external_ssl_enable, while TLS Only is a check box.
    edtSIPExtTLS = AddEdit("edtSIPExtTLS", tr("TLS"), ExternalReferenceHint("tls", "external_ssl_enable"));
    edtSIPExtTLSVerifyInSubjects =
        AddEdit("edtSIPExtTLSVerifyInSubjects", tr("TLS Verify In Subjects"), ExternalHint("tls-verify-in-subjects"));
    chkSIPExtTLSOnly = AddCheck("chkSIPExtTLSOnly", tr("TLS Only"), ExternalHint("tls-only"));
    // sip_tls_version is shared with the internal TLS page, so both profiles can follow one
    // variable.
    edtSIPExtTLSVersion =
        AddEdit("edtSIPExtTLSVersion", tr("TLS Version"), ExternalReferenceHint("tls-version", "sip_tls_version"));
    edtSIPExtTLSBindParams = AddEdit("edtSIPExtTLSBindParams", tr("TLS Bind Params"), ExternalHint("tls-bind-params"));
    edtSIPExtTLSSIPPort =
        AddEdit("edtSIPExtTLSSIPPort", tr("TLS SIP Port"), ExternalReferenceHint("tls-sip-port", "external_tls_port"));
    edtSIPExtTLSCertDir =
        AddEdit("edtSIPExtTLSCertDir", tr("TLS Cert Dir"), ExternalReferenceHint("tls-cert-dir", "external_ssl_dir"));
    edtSIPExtTLSPassPhrase = AddEdit("edtSIPExtTLSPassPhrase", tr("TLS Pass Phrase"), ExternalHint("tls-passphrase"));
    chkSIPExtTLSVerifyDate = AddCheck("chkSIPExtTLSVerifyDate", tr("TLS Verify date"), ExternalHint("tls-verify-date"));
    edtSIPExtTLSVerifyPolicy =
        AddEdit("edtSIPExtTLSVerifyPolicy", tr("TLS Verify Policy"), ExternalHint("tls-verify-policy"));
    // Verify depth runs from 0 to 1000.
    seSIPExtTLSVerifyDepth =
        AddSpin("seSIPExtTLSVerifyDepth", tr("TLS Verify Depth"), 1000, ExternalHint("tls-verify-depth"));
}
