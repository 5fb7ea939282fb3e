// The feedback mail's header fields and body from arbitrary user input (and
// the sending account's configuration text): header texts keep no control
// characters, encoded words are ASCII, the HTML body holds no markup of the
// user's own, and the rendered message's header section holds only the
// fields the mailer writes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/FeedbackMail.h"
#include "support/SmtpAccount.h"

namespace {

// Counts C0 control bytes and DEL as control; bytes from 0x80 up do not, so UTF-8 text passes.
bool feedbackFuzzHasControl(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    // Splits the input at NUL bytes into at most five fields; "a\0b" gives "a", "b" and, after the
    // resize, three empty fields. Text after a fifth NUL belongs to no field but still reaches the
    // account reader below.
    std::size_t start = 0;
    while (fields.size() < 5) {
        const auto end = input.find('\0', start);
        fields.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    fields.resize(5);
    const std::string& name = fields[0];
    const std::string& email = fields[1];
    const std::string& message = fields[2];
    const std::string& fileName = fields[3];

    // Every field, the subject included, must come out of sanitizing without control bytes and out
    // of encoding as printable ASCII only.
    for (const auto& f : fields) {
        const std::string safe = tuckaway::sanitizeHeaderText(f);
        if (feedbackFuzzHasControl(safe)) std::abort();
        const std::string encoded = tuckaway::encodeHeaderWords(safe);
        for (char c : encoded)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) std::abort();
    }

    std::string body = tuckaway::feedbackHtmlBody(message);
    // Every "<br>" is erased first; after that, any '<' or '>' left in the body aborts the run.
    for (std::size_t at; (at = body.find("<br>")) != std::string::npos;) body.erase(at, 4);
    if (body.find_first_of("<>") != std::string::npos) std::abort();

    tuckaway::MailMessage m;
    m.from = {"Tuckaway Feedback", "feedback@tuckaway.test"};
    // The user's name goes into the To field with a fixed address, so it also reaches a header.
    m.to = {name, "store@tuckaway.test"};
    m.replyTo = tuckaway::feedbackReplyTo(name, email);
    m.subject = fields[4];
    m.htmlBody = tuckaway::feedbackHtmlBody(message);
    if (!fileName.empty()) m.attachments.push_back({fileName, "text/plain", message});
    const std::string raw = tuckaway::renderMailMessage(m);
    // The header section ends at the first blank line. Without one, npos makes it the whole
    // rendered message.
    const auto headerEnd = raw.find("\r\n\r\n");
    const std::string_view headers = std::string_view(raw).substr(0, headerEnd);
    static constexpr std::string_view kFields[] = {"Date:", "From:", "Reply-To:", "To:", "Message-ID:", "Subject:",
                                                   "MIME-Version:", "Content-Type:", "Content-Transfer-Encoding:"};
    std::size_t line = 0;
    while (line < headers.size()) {
        auto end = headers.find("\r\n", line);
        if (end == std::string_view::npos) end = headers.size();
        const std::string_view text = headers.substr(line, end - line);
        // A line passes if it starts with a space or tab (a folded continuation) or with one of
        // the listed field names. Any other line aborts.
        bool known = !text.empty() && (text.front() == ' ' || text.front() == '\t');
        for (auto f : kFields) known = known || text.substr(0, f.size()) == f;
        if (!known) std::abort();
        // Stepping past the CRLF; after the last line this goes beyond the size and ends the loop.
        line = end + 2;
    }

    tuckaway::SmtpAccount account;
    // The whole raw input is also read as account configuration text, with its diagnostics
    // discarded; only a crash fails this step.
    tuckaway::readSmtpAccountText(input, account, [](const std::string&) {});
    return 0;
}
