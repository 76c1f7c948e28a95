/*
 * Builds the TLS page of the internal profile. Its rows match the external TLS page, except that
 * TLS Only comes after TLS Version and an extra ciphers row follows sip_tls_ciphers. The reference
 * rows follow internal_ssl_enable, sip_tls_version, sip_tls_ciphers, internal_tls_port and
 * internal_ssl_dir.
 */
#include "ui/fmeGlobalsSIPInternalTLS.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

TframeGlobalsSIPIntTLS::TframeGlobalsSIPIntTLS(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtSIPIntTLS = AddEdit("edtSIPIntTLS", tr("TLS"), InternalReferenceHint("tls", "internal_ssl_enable"));
    edtSIPIntTLSVerifyInSubjects =
        AddEdit("edtSIPIntTLSVerifyInSubjects", tr("TLS Verify In Subjects"), InternalHint("tls-verify-in-subjects"));
    // Follows the same sip_tls_version variable as the external TLS page.
    edtSIPIntTLSVersion =
        AddEdit("edtSIPIntTLSVersion", tr("TLS Version"), InternalReferenceHint("tls-version", "sip_tls_version"));
    chkSIPIntTLSOnly = AddCheck("chkSIPIntTLSOnly", tr("TLS Only"), InternalHint("tls-only"));
    edtSIPIntTLSBindParams = AddEdit("edtSIPIntTLSBindParams", tr("TLS Bind Params"), InternalHint("tls-bind-params"));
    edtSIPIntTLSCiphers =
        AddEdit("edtSIPIntTLSCiphers", tr("TLS Ciphers"), InternalReferenceHint("tls-ciphers", "sip_tls_ciphers"));
    edtSIPIntTLSSIPPort =
        AddEdit("edtSIPIntTLSSIPPort", tr("TLS SIP Port"), InternalReferenceHint("tls-sip-port", "internal_tls_port"));
    edtSIPIntTLSCertDir =
        AddEdit("edtSIPIntTLSCertDir", tr("TLS Cert Dir"), InternalReferenceHint("tls-cert-dir", "internal_ssl_dir"));
    edtSIPIntTLSPassPhrase = AddEdit("edtSIPIntTLSPassPhrase", tr("TLS Pass Phrase"), InternalHint("tls-passphrase"));
    chkSIPIntTLSVerifyDate = AddCheck("chkSIPIntTLSVerifyDate", tr("TLS Verify date"), InternalHint("tls-verify-date"));
    edtSIPIntTLSVerifyPolicy =
        AddEdit("edtSIPIntTLSVerifyPolicy", tr("TLS Verify Policy"), InternalHint("tls-verify-policy"));
    // Verify depth runs from 0 to 1000.
    seSIPIntTLSVerifyDepth =
        AddSpin("seSIPIntTLSVerifyDepth", tr("TLS Verify Depth"), 1000, InternalHint("tls-verify-depth"));
}
