#pragma once
// Sending one rendered mail over SMTP with libetpan's client.
//
// The connection is TLS from the start (or STARTTLS where the account says
// so). libetpan checks no certificate itself, so before EHLO (and so before
// AUTH) the peer's chain is taken from the stream and verified with GnuTLS,
// together with the host name, against the system trust store or the
// account's CA file. A failed verification ends the send with an error.
// Authentication is SASL PLAIN.
//
// The whole send has one deadline, the account's timeoutSeconds (at most
// kSmtpSendMaxSeconds): when it passes, whatever the send waits on then
// (the server's name looked up, connecting, the TLS handshake, a reply, the
// message's data) ends, and the send fails with smtpTooSlowError(). A server
// that trickles its replies a byte at a time holds a send no longer than
// that. The reason is the clock's: a send that fails at or after its
// deadline's time failed for the deadline, whichever wait noticed it first.
//
// The server's name is looked up on a thread of its own (the look-up of the
// system's resolver cannot be interrupted), owned by the program's end
// (kit/ProgramEnd.h): the send stops waiting for it at its deadline or the
// program's end, and an answer that comes later goes nowhere. The send
// connects to the addresses it answered; a name that cannot be found ends
// the send with an error naming it.
//
// Every reply of the server is read within bounds: at most
// kSmtpReplyMaxLines lines and kSmtpReplyMaxBytes bytes (a longer one, an
// endless "220-" greeting for one, ends the send with an error). Of the
// server's own text an error shows only a short excerpt of valid UTF-8.
//
// The connection log holds the dialogue's commands and replies only: the
// AUTH exchange and the message data are never handed to the logger.
//
// Blocking; any thread but the main one in the application (the mailer runs
// it on a queue of its own). The libraries it uses are set up once, on the
// main thread as the program starts; the program's end (kit/ProgramEnd.h)
// ends a send under way by shutting its connection down, and the send then
// fails with smtpProgramEndedError().
//
// libetpan says why a TLS handshake failed with GnuTLS's gnutls_perror(),
// which writes to standard error: the program's own definition of that
// function (GnutlsPerror.cpp, which says why it works) takes the line to the
// log instead (category network, error).

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/SmtpAccount.h"

namespace tuckaway {

inline constexpr std::size_t kSmtpReplyMaxBytes = 64 * 1024;
inline constexpr std::size_t kSmtpReplyMaxLines = 100;
// Of a reply, the bytes kept for an error, and the characters shown of them.
inline constexpr std::size_t kSmtpReplyExcerptBytes = 512;
inline constexpr std::size_t kSmtpReplyExcerptCharacters = 120;

struct SmtpSendResult {
    bool ok = false;
    // Empty on success; otherwise a sentence for the user.
    std::string error;
};

// One line of the dialogue as sent or received (no line end).
using SmtpConnectionLogger = std::function<void(const std::string& line)>;

// Verifies a peer chain (DER certificates, leaf first) and host name with
// GnuTLS against the CA file (PEM) or, when it is empty, the system trust
// store. Nothing on success, else why it failed.
std::optional<std::string> verifySmtpPeer(const std::vector<std::string>& chainDer, const std::string& host,
                                          const std::string& caFile);

// The error of a send that its deadline of `seconds` ended.
std::string smtpTooSlowError(int seconds);
// The error of a send that the program's end ended (or that came after it).
std::string smtpProgramEndedError();

// One address of the server, as the look-up of its name answers.
struct SmtpServerAddress {
    int family = AF_UNSPEC;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t size = 0;
};

// The look-up of the server's name: the addresses of `host` for a TCP
// connection to `port`; none when the name cannot be found. It may block as
// long as it likes: it runs on a thread of its own. Any function of this
// kind may run after the send that asked has returned, and must hold what
// it uses itself.
using SmtpNameLookup = std::function<std::vector<SmtpServerAddress>(const std::string& host, std::uint16_t port)>;
// The system's resolver (getaddrinfo), the look-up of every send by default.
std::vector<SmtpServerAddress> lookUpSmtpServer(const std::string& host, std::uint16_t port);

// Called on the send's thread the moment the server has taken the message
// (its reply to the message's data was positive): the send answers success
// from then on, however its goodbye goes, and whenever it returns.
using SmtpTaken = std::function<void()>;

// Sends `data` (a rendered message) from `envelopeFrom` to `envelopeTo`,
// finding the server's addresses with `lookup` (empty: lookUpSmtpServer).
SmtpSendResult sendSmtpMail(const SmtpAccount& account, const std::string& envelopeFrom,
                            const std::string& envelopeTo, const std::string& data,
                            const SmtpConnectionLogger& logger = {}, const SmtpNameLookup& lookup = {},
                            const SmtpTaken& taken = {});

}  // namespace tuckaway
