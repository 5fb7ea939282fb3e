#pragma once
// The feedback mail's sending account: where the mail goes and how the
// application signs in. It comes from the application's configuration, never
// from the user defaults (which are attached to feedback and shown in the
// information window):
//
// - the file "smtp.conf" in the application's support folder, lines of
//   "key = value" ('#' starts a comment line), and then
// - the environment, whose TUCKAWAY_SMTP_* variables override the file.
//
// | key (file)  | environment              | meaning                                  |
// |-------------|--------------------------|------------------------------------------|
// | host        | TUCKAWAY_SMTP_HOST       | server host name (also the TLS name)     |
// | port        | TUCKAWAY_SMTP_PORT       | port, default 465                        |
// | security    | TUCKAWAY_SMTP_SECURITY   | "tls" (from the start, default), "starttls" |
// | user        | TUCKAWAY_SMTP_USER       | account name; also the sender's mailbox  |
// | password    | TUCKAWAY_SMTP_PASSWORD   | account password (no default)            |
// | sender      | TUCKAWAY_SMTP_SENDER     | sender's mailbox (default: user)         |
// | recipient   | TUCKAWAY_SMTP_RECIPIENT  | the store's mailbox                      |
// | recipientName | TUCKAWAY_SMTP_RECIPIENT_NAME | the store's display name           |
// | caFile      | TUCKAWAY_SMTP_CA_FILE    | PEM file of trusted CAs instead of the system's |
// | timeout     | TUCKAWAY_SMTP_TIMEOUT    | seconds one send may take in all, 1 to 60 (default 60) |
//
// The password is never logged.
//
// Any thread.

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tuckaway {

// The most one send may take, whatever the server does: connecting, the
// TLS handshake, every reply and the message's data together.
inline constexpr int kSmtpSendMaxSeconds = 60;

struct SmtpAccount {
    enum class Security { tls, startTls };
    std::string host;
    std::uint16_t port = 465;
    Security security = Security::tls;
    std::string user;
    std::string password;
    std::string sender;
    std::string recipient;
    std::string recipientName;
    // Empty: the system's trust store.
    std::string caFile;
    // The whole send's deadline, 1 to kSmtpSendMaxSeconds.
    int timeoutSeconds = kSmtpSendMaxSeconds;

    // The first thing missing for a send ("no SMTP password is configured"),
    // or nothing when the account can be used.
    std::optional<std::string> missing() const;
};

// Reads "key = value" lines into `account` (unknown keys and malformed lines
// are skipped and reported through `problem`, which may be empty).
void readSmtpAccountText(std::string_view text, SmtpAccount& account,
                         const std::function<void(const std::string&)>& problem = {});

// Applies the TUCKAWAY_SMTP_* variables that `lookup` answers (a getenv).
void applySmtpAccountEnvironment(SmtpAccount& account,
                                 const std::function<std::optional<std::string>(const char*)>& lookup);

// The largest "smtp.conf" read.
inline constexpr std::size_t kSmtpAccountFileMaxBytes = 64u << 10;

// The account of this process: the file "smtp.conf" in `supportFolder`
// (when there is one), then the process environment. A file that is there
// but is no regular file of at most kSmtpAccountFileMaxBytes is left unread,
// with a line on the framework's diagnostics.
SmtpAccount loadSmtpAccount(const std::string& supportFolder);

}  // namespace tuckaway
