/*
 * Tests the feedback mail helpers, namely the HTML body, subjects, attachment types by extension,
 * header cleaning, encoded words and Reply-To, and then the rendering of a whole MailMessage. The
 * rendering tests check how the helpers combine. A Reply-To name holding CR LF must not start a
 * new header. Non-ASCII names must appear as unquoted encoded words. No Reply-To line may appear
 * when none is set.
 */
#include "support/FeedbackMail.h"

#include <gtest/gtest.h>

#include <string>

namespace tuckaway {
namespace {

// Escaping comes before line breaks become <br>, so a typed "<br>" stays escaped. CR LF and a lone
// CR each count as one break, and two <br> always end the body, even an empty one.
TEST(FeedbackMailText, HtmlBodyEscapesBeforeLineBreaksBecomeBr) {
    struct Case {
        std::string message;
        std::string body;
    };
    const Case cases[] = {
        {"a\nb", "a<br>b<br><br>"},
        {"", "<br><br>"},
        {"x < y & z", "x &lt; y &amp; z<br><br>"},
        {"<b>bold</b>\n\"q\" 'a'", "&lt;b&gt;bold&lt;/b&gt;<br>&quot;q&quot; &#39;a&#39;<br><br>"},
        {"<br>", "&lt;br&gt;<br><br>"},
        {"a\r\nb\rc", "a<br>b<br>c<br><br>"},
    };
    for (const auto& c : cases) EXPECT_EQ(feedbackHtmlBody(c.message), c.body) << c.message;
}

TEST(FeedbackMailText, SubjectForEachType) {
    EXPECT_EQ(feedbackSubject(0), "Tuckaway - Feedback");
    EXPECT_EQ(feedbackSubject(1), "Tuckaway - Support");
    EXPECT_EQ(feedbackSubject(2), "Tuckaway - Bug Report");
}

// Only jpg in any case, png, txt and plist are known; "jpeg" and the empty string give none, which
// has an empty MIME type and extension.
TEST(FeedbackMailText, AttachmentTypesByExtension) {
    struct Case {
        const char* extension;
        AttachmentFileType type;
        const char* mime;
        const char* fileExtension;
    };
    const Case cases[] = {
        {"jpg", AttachmentFileType::jpg, "image/jpeg", "jpg"},
        {"JPG", AttachmentFileType::jpg, "image/jpeg", "jpg"},
        {"png", AttachmentFileType::png, "image/png", "png"},
        {"txt", AttachmentFileType::txt, "text/plain", "txt"},
        {"plist", AttachmentFileType::plist, "text/plain", "plist"},
        {"jpeg", AttachmentFileType::none, "", ""},
        {"", AttachmentFileType::none, "", ""},
        {"none", AttachmentFileType::none, "", ""},
    };
    for (const auto& c : cases) {
        const auto type = attachmentFileType(c.extension);
        EXPECT_EQ(type, c.type) << c.extension;
        EXPECT_EQ(mimeType(type), c.mime) << c.extension;
        EXPECT_EQ(fileExtension(type), c.fileExtension) << c.extension;
    }
}

// Line breaks are removed without a space, which joins "Ann" to "Bcc:" on one line. Tabs, C0
// controls, DEL, C1 controls and bytes that are not valid UTF-8 are dropped, outer spaces are
// trimmed, and valid non-ASCII is kept.
TEST(FeedbackMailText, HeaderTextLosesLineBreaksAndControls) {
    struct Case {
        std::string typed;
        std::string safe;
    };
    const Case cases[] = {
        {"Ann Smith", "Ann Smith"},
        {"Ann\r\nBcc: victim@example.com", "AnnBcc: victim@example.com"},
        {"a\tb\x01\x7f" "c", "abc"},
        {"  padded  ", "padded"},
        {"C1\xc2\x85here", "C1here"},  // NEL, a C1 control
        {"bad\xff\xfe" "bytes", "badbytes"},
        {"Zoë", "Zoë"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeHeaderText(c.typed), c.safe) << c.typed;
}

TEST(FeedbackMailText, NonAsciiBecomesEncodedWords) {
    EXPECT_EQ(encodeHeaderWords("Plain Name"), "Plain Name");
    // "Zoë" is 5a 6f c3 ab: base64 "Wm/Dqw==".
    EXPECT_EQ(encodeHeaderWords("Zoë"), "=?UTF-8?B?Wm/Dqw==?=");
    // A long text is split into words of at most 75 characters, never
    // inside a character.
    std::string longName;
    // Worked numbers: 40 times é is 80 bytes. The "=?UTF-8?B?" and "?=" framing takes 12 of the 75
    // characters, leaving 63 for base64, which is 15 groups or 45 bytes. 45 would split an é, so
    // the first word takes 44 bytes, which is 60 characters and 72 in all; the other 36 bytes make
    // a word of 60.
    for (int i = 0; i < 40; ++i) longName += "é";
    const std::string encoded = encodeHeaderWords(longName);
    std::size_t start = 0;
    int words = 0;
    while (start < encoded.size()) {
        auto end = encoded.find(' ', start);
        if (end == std::string::npos) end = encoded.size();
        const std::string word = encoded.substr(start, end - start);
        EXPECT_LE(word.size(), 75u);
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u);
        ++words;
        start = end + 1;
    }
    EXPECT_EQ(words, 2);  // 80 bytes: 44 (22 characters) + 36
}

// An address that is blank, or that tries to close the mailbox and add a second one, gives no
// Reply-To; otherwise the name and mailbox are kept as given.
TEST(FeedbackMailText, ReplyToOnlyForAnAddress) {
    EXPECT_FALSE(feedbackReplyTo("Ann", "").has_value());
    EXPECT_FALSE(feedbackReplyTo("", "  ").has_value());
    EXPECT_FALSE(feedbackReplyTo("Ann", "a@b.com>, evil@x.com").has_value());
    const auto reply = feedbackReplyTo("Ann", "ann@example.com");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->mailbox, "ann@example.com");
    EXPECT_EQ(reply->displayName, "Ann");
}

// The headers end at the first empty line, CR LF CR LF. No header line may begin with the Bcc:
// from the typed name. An attachment makes the message multipart/mixed, with the HTML part placed
// before it.
TEST(FeedbackMailRender, HeadersAreSafeAndPartsInOrder) {
    MailMessage m;
    m.from = {"Tuckaway Feedback", "feedback@tuckaway.test"};
    m.to = {"Store", "store@tuckaway.test"};
    m.replyTo = MailAddress{"Evil\r\nBcc: x@y.z", "ann@example.com"};
    m.subject = "Tuckaway - Support";
    m.htmlBody = feedbackHtmlBody("hi");
    m.attachments.push_back({"shot.jpg", "image/jpeg", std::string("\xff\xd8\xff", 3)});
    const std::string raw = renderMailMessage(m);
    ASSERT_FALSE(raw.empty());
    const auto headerEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string headers = raw.substr(0, headerEnd);
    EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Subject: Tuckaway - Support"), std::string::npos) << headers;
    EXPECT_NE(raw.find("multipart/mixed"), std::string::npos);
    EXPECT_LT(raw.find("text/html"), raw.find("image/jpeg"));
}

TEST(FeedbackMailRender, NonAsciiNamesAreEncodedWordsOutsideQuotes) {
    MailMessage m;
    m.from = {"Tuckaway Feedback", "feedback@tuckaway.test"};
    m.to = {"Store", "store@tuckaway.test"};
    m.replyTo = MailAddress{"Zoë", "zoe@example.com"};
    m.subject = "Tuckaway - Feedback";
    m.htmlBody = "x<br><br>";
    const std::string raw = renderMailMessage(m);
    // "Zoë" is "Wm/Dqw==" in base64; a quoted encoded word would not be decoded.
    EXPECT_NE(raw.find("Reply-To: =?UTF-8?B?Wm/Dqw==?= <zoe@example.com>"), std::string::npos) << raw;

    // A name long enough for two encoded words is not quoted either.
    std::string longName;
    // 30 times é is 60 bytes, or 80 base64 characters, more than the 63 one word holds, so the
    // name needs two encoded words.
    for (int i = 0; i < 30; ++i) longName += "é";
    m.replyTo = MailAddress{longName, "zoe@example.com"};
    const std::string again = renderMailMessage(m);
    const auto from = again.find("Reply-To:");
    ASSERT_NE(from, std::string::npos);
    // The field runs from "Reply-To:" up to the address, so only the display name is searched for
    // quotes.
    const std::string field = again.substr(from, again.find("<zoe@example.com>", from) - from);
    EXPECT_EQ(field.find('"'), std::string::npos) << field;
}

// The recipient has an empty display name, and replyTo is never set, so no Reply-To line may
// appear.
TEST(FeedbackMailRender, NoReplyToHeaderWithoutAddress) {
    MailMessage m;
    m.from = {"Tuckaway Feedback", "feedback@tuckaway.test"};
    m.to = {"", "store@tuckaway.test"};
    m.subject = "Tuckaway - Feedback";
    m.htmlBody = "x<br><br>";
    const std::string raw = renderMailMessage(m);
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.find("Reply-To"), std::string::npos) << raw;
}

}  // namespace
}  // namespace tuckaway
