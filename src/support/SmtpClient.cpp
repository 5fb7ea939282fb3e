#include "support/SmtpClient.h"

#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <libetpan/libetpan.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "kit/ProgramEnd.h"
#include "kit/SigpipeBlock.h"
#include "kit/Thread.h"
#include "kit/Utf8Text.h"

// libetpan's count of its users of SASL, which sets SASL up for the client
// on the first (it has no public header).
extern "C" void mailsasl_ref(void);

namespace tuckaway {

namespace {

// The libraries' global set-up runs once, on the main thread, as the program
// starts, and is held for the whole run: GnuTLS's (libetpan sets it up and
// ends it around each secure connection: with ours held that only counts),
// and Cyrus SASL's client set-up, which libetpan would otherwise make on the
// thread of the first send.
const bool smtpClientLibrariesReady = [] {
    const bool tls = gnutls_global_init() == GNUTLS_E_SUCCESS;
    mailsasl_ref();
    return tls;
}();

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

// --- Replies read within bounds ---------------------------------------------------------------
//
// libetpan reads a reply line by line into a buffer that grows without end,
// and a multi-line reply ("220-", "250-" ...) for as long as the server goes
// on. So the stream under the SMTP session is wrapped in a low-level driver
// of ours that counts what each reply brings (from one command written to the
// next) and fails the read once a reply passes its bounds: the session then
// ends with a stream error, having held at most the bound and one buffer.

struct SmtpClientReplyBound {
    std::size_t bytes = 0;
    std::size_t lines = 0;
    bool exceeded = false;
    std::string start;  // the first bytes of the reply under way, for the error
};

struct SmtpClientBoundedLow {
    mailstream_low* inner = nullptr;
    SmtpClientReplyBound* bound = nullptr;
};

SmtpClientBoundedLow* smtpClientBounded(mailstream_low* low) { return static_cast<SmtpClientBoundedLow*>(low->data); }

ssize_t smtpClientBoundedRead(mailstream_low* low, void* buffer, size_t count) {
    auto* b = smtpClientBounded(low);
    SmtpClientReplyBound& bound = *b->bound;
    if (bound.exceeded) return -1;
    // Never more than the reply may still bring, plus one byte to see it pass.
    count = std::min(count, kSmtpReplyMaxBytes + 1 - std::min(bound.bytes, kSmtpReplyMaxBytes));
    const ssize_t r = b->inner->driver->mailstream_read(b->inner, buffer, count);
    if (r <= 0) return r;
    const char* bytes = static_cast<const char*>(buffer);
    bound.bytes += static_cast<std::size_t>(r);
    bound.lines += static_cast<std::size_t>(std::count(bytes, bytes + r, '\n'));
    if (bound.start.size() < kSmtpReplyExcerptBytes)
        bound.start.append(bytes, std::min(static_cast<std::size_t>(r), kSmtpReplyExcerptBytes - bound.start.size()));
    if (bound.bytes > kSmtpReplyMaxBytes || bound.lines > kSmtpReplyMaxLines) {
        bound.exceeded = true;
        return -1;
    }
    return r;
}

ssize_t smtpClientBoundedWrite(mailstream_low* low, const void* buffer, size_t count) {
    auto* b = smtpClientBounded(low);
    // A command goes out: what comes next is its reply.
    b->bound->bytes = b->bound->lines = 0;
    b->bound->start.clear();
    return b->inner->driver->mailstream_write(b->inner, buffer, count);
}

int smtpClientBoundedClose(mailstream_low* low) { return mailstream_low_close(smtpClientBounded(low)->inner); }
int smtpClientBoundedFd(mailstream_low* low) { return mailstream_low_get_fd(smtpClientBounded(low)->inner); }
void smtpClientBoundedCancel(mailstream_low* low) { mailstream_low_cancel(smtpClientBounded(low)->inner); }
struct mailstream_cancel* smtpClientBoundedGetCancel(mailstream_low* low) {
    return mailstream_low_get_cancel(smtpClientBounded(low)->inner);
}
carray* smtpClientBoundedChain(mailstream_low* low) {
    return mailstream_low_get_certificate_chain(smtpClientBounded(low)->inner);
}
int smtpClientBoundedSetupIdle(mailstream_low* low) { return mailstream_low_setup_idle(smtpClientBounded(low)->inner); }
int smtpClientBoundedUnsetupIdle(mailstream_low* low) {
    return mailstream_low_unsetup_idle(smtpClientBounded(low)->inner);
}
int smtpClientBoundedInterruptIdle(mailstream_low* low) {
    return mailstream_low_interrupt_idle(smtpClientBounded(low)->inner);
}
void smtpClientBoundedFree(mailstream_low* low) {
    auto* b = smtpClientBounded(low);
    mailstream_low_free(b->inner);
    delete b;
    low->data = nullptr;
    free(low);  // made by mailstream_low_new (malloc)
}

mailstream_low_driver smtpClientBoundedDriver = {
    smtpClientBoundedRead,       smtpClientBoundedWrite,      smtpClientBoundedClose,
    smtpClientBoundedFd,         smtpClientBoundedFree,       smtpClientBoundedCancel,
    smtpClientBoundedGetCancel,  smtpClientBoundedChain,      smtpClientBoundedSetupIdle,
    smtpClientBoundedUnsetupIdle, smtpClientBoundedInterruptIdle,
};

// `inner` read within the bounds; takes it over (also when it fails: null).
mailstream_low* smtpClientBound(mailstream_low* inner, SmtpClientReplyBound& bound) {
    if (!inner) return nullptr;
    if (inner->driver == &smtpClientBoundedDriver) return inner;
    auto* data = new SmtpClientBoundedLow{inner, &bound};
    mailstream_low* low = mailstream_low_new(data, &smtpClientBoundedDriver);
    if (!low) {
        delete data;
        mailstream_low_free(inner);
    }
    return low;
}

// --- The whole send within one deadline ---------------------------------------------------------
//
// Each of libetpan's waits has a time-out of its own, but a server that
// trickles (a byte every few seconds) meets none of them, and the TLS
// handshake, the replies and the message's data add up. So one send has one
// deadline: from the start, a watch waits for it on a thread of its own and,
// should it pass, shuts the connection down, which ends whatever the send
// waits on then (a connect, a handshake, a read, a write) at once. The
// program's end shuts it down the same way, at once. The watch holds a
// duplicate of the socket: the session may close its own descriptor at any
// moment, and the duplicate keeps that number from being reused under the
// watch. The watch's thread is one of the program's (kit/ProgramEnd.h): the
// end tells it to return and joins it. It is disarmed before the send
// returns (closing its duplicate, under the lock it checks before it shuts
// anything down), so it no longer touches the connection, and it returns at
// once; the end, or the next thread started, joins it.
//
// Why a send failed is then the clock's to say, not the watch's: the watch
// and a wait of the send's own that runs out may wake in either order, and a
// wait the watch ended may notice it before the watch has said anything. A
// failure noticed at or after the deadline's time is the deadline's.
//
// The look-up of the server's name comes first, on a thread of its own (see
// smtpClientLookUp): the send waits for its answer until the deadline or the
// program's end, whichever comes first.

// The answer of one look-up, shared by the send and the look-up's thread:
// the thread may answer long after the send stopped waiting.
struct SmtpClientLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    bool programEnded = false;
    std::vector<SmtpServerAddress> addresses;
};

class SmtpClientDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit SmtpClientDeadline(int seconds)
        : seconds_(std::clamp(seconds, 1, kSmtpSendMaxSeconds)), at_(Clock::now() + std::chrono::seconds(seconds_)) {}
    ~SmtpClientDeadline() { disarm(); }
    SmtpClientDeadline(const SmtpClientDeadline&) = delete;
    SmtpClientDeadline& operator=(const SmtpClientDeadline&) = delete;

    int seconds() const { return seconds_; }
    // What is left of it, in whole milliseconds rounded up (0 once it
    // passed): a wait of that long ends at or after the deadline's time.
    int remainingMilliseconds() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    bool due() const { return Clock::now() >= at_; }

    // A failure of the send, noticed now: the deadline's when its time has
    // come. Only the send's own thread.
    SmtpSendResult failure(std::string error) {
        if (due()) late_ = true;
        cutByEnd_ = programEnded();
        return {false, std::move(error)};
    }
    // A wait that the deadline's time ended (however its end was noticed).
    void ranOut() { late_ = true; }
    // The send failed for its deadline.
    bool late() const { return late_; }
    // The send failed once the program's end had come.
    bool cutByEnd() const { return cutByEnd_; }

    // Waits for `lookup`'s answer until the deadline or the program's end;
    // none when either came first (the look-up goes on alone).
    std::optional<std::vector<SmtpServerAddress>> await(const std::shared_ptr<SmtpClientLookup>& lookup) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->programEnded) return std::nullopt;
            shared_->lookup = lookup;
        }
        std::unique_lock lock(lookup->mutex);
        if (!lookup->changed.wait_until(lock, at_, [&] { return lookup->answered || lookup->programEnded; }))
            ranOut();
        if (!lookup->answered) return std::nullopt;
        return std::move(lookup->addresses);
    }

    bool programEnded() {
        std::lock_guard lock(shared_->mutex);
        return shared_->programEnded;
    }

    // Follows the connection's socket `fd`, each one the send tries (the
    // first starts the watch); false once the program's end has come (the
    // watch is then not started: the end has begun).
    bool follow(int fd) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->programEnded) return false;
            if (shared_->watched >= 0) ::close(shared_->watched);
            shared_->watched = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        if (watching_) return true;
        watching_ = true;
        const auto watch = kit::ProgramEnd::startThread(
            "TK Mail Deadline",
            [shared = shared_, at = at_] {
                kit::setCurrentThreadName("TK Mail Deadline");
                std::unique_lock lock(shared->mutex);
                if (shared->changed.wait_until(lock, at, [&] { return shared->ended || shared->stopped; })) return;
                if (shared->watched >= 0) ::shutdown(shared->watched, SHUT_RDWR);
            },
            // The end shuts the connection down itself (programEnds()).
            [shared = shared_] {
                {
                    std::lock_guard lock(shared->mutex);
                    shared->stopped = true;
                }
                shared->changed.notify_all();
            });
        if (watch) return true;
        // The end had begun (its call of the send's hook may still be on
        // its way): the send ends for it.
        programEnds();
        return false;
    }
    // The program's end: the connection is shut down now, a look-up is no
    // longer waited for, and no other connection is made.
    void programEnds() {
        std::lock_guard lock(shared_->mutex);
        shared_->programEnded = true;
        if (shared_->watched >= 0) ::shutdown(shared_->watched, SHUT_RDWR);
        if (shared_->lookup) {
            {
                std::lock_guard answer(shared_->lookup->mutex);
                shared_->lookup->programEnded = true;
            }
            shared_->lookup->changed.notify_all();
        }
    }
    // Ends the watch; the deadline can no longer touch the connection (the
    // watch's thread returns without touching it, and the program's end
    // joins it).
    void disarm() {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->ended = true;
            if (shared_->watched >= 0) ::close(shared_->watched);
            shared_->watched = -1;
            shared_->lookup.reset();
        }
        shared_->changed.notify_all();
    }

private:
    // What the send shares with the watch's thread, which may still be on
    // its way out when the send has returned.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;    // disarmed: the watch leaves the connection alone
        bool stopped = false;  // the program's end told the watch to return
        bool programEnded = false;
        int watched = -1;
        std::shared_ptr<SmtpClientLookup> lookup;
    };

    const int seconds_;
    const Clock::time_point at_;
    bool late_ = false;
    bool cutByEnd_ = false;
    bool watching_ = false;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Starts looking `host` up with `lookup` on a thread of its own, which the
// program's end owns; its answer goes to the shared record only. None once
// the program's end has begun: then no look-up starts (nobody would wait
// for its answer, and the end would wait for its thread).
std::shared_ptr<SmtpClientLookup> smtpClientLookUp(const SmtpNameLookup& lookup, const std::string& host,
                                                   std::uint16_t port) {
    auto answer = std::make_shared<SmtpClientLookup>();
    const auto thread = kit::ProgramEnd::startThread("TK Mail Name Lookup", [answer, lookup, host, port] {
        kit::setCurrentThreadName("TK Mail Name Lookup");
        std::vector<SmtpServerAddress> found = lookup ? lookup(host, port) : lookUpSmtpServer(host, port);
        {
            std::lock_guard lock(answer->mutex);
            answer->addresses = std::move(found);
            answer->answered = true;
        }
        answer->changed.notify_all();
    });
    return thread ? answer : nullptr;
}

// A TCP connection to one of `addresses` within what is left of the
// deadline; -1 when none was made.
int smtpClientConnect(const std::vector<SmtpServerAddress>& addresses, SmtpClientDeadline& deadline) {
    for (const SmtpServerAddress& a : addresses) {
        const int fd = ::socket(a.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, a.protocol);
        if (fd < 0) continue;
        if (!deadline.follow(fd)) {
            ::close(fd);
            return -1;
        }
        int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.size);
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            const int ready = ::poll(&p, 1, deadline.remainingMilliseconds());
            if (ready == 0) deadline.ranOut();
            r = (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) ? 0 : -1;
        }
        if (r == 0) {
            // The stream's own reads and writes wait with their time-out.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        ::close(fd);
        if (deadline.due()) break;
    }
    return -1;
}

// What a person is shown of a server's text: a short excerpt.
std::string smtpClientServerText(std::string_view text) { return kit::utf8Excerpt(text, kSmtpReplyExcerptCharacters); }

std::string smtpClientError(mailsmtp* session, const char* what, int code, const SmtpClientReplyBound& bound) {
    if (bound.exceeded) {
        std::string text = std::string(what) + ": the reply was longer than " + std::to_string(kSmtpReplyMaxLines) +
                           " lines or " + std::to_string(kSmtpReplyMaxBytes) + " bytes";
        if (const std::string start = smtpClientServerText(bound.start); !start.empty())
            text += " (\u201C" + start + "\u201D)";
        return text + ".";
    }
    std::string text = std::string(what) + ": " + mailsmtp_strerror(code);
    if (session && session->response && *session->response)
        if (const std::string said = smtpClientServerText(session->response); !said.empty())
            text += " (" + said + ")";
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

namespace {

// The send itself, within `deadline` (which the connection is handed to).
// Every failure is told to the deadline as it is noticed.
SmtpSendResult smtpClientSend(const SmtpAccount& account, const std::string& envelopeFrom,
                              const std::string& envelopeTo, const std::string& data,
                              const SmtpConnectionLogger& logger, const SmtpNameLookup& lookup,
                              const SmtpTaken& taken, SmtpClientDeadline& deadline) {
    // libetpan's own waits are a backstop a second past the whole send's:
    // what ends a wait at the deadline is the deadline's watch.
    const int timeoutSeconds = deadline.seconds() + 1;
    // The log context and the reply bound outlive the session, which may
    // still log and read as it closes.
    SmtpClientLogContext log{&logger, SmtpClientPhase::dialogue};
    SmtpClientReplyBound bound;
    std::unique_ptr<mailsmtp, SmtpClientSessionDeleter> session(mailsmtp_new(0, nullptr));
    const auto failed = [&](std::string error) { return deadline.failure(std::move(error)); };
    const auto fail = [&](const char* what, int code) {
        return failed(smtpClientError(session.get(), what, code, bound));
    };
    if (!session) return failed("The mail connection could not be made.");
    mailsmtp_set_timeout(session.get(), timeoutSeconds);
    mailsmtp_set_logger(session.get(), smtpClientLog, &log);

    std::string host = account.host;
    const bool tls = account.security == SmtpAccount::Security::tls;
    // The server's addresses, as far as the deadline waits for them.
    std::optional<std::vector<SmtpServerAddress>> addresses;
    std::shared_ptr<SmtpClientLookup> lookingUp;
    try {
        lookingUp = smtpClientLookUp(lookup, host, account.port);
    } catch (const std::system_error&) {
        return failed("The mail connection could not be made.");
    }
    // The program's end had begun (its call of the send's hook may still
    // be on its way): the send ends for it.
    if (!lookingUp) {
        deadline.programEnds();
        return failed("The mail server's name was not looked up.");
    }
    addresses = deadline.await(lookingUp);
    // (The deadline's or the end's reason takes this one's place.)
    if (!addresses) return failed("The mail server's name was not looked up.");
    if (addresses->empty())
        return failed("Could not connect to the mail server: the server name \u201C" +
                      kit::utf8Excerpt(host, kSmtpReplyExcerptCharacters) + "\u201D could not be found.");
    // The connection is made here rather than by libetpan's connect calls,
    // so that the greeting is read within the bounds too.
    const int fd = smtpClientConnect(*addresses, deadline);
    if (fd < 0) return fail("Could not connect to the mail server", MAILSMTP_ERROR_CONNECTION_REFUSED);
    mailstream_low* inner = nullptr;
    if (tls) {
        inner = mailstream_low_ssl_open_with_callback_timeout(fd, timeoutSeconds, smtpClientSetServerName, host.data());
    } else if ((inner = mailstream_low_socket_open(fd))) {
        mailstream_low_set_timeout(inner, timeoutSeconds);
    }
    if (!inner) {
        ::close(fd);
        if (tls) return failed("Could not connect to the mail server: the secure connection could not be made.");
        return fail("Could not connect to the mail server", MAILSMTP_ERROR_MEMORY);
    }
    mailstream_low* low = smtpClientBound(inner, bound);
    mailstream* stream = low ? mailstream_new(low, 8192) : nullptr;
    if (!stream) {
        if (low) mailstream_low_close(low), mailstream_low_free(low);
        return fail("Could not connect to the mail server", MAILSMTP_ERROR_MEMORY);
    }
    if (tls) {
        // The peer is known before a word of SMTP is read or written.
        std::optional<std::string> why;
        carray* chain = mailstream_get_certificate_chain(stream);
        std::vector<std::string> der;
        if (chain) {
            for (unsigned i = 0; i < carray_count(chain); ++i)
                if (auto* c = static_cast<MMAPString*>(carray_get(chain, i))) der.emplace_back(c->str, c->len);
            mailstream_certificate_chain_free(chain);
        }
        if ((why = verifySmtpPeer(der, host, account.caFile))) {
            mailstream_close(stream);
            return failed(*why);
        }
    }
    // Takes the stream (and closes it when the greeting fails).
    int r = mailsmtp_connect(session.get(), stream);
    if (r != MAILSMTP_NO_ERROR) return fail("Could not connect to the mail server", r);
    r = mailesmtp_ehlo(session.get());
    if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused EHLO", r);
    if (!tls) {
        if (!(session->esmtp & MAILSMTP_ESMTP_STARTTLS)) return failed("The mail server does not offer STARTTLS.");
        r = mailsmtp_socket_starttls_with_callback(session.get(), smtpClientSetServerName, host.data());
        if (r != MAILSMTP_NO_ERROR) return fail("STARTTLS failed", r);
        // The TLS stream that took the connection's place is read within
        // the bounds as well.
        mailstream_low* secured = smtpClientBound(mailstream_get_low(session->stream), bound);
        if (!secured) return failed("The mail connection could not be made.");
        mailstream_set_low(session->stream, secured);
        if (auto why = smtpClientVerifyStream(session.get(), host, account.caFile)) return failed(*why);
        r = mailesmtp_ehlo(session.get());
        if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused EHLO", r);
    }

    log.phase = SmtpClientPhase::auth;
    r = mailesmtp_auth_sasl(session.get(), "PLAIN", host.c_str(), nullptr, nullptr, account.user.c_str(),
                            account.user.c_str(), account.password.c_str(), nullptr);
    log.phase = SmtpClientPhase::dialogue;
    if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused the sign-in", r);

    r = mailsmtp_mail(session.get(), envelopeFrom.c_str());
    if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused the sender", r);
    r = mailsmtp_rcpt(session.get(), envelopeTo.c_str());
    if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused the recipient", r);
    r = mailsmtp_data(session.get());
    if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused the message", r);
    log.phase = SmtpClientPhase::data;
    r = mailsmtp_data_message(session.get(), data.data(), data.size());
    log.phase = SmtpClientPhase::dialogue;
    if (r != MAILSMTP_NO_ERROR) return fail("The mail server refused the message", r);
    // The server has the message: sent, whatever becomes of the goodbye.
    if (taken) taken();
    mailsmtp_quit(session.get());
    return {true, ""};
}

}  // namespace

std::string smtpTooSlowError(int seconds) {
    return "The mail server was too slow: the mail was not sent within " +
           (seconds == 1 ? std::string("1 second") : std::to_string(seconds) + " seconds") + ".";
}

std::string smtpProgramEndedError() { return "The program ended before the mail was sent."; }

std::vector<SmtpServerAddress> lookUpSmtpServer(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<SmtpServerAddress> addresses;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (!a->ai_addr || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SmtpServerAddress address;
        address.family = a->ai_family;
        address.protocol = a->ai_protocol;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.size = a->ai_addrlen;
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

SmtpSendResult sendSmtpMail(const SmtpAccount& account, const std::string& envelopeFrom,
                            const std::string& envelopeTo, const std::string& data,
                            const SmtpConnectionLogger& logger, const SmtpNameLookup& lookup,
                            const SmtpTaken& taken) {
    if (auto missing = account.missing()) return {false, *missing};
    if (!smtpClientLibrariesReady) return {false, "The mail connection could not be made."};
    // libetpan writes plain text with write(): a connection the deadline or
    // the server shut down must fail the write, not end the process.
    const kit::SigpipeBlock noSigpipe;
    SmtpClientDeadline deadline(account.timeoutSeconds);
    SmtpSendResult result = [&] {
        const auto ending = kit::ProgramEnd::onEnd([&deadline] { deadline.programEnds(); });
        return smtpClientSend(account, envelopeFrom, envelopeTo, data, logger, lookup, taken, deadline);
    }();
    deadline.disarm();
    // Whatever failed once the deadline's time had come failed for that
    // reason (a server that took the message within it has still had it);
    // before it, what failed once the program's end had come failed for the
    // end.
    if (!result.ok && deadline.late())
        result.error = smtpTooSlowError(deadline.seconds());
    else if (!result.ok && deadline.cutByEnd())
        result.error = smtpProgramEndedError();
    return result;
}

}  // namespace tuckaway
