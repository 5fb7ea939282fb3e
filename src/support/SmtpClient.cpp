#include "support/SmtpClient.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <libetpan/libetpan.h>

#include <memory>

namespace tuckaway {

namespace {

enum class SmtpClientPhase { dialogue, auth, data };

struct SmtpClientLogContext {
    const SmtpConnectionLogger* logger = nullptr;
    SmtpClientPhase phase = SmtpClientPhase::dialogue;
};

void smtpClientLog(mailsmtp*, int logType, const char* text, size_t size, void* context) {
    auto* log = static_cast<SmtpClientLogContext*>(context);
    if (!log || !log->logger || !*log->logger || !text || size == 0) return;
    // Only plain dialogue: never the credentials, never the message.
    if (logType != MAILSTREAM_LOG_TYPE_DATA_RECEIVED && logType != MAILSTREAM_LOG_TYPE_DATA_SENT) return;
    if (log->phase == SmtpClientPhase::auth) return;
    if (log->phase == SmtpClientPhase::data && logType == MAILSTREAM_LOG_TYPE_DATA_SENT) return;
    std::string chunk(text, size);
    std::size_t start = 0;
    while (start < chunk.size()) {
        auto end = chunk.find('\n', start);
        if (end == std::string::npos) end = chunk.size();
        std::string line = chunk.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) (*log->logger)(line);
        start = end + 1;
    }
}

struct SmtpClientSessionDeleter {
    void operator()(mailsmtp* s) const { mailsmtp_free(s); }
};

void smtpClientSetServerName(mailstream_ssl_context* context, void* data) {
    mailstream_ssl_set_server_name(context, static_cast<char*>(data));
}

std::string smtpClientError(mailsmtp* session, const char* what, int code) {
    std::string text = std::string(what) + ": " + mailsmtp_strerror(code);
    if (session && session->response && *session->response) text += " (" + std::string(session->response) + ")";
    return text;
}

std::optional<std::string> smtpClientVerifyStream(mailsmtp* session, const std::string& host,
                                                  const std::string& caFile) {
    carray* chain = session->stream ? mailstream_get_certificate_chain(session->stream) : nullptr;
    std::vector<std::string> der;
    if (chain) {
        for (unsigned i = 0; i < carray_count(chain); ++i) {
            auto* s = static_cast<MMAPString*>(carray_get(chain, i));
            if (s) der.emplace_back(s->str, s->len);
        }
        mailstream_certificate_chain_free(chain);
    }
    return verifySmtpPeer(der, host, caFile);
}

}  // namespace

std::optional<std::string> verifySmtpPeer(const std::vector<std::string>& chainDer, const std::string& host,
                                          const std::string& caFile) {
    if (chainDer.empty()) return std::string("The mail server presented no certificate.");
    std::vector<gnutls_x509_crt_t> certs;
    const auto freeCerts = [&] {
        for (auto c : certs) gnutls_x509_crt_deinit(c);
    };
    for (const auto& d : chainDer) {
        gnutls_x509_crt_t crt = nullptr;
        if (gnutls_x509_crt_init(&crt) < 0) {
            freeCerts();
            return std::string("The mail server's certificate could not be read.");
        }
        gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(d.data())),
                             static_cast<unsigned>(d.size())};
        if (gnutls_x509_crt_import(crt, &datum, GNUTLS_X509_FMT_DER) < 0) {
            gnutls_x509_crt_deinit(crt);
            freeCerts();
            return std::string("The mail server's certificate could not be read.");
        }
        certs.push_back(crt);
    }
    gnutls_x509_trust_list_t trust = nullptr;
    if (gnutls_x509_trust_list_init(&trust, 0) < 0) {
        freeCerts();
        return std::string("The trust store could not be opened.");
    }
    const int added = caFile.empty()
                          ? gnutls_x509_trust_list_add_system_trust(trust, 0, 0)
                          : gnutls_x509_trust_list_add_trust_file(trust, caFile.c_str(), nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
    if (added <= 0) {
        gnutls_x509_trust_list_deinit(trust, 1);
        freeCerts();
        return caFile.empty() ? std::string("The system trust store holds no certificates.")
                              : "The CA file \"" + caFile + "\" holds no certificates.";
    }
    gnutls_typed_vdata_st checks[2] = {};
    checks[0].type = GNUTLS_DT_DNS_HOSTNAME;
    checks[0].data = reinterpret_cast<unsigned char*>(const_cast<char*>(host.c_str()));
    checks[0].size = 0;
    checks[1].type = GNUTLS_DT_KEY_PURPOSE_OID;
    checks[1].data = reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_SERVER));
    checks[1].size = 0;
    unsigned status = 0;
    const int rc = gnutls_x509_trust_list_verify_crt2(trust, certs.data(), static_cast<unsigned>(certs.size()),
                                                       checks, 2, 0, &status, nullptr);
    gnutls_x509_trust_list_deinit(trust, 1);
    freeCerts();
    if (rc < 0) return std::string("The mail server's certificate could not be verified: ") + gnutls_strerror(rc);
    if (status != 0) {
        gnutls_datum_t out{};
        std::string why = "The mail server's certificate is not trusted";
        if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &out, 0) == 0 && out.data) {
            // The library's sentences end in their own full stops and spaces:
            // the message ends in exactly one.
            std::string detail(reinterpret_cast<char*>(out.data), out.size);
            gnutls_free(out.data);
            while (!detail.empty() && (detail.back() == '.' || detail.back() == ' ' || detail.back() == '\n' ||
                                       detail.back() == '\0'))
                detail.pop_back();
            if (!detail.empty()) why += ": " + detail;
        }
        return why + ".";
    }
    return std::nullopt;
}

SmtpSendResult sendSmtpMail(const SmtpAccount& account, const std::string& envelopeFrom,
                            const std::string& envelopeTo, const std::string& data,
                            const SmtpConnectionLogger& logger) {
    if (auto missing = account.missing()) return {false, *missing};
    // The log context outlives the session, which may still log as it closes.
    SmtpClientLogContext log{&logger, SmtpClientPhase::dialogue};
    std::unique_ptr<mailsmtp, SmtpClientSessionDeleter> session(mailsmtp_new(0, nullptr));
    if (!session) return {false, "The mail connection could not be made."};
    mailsmtp_set_timeout(session.get(), 30);
    mailsmtp_set_logger(session.get(), smtpClientLog, &log);

    std::string host = account.host;
    int r = 0;
    if (account.security == SmtpAccount::Security::tls) {
        r = mailsmtp_ssl_connect_with_callback(session.get(), host.c_str(), account.port, smtpClientSetServerName,
                                               host.data());
        if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "Could not connect to the mail server", r)};
        if (auto why = smtpClientVerifyStream(session.get(), host, account.caFile)) return {false, *why};
        r = mailesmtp_ehlo(session.get());
        if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused EHLO", r)};
    } else {
        r = mailsmtp_socket_connect(session.get(), host.c_str(), account.port);
        if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "Could not connect to the mail server", r)};
        r = mailesmtp_ehlo(session.get());
        if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused EHLO", r)};
        if (!(session->esmtp & MAILSMTP_ESMTP_STARTTLS)) return {false, "The mail server does not offer STARTTLS."};
        r = mailsmtp_socket_starttls_with_callback(session.get(), smtpClientSetServerName, host.data());
        if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "STARTTLS failed", r)};
        if (auto why = smtpClientVerifyStream(session.get(), host, account.caFile)) return {false, *why};
        r = mailesmtp_ehlo(session.get());
        if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused EHLO", r)};
    }

    log.phase = SmtpClientPhase::auth;
    r = mailesmtp_auth_sasl(session.get(), "PLAIN", host.c_str(), nullptr, nullptr, account.user.c_str(),
                            account.user.c_str(), account.password.c_str(), nullptr);
    log.phase = SmtpClientPhase::dialogue;
    if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused the sign-in", r)};

    r = mailsmtp_mail(session.get(), envelopeFrom.c_str());
    if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused the sender", r)};
    r = mailsmtp_rcpt(session.get(), envelopeTo.c_str());
    if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused the recipient", r)};
    r = mailsmtp_data(session.get());
    if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused the message", r)};
    log.phase = SmtpClientPhase::data;
    r = mailsmtp_data_message(session.get(), data.data(), data.size());
    log.phase = SmtpClientPhase::dialogue;
    if (r != MAILSMTP_NO_ERROR) return {false, smtpClientError(session.get(), "The mail server refused the message", r)};
    mailsmtp_quit(session.get());
    return {true, ""};
}

}  // namespace tuckaway
