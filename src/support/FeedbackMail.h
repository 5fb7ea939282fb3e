#pragma once
// Building the feedback mail: the texts that go into it and the message
// itself, rendered as MIME by libetpan's builder.
//
// What the user typed never reaches a header as it was typed: display names
// and the subject lose CR, LF and every other control character, and text
// that is not plain ASCII becomes RFC 2047 encoded words. The message body
// is HTML, so the user's text is escaped before its line breaks become
// "<br>".
//
// Pure functions, any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuckaway {

// The most a file that the person chose is read for a mail or a crash
// report: the form advises 2 MB; larger pictures are still taken up to this.
inline constexpr std::size_t kFeedbackAttachmentMaxBytes = std::size_t(16) << 20;

// The kinds of file the mail attaches, by their (lower-case) extension.
enum class AttachmentFileType { none, jpg, png, txt, plist };

// The type for an extension as the mailer knows it: "jpg", "png", "txt",
// "plist" (compared in lower case); anything else is none ("jpeg" too).
AttachmentFileType attachmentFileType(std::string_view extension);
// "image/jpeg", "image/png", "text/plain", "text/plain"; "" for none.
std::string mimeType(AttachmentFileType type);
// "jpg", "png", "txt", "plist"; "" for none.
std::string fileExtension(AttachmentFileType type);

// The mail's subject for a message type: 0 "Tuckaway - Feedback",
// 1 "Tuckaway - Support", anything else "Tuckaway - Bug Report".
std::string feedbackSubject(int type);

// The HTML body: the message with '&', '<', '>', '"' and '\'' escaped, every
// line feed (CR LF and a lone CR count as one) replaced by "<br>", then
// "<br><br>" appended.
std::string feedbackHtmlBody(std::string_view message);

// A header text as typed, made safe: CR, LF, TAB and every other control
// character (C0, DEL, C1) removed, invalid UTF-8 bytes dropped, runs of
// spaces kept, leading and trailing spaces trimmed.
std::string sanitizeHeaderText(std::string_view text);

// An RFC 2047 form of a (sanitised) header text: the text itself when it is
// printable ASCII, else UTF-8 "B" encoded words of at most 75 characters
// each (never splitting a character), separated by single spaces.
std::string encodeHeaderWords(std::string_view text);

// Whether an address has the plain form local@domain with no spaces, no
// control characters and none of the characters that end an address
// ("<>(),;:\"[]\\").
bool isPlainMailbox(std::string_view address);

struct MailAddress {
    std::string displayName;  // as typed; sanitised and encoded when written
    std::string mailbox;
};

struct MailAttachment {
    std::string fileName;  // with its extension
    std::string mimeType;
    std::string data;
};

struct MailMessage {
    MailAddress from;
    MailAddress to;
    // None: no Reply-To header at all.
    std::optional<MailAddress> replyTo;
    std::string subject;
    std::string htmlBody;
    std::vector<MailAttachment> attachments;
};

// The Reply-To of a message from the user: none when the address is empty
// (or not a plain mailbox), else the address with the user's name.
std::optional<MailAddress> feedbackReplyTo(std::string_view name, std::string_view email);

// Renders the message (RFC 5322 with MIME, CR LF line ends) with libetpan:
// a multipart/mixed of the HTML body (quoted-printable, UTF-8) and the
// attachments (base64); a message without attachments is the HTML part
// alone. Empty on a failure of the builder.
std::string renderMailMessage(const MailMessage& message);

}  // namespace tuckaway
