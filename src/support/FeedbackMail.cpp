/*
 * Builds a feedback mail as MIME text: header texts are stripped of control characters and invalid
 * UTF-8, then kept as is when printable ASCII or else turned into base64 encoded words, and the
 * user's message is HTML-escaped for the body. The UTF-8 helpers serve both sanitising and
 * encoding, so an encoded word never splits a character. renderMailMessage makes libetpan header
 * lists and MIME parts from these texts, links them into one tree under a root message and writes
 * that tree to memory. On any builder failure it frees what it still owns and returns an empty
 * string.
 */
#include "support/FeedbackMail.h"

#include <libetpan/libetpan.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tuckaway {

namespace {

// The length of the UTF-8 sequence starting at `i`, or 0 when the bytes
// there are not a valid, shortest-form sequence.
std::size_t feedbackMailUtf8Length(std::string_view s, std::size_t i) {
    // Each read is as unsigned so lead bytes above 0x7F compare correctly against the masks.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    // For example C3 A9 is two bytes: cp starts at 3, then (3 << 6) | 0x29 = 0xE9, which is at
    // least 0x80, so 2 is returned.
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A lead byte whose sequence would run past the end of the text counts as invalid rather than
    // being read out of range.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Indexed by length. The overlong C0 80 decodes to 0, which is below 0x80, and is rejected, as
    // are values above 0x10FFFF and surrogates.
    static constexpr std::array<std::uint32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Callers pass only an n that feedbackMailUtf8Length returned, so the bytes are already known to
// be a valid sequence.
std::uint32_t feedbackMailCodePoint(std::string_view s, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (n == 1) return b(i);
    std::uint32_t cp = b(i) & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    return cp;
}

std::string feedbackMailBase64(std::string_view data) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Whole three-byte groups become four characters; a tail of one or two bytes is padded below.
    for (; i + 2 < data.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(static_cast<unsigned char>(data[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(data[i + 1])) << 8) |
                                std::uint32_t(static_cast<unsigned char>(data[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // "M" gives v = 0x4D0000, indices 19 and 16, so "TQ==". "Ma" gives indices 19, 22 and 4, so
    // "TWE=".
    if (i < data.size()) {
        std::uint32_t v = std::uint32_t(static_cast<unsigned char>(data[i])) << 16;
        if (i + 1 < data.size()) v |= std::uint32_t(static_cast<unsigned char>(data[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Space through '~' only; TAB, DEL and any byte above 0x7E make the text need encoding.
bool feedbackMailIsPrintableAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

// A malloc'd copy for libetpan, which frees what it is given.
char* feedbackMailDup(const std::string& s) { return ::strdup(s.c_str()); }

// An attachment's file name as a header parameter: printable ASCII without
// quotes or backslashes (anything else becomes '_').
std::string feedbackMailFileName(std::string_view name) {
    std::string out;
    // Sanitising first removes control characters; each remaining byte outside ASCII then becomes
    // its own '_', so "é" yields "__" and my"pic.png yields my_pic.png.
    for (char c : sanitizeHeaderText(name)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u > 0x7E || c == '"' || c == '\\') ? '_' : c;
    }
    // A name that sanitises to nothing still gets a filename parameter.
    return out.empty() ? std::string("attachment") : out;
}

// Lets unique_ptr free a MIME part that is not yet linked into a parent.
struct FeedbackMailMimeDeleter {
    void operator()(mailmime* m) const { mailmime_free(m); }
};

// On a failed append the parameter is freed here, so the caller only frees the content.
bool feedbackMailAddTextParameter(mailmime_content* content, const char* name, const char* value) {
    mailmime_parameter* parameter = mailmime_param_new_with_data(const_cast<char*>(name), const_cast<char*>(value));
    if (!parameter) return false;
    if (clist_append(content->ct_parameters, parameter) < 0) {
        mailmime_parameter_free(parameter);
        return false;
    }
    return true;
}

// From needs a mailbox list while To and Reply-To take address lists; both helpers sanitise and
// encode the display name the same way.
mailimf_mailbox_list* feedbackMailMailboxList(const MailAddress& address) {
    mailimf_mailbox_list* list = mailimf_mailbox_list_new_empty();
    if (!list) return nullptr;
    const std::string name = encodeHeaderWords(sanitizeHeaderText(address.displayName));
    // An empty display name is passed as null, so the header holds the bare address.
    if (mailimf_mailbox_list_add_mb(list, name.empty() ? nullptr : feedbackMailDup(name),
                                    feedbackMailDup(sanitizeHeaderText(address.mailbox))) != MAILIMF_NO_ERROR) {
        mailimf_mailbox_list_free(list);
        return nullptr;
    }
    return list;
}

mailimf_address_list* feedbackMailAddressList(const MailAddress& address) {
    mailimf_address_list* list = mailimf_address_list_new_empty();
    if (!list) return nullptr;
    const std::string name = encodeHeaderWords(sanitizeHeaderText(address.displayName));
    if (mailimf_address_list_add_mb(list, name.empty() ? nullptr : feedbackMailDup(name),
                                    feedbackMailDup(sanitizeHeaderText(address.mailbox))) != MAILIMF_NO_ERROR) {
        mailimf_address_list_free(list);
        return nullptr;
    }
    return list;
}

}  // namespace

// Compared in lower case, so "JPG" and "Jpg" are both jpg; the extension comes without its dot.
AttachmentFileType attachmentFileType(std::string_view extension) {
    std::string lower;
    for (char c : extension) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "jpg") return AttachmentFileType::jpg;
    if (lower == "png") return AttachmentFileType::png;
    if (lower == "txt") return AttachmentFileType::txt;
    if (lower == "plist") return AttachmentFileType::plist;
    return AttachmentFileType::none;
}

std::string mimeType(AttachmentFileType type) {
    switch (type) {
        case AttachmentFileType::jpg: return "image/jpeg";
        case AttachmentFileType::png: return "image/png";
        case AttachmentFileType::txt:
        case AttachmentFileType::plist: return "text/plain";
        case AttachmentFileType::none: break;
    }
    return "";
}

std::string fileExtension(AttachmentFileType type) {
    switch (type) {
        case AttachmentFileType::jpg: return "jpg";
        case AttachmentFileType::png: return "png";
        case AttachmentFileType::txt: return "txt";
        case AttachmentFileType::plist: return "plist";
        case AttachmentFileType::none: break;
    }
    return "";
}

// Any type other than 0 or 1, negative values included, gives the bug report subject.
std::string feedbackSubject(int type) {
    switch (type) {
        case 0: return "Tuckaway - Feedback";
        case 1: return "Tuckaway - Support";
        default: return "Tuckaway - Bug Report";
    }
}

// Ampersand is replaced before anything else can add one, so escapes are never escaped twice.
std::string feedbackHtmlBody(std::string_view message) {
    std::string out;
    out.reserve(message.size() + 16);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\r':
                // A CR directly followed by LF is consumed as one break, so "a\r\nb" becomes
                // "a<br>b<br><br>".
                if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
                out += "<br>";
                break;
            case '\n': out += "<br>"; break;
            default: out += c;
        }
    }
    out += "<br><br>";
    return out;
}

std::string sanitizeHeaderText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Decodes one character at a time so that multi-byte characters are kept whole or dropped
    // whole.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = feedbackMailUtf8Length(text, i);
        if (n == 0) {
            ++i;  // an invalid byte is dropped
            continue;
        }
        const std::uint32_t cp = feedbackMailCodePoint(text, i, n);
        // Removes C0 controls, DEL, C1 controls and the Unicode line and paragraph separators.
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
        if (!control) out.append(text.substr(i, n));
        i += n;
    }
    // Only spaces are trimmed; "  a\r\nb  " becomes "  ab  " and then "ab".
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const auto last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

std::string encodeHeaderWords(std::string_view text) {
    if (feedbackMailIsPrintableAscii(text)) return std::string(text);
    // "=?UTF-8?B?" + base64 + "?=" within 75 characters: 63 base64
    // characters hold 45 bytes (15 groups of three).
    constexpr std::size_t kMaxBytes = 45;
    std::string out;
    std::size_t i = 0;
    // Each pass takes as many whole characters as fit in 45 bytes. Fifty bytes of two-byte
    // characters give a word of 44 bytes (a 23rd character would reach 46) and a second word of 6.
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size()) {
            std::size_t n = feedbackMailUtf8Length(text, end);
            // A byte that is not valid UTF-8 is carried as a single byte rather than stalling the
            // loop.
            if (n == 0) n = 1;
            if (end + n - i > kMaxBytes) break;
            end += n;
        }
        // Guarantees the loop advances at least one byte per word.
        if (end == i) end = i + 1;
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + feedbackMailBase64(text.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

bool isPlainMailbox(std::string_view address) {
    const auto at = address.rfind('@');
    // The last '@' must have at least one character on each side of it.
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        // Rejects space, controls, DEL and every byte outside ASCII.
        if (u <= 0x20 || u >= 0x7F) return false;
        if (std::strchr("<>(),;:\"[]\\", c)) return false;
    }
    // First and last '@' coincide only when there is exactly one.
    return address.find('@') == at;
}

std::optional<MailAddress> feedbackReplyTo(std::string_view name, std::string_view email) {
    const std::string mailbox = sanitizeHeaderText(email);
    // The address is sanitised before the check, so a trailing newline or surrounding spaces do
    // not reject it; the name is kept raw and sanitised when rendered.
    if (mailbox.empty() || !isPlainMailbox(mailbox)) return std::nullopt;
    return MailAddress{std::string(name), mailbox};
}

std::string renderMailMessage(const MailMessage& message) {
    // The texts the parts point at must outlive the builder's writing.
    const std::string& body = message.htmlBody;

    mailimf_mailbox_list* from = feedbackMailMailboxList(message.from);
    mailimf_address_list* to = feedbackMailAddressList(message.to);
    mailimf_address_list* replyTo = message.replyTo ? feedbackMailAddressList(*message.replyTo) : nullptr;
    char* subject = feedbackMailDup(encodeHeaderWords(sanitizeHeaderText(message.subject)));
    // None of these pieces belongs to a structure yet, so each one that exists is freed on its
    // own.
    if (!from || !to || (message.replyTo && !replyTo) || !subject) {
        if (from) mailimf_mailbox_list_free(from);
        if (to) mailimf_address_list_free(to);
        if (replyTo) mailimf_address_list_free(replyTo);
        std::free(subject);
        return "";
    }
    mailimf_fields* fields =
        mailimf_fields_new_with_data(from, nullptr, replyTo, to, nullptr, nullptr, nullptr, nullptr, subject);
    if (!fields) {
        mailimf_mailbox_list_free(from);
        mailimf_address_list_free(to);
        if (replyTo) mailimf_address_list_free(replyTo);
        std::free(subject);
        return "";
    }
    // From here the fields are freed only through fields or root, never list by list.
    std::unique_ptr<mailmime, FeedbackMailMimeDeleter> root(mailmime_new_message_data(nullptr));
    if (!root) {
        mailimf_fields_free(fields);
        return "";
    }
    // After this the root holds the headers, so later failures rely only on the unique_ptrs.
    mailmime_set_imf_fields(root.get(), fields);

    // The HTML part.
    mailmime_content* htmlContent = mailmime_content_new_with_str("text/html");
    mailmime_fields* htmlFields = mailmime_fields_new_encoding(MAILMIME_MECHANISM_QUOTED_PRINTABLE);
    if (!htmlContent || !htmlFields) {
        if (htmlContent) mailmime_content_free(htmlContent);
        if (htmlFields) mailmime_fields_free(htmlFields);
        return "";
    }
    // Declares the body as UTF-8, since the escaped text can still hold non-ASCII characters.
    if (!feedbackMailAddTextParameter(htmlContent, "charset", "utf-8")) {
        mailmime_content_free(htmlContent);
        mailmime_fields_free(htmlFields);
        return "";
    }
    std::unique_ptr<mailmime, FeedbackMailMimeDeleter> html(mailmime_new_empty(htmlContent, htmlFields));
    if (!html) {
        mailmime_content_free(htmlContent);
        mailmime_fields_free(htmlFields);
        return "";
    }
    if (mailmime_set_body_text(html.get(), const_cast<char*>(body.data()), body.size()) != MAILIMF_NO_ERROR)
        return "";

    if (message.attachments.empty()) {
        // After a successful add the parent frees the child, so release keeps the unique_ptr from
        // freeing it again.
        if (mailmime_smart_add_part(root.get(), html.get()) != MAILIMF_NO_ERROR) return "";
        html.release();
    } else {
        std::unique_ptr<mailmime, FeedbackMailMimeDeleter> mixed(mailmime_multiple_new("multipart/mixed"));
        if (!mixed) return "";
        if (mailmime_smart_add_part(mixed.get(), html.get()) != MAILIMF_NO_ERROR) return "";
        html.release();
        // Each attachment is its own base64 part, added in the order of the vector, after the HTML
        // part.
        for (const auto& attachment : message.attachments) {
            mailmime_fields* partFields = mailmime_fields_new_filename(
                MAILMIME_DISPOSITION_TYPE_ATTACHMENT, feedbackMailDup(feedbackMailFileName(attachment.fileName)),
                MAILMIME_MECHANISM_BASE64);
            mailmime_content* partContent = mailmime_content_new_with_str(
                attachment.mimeType.empty() ? "application/octet-stream" : attachment.mimeType.c_str());
            if (!partFields || !partContent) {
                if (partFields) mailmime_fields_free(partFields);
                if (partContent) mailmime_content_free(partContent);
                return "";
            }
            std::unique_ptr<mailmime, FeedbackMailMimeDeleter> part(mailmime_new_empty(partContent, partFields));
            if (!part) {
                mailmime_fields_free(partFields);
                mailmime_content_free(partContent);
                return "";
            }
            if (mailmime_set_body_text(part.get(), const_cast<char*>(attachment.data.data()), attachment.data.size()) !=
                MAILIMF_NO_ERROR)
                return "";
            if (mailmime_smart_add_part(mixed.get(), part.get()) != MAILIMF_NO_ERROR) return "";
            part.release();
        }
        if (mailmime_smart_add_part(root.get(), mixed.get()) != MAILIMF_NO_ERROR) return "";
        mixed.release();
    }

    MMAPString* out = mmap_string_new("");
    if (!out) return "";
    // The writer's running position on the current line, starting at the beginning of a line.
    int column = 0;
    std::string rendered;
    // A failed write leaves rendered empty, which callers treat as a failed build.
    if (mailmime_write_mem(out, &column, root.get()) == MAILIMF_NO_ERROR) rendered.assign(out->str, out->len);
    mmap_string_free(out);
    return rendered;
}

}  // namespace tuckaway
