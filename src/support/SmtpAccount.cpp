/*
 * Builds the feedback mail's SMTP account from "key = value" text and from environment variables.
 * Both sources go through one setter that checks each key and value, so a rejected value leaves
 * that field as it was. loadSmtpAccount applies the support folder's file first and then the
 * environment, so a variable overrides the file. An empty sender then takes the user's value.
 */
#include "support/SmtpAccount.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "kit/Diagnostics.h"
#include "kit/RegularFile.h"

namespace tuckaway {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so a line ending in CRLF parses like
// one ending in LF. An all-blank input gives an empty view.
std::string_view smtpAccountTrim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Returns false for an unknown key or a rejected value, and in that case the account is left
// unchanged.
bool smtpAccountSet(SmtpAccount& account, std::string_view key, const std::string& value) {
    if (key == "host") {
        account.host = value;
    } else if (key == "port") {
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
        // The end check rejects trailing text. For example "25x" stops at 'x' and fails, "0" and
        // "65536" fail the range, and "587" is stored.
        if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) return false;
        account.port = static_cast<std::uint16_t>(port);
    } else if (key == "security") {
        if (value == "tls")
            account.security = SmtpAccount::Security::tls;
        else if (value == "starttls")
            account.security = SmtpAccount::Security::startTls;
        else
            return false;
    } else if (key == "user") {
        account.user = value;
    } else if (key == "password") {
        account.password = value;
    } else if (key == "sender") {
        account.sender = value;
    } else if (key == "recipient") {
        account.recipient = value;
    } else if (key == "recipientName") {
        account.recipientName = value;
    } else if (key == "caFile") {
        account.caFile = value;
    } else if (key == "timeout") {
        int seconds = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Timeouts are accepted from 1 up to kSmtpSendMaxSeconds inclusive, so "0" and "61" are
        // rejected while "60" is kept.
        if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > kSmtpSendMaxSeconds)
            return false;
        account.timeoutSeconds = seconds;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Fields are checked in a fixed order and only the first gap is reported. Port, security and
// sender are not checked, because each of them has a default or a fallback.
std::optional<std::string> SmtpAccount::missing() const {
    if (host.empty()) return std::string("No SMTP server is configured for feedback.");
    if (user.empty()) return std::string("No SMTP account is configured for feedback.");
    if (password.empty()) return std::string("No SMTP password is configured for feedback.");
    if (recipient.empty()) return std::string("No recipient is configured for feedback.");
    return std::nullopt;
}

void readSmtpAccountText(std::string_view text, SmtpAccount& account,
                         const std::function<void(const std::string&)>& problem) {
    // Blank and comment lines are counted too, so a reported number matches the line in the file.
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without '\n' is still read, while a trailing '\n' ends the loop without
        // adding an empty line.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++lineNumber;
        line = smtpAccountTrim(line);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        // The value is never quoted in a problem: it may be the password.
        if (eq == std::string_view::npos) {
            if (problem) problem("line " + std::to_string(lineNumber) + " has no '='");
            continue;
        }
        // Only the first '=' splits the line. For example "password = a=b" gives the key
        // "password" and the value "a=b".
        const std::string_view key = smtpAccountTrim(line.substr(0, eq));
        const std::string value(smtpAccountTrim(line.substr(eq + 1)));
        if (!smtpAccountSet(account, key, value) && problem)
            problem("line " + std::to_string(lineNumber) + ": unknown key or bad value for \"" + std::string(key) +
                    "\"");
    }
}

void applySmtpAccountEnvironment(SmtpAccount& account,
                                 const std::function<std::optional<std::string>(const char*)>& lookup) {
    static constexpr std::pair<const char*, const char*> kVariables[] = {
        {"TUCKAWAY_SMTP_HOST", "host"},           {"TUCKAWAY_SMTP_PORT", "port"},
        {"TUCKAWAY_SMTP_SECURITY", "security"},   {"TUCKAWAY_SMTP_USER", "user"},
        {"TUCKAWAY_SMTP_PASSWORD", "password"},   {"TUCKAWAY_SMTP_SENDER", "sender"},
        {"TUCKAWAY_SMTP_RECIPIENT", "recipient"}, {"TUCKAWAY_SMTP_RECIPIENT_NAME", "recipientName"},
        {"TUCKAWAY_SMTP_CA_FILE", "caFile"},     {"TUCKAWAY_SMTP_TIMEOUT", "timeout"},
    };
    // A variable with a bad value is dropped silently, so the file's value, or the default, stays
    // in place.
    for (const auto& [variable, key] : kVariables)
        if (auto value = lookup(variable)) smtpAccountSet(account, key, *value);
}

SmtpAccount loadSmtpAccount(const std::string& supportFolder) {
    SmtpAccount account;
    if (!supportFolder.empty()) {
        const std::string path = supportFolder + "/smtp.conf";
        // A missing file is not an error. Any other read failure is reported with the path and the
        // reader's error only.
        const kit::RegularFile file = kit::readRegularFile(path, kSmtpAccountFileMaxBytes);
        if (file)
            readSmtpAccountText(file.bytes, account);
        else if (file.status != kit::RegularFile::Status::missing)
            kit::reportDiagnostic("SMTP account file " + path + " cannot be read: " + file.error);
    }
    applySmtpAccountEnvironment(account, [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    });
    // The fallback runs after both sources, so a user set by either the file or the environment
    // can supply the sender.
    if (account.sender.empty()) account.sender = account.user;
    return account;
}

}  // namespace tuckaway
