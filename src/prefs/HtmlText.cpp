/*
 * Parses an HTML page with libxml2's forgiving HTML parser and turns the tree into plain text.
 * textFromHtml finds the first <title> and <body> elements with htmlTextFind, then walks each with
 * htmlTextWalk, which feeds text nodes and block boundaries to a fresh HtmlTextWriter. The writer
 * holds back spaces and line breaks as pending state and emits them only before the next visible
 * character, so leading, trailing and repeated white space never reach the result. The parsed
 * document is freed by the unique_ptr's deleter on every return path.
 */
#include "prefs/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "kit/Utf8Text.h"

#include <cstring>
#include <memory>

namespace tuckaway {

namespace {

// The cap is 4 << 20 = 4,194,304 bytes; longer input is cut, which also keeps the size within the
// int that htmlReadMemory takes.
constexpr std::size_t kHtmlTextMaxBytes = 4u << 20;

// Deleter that frees the parsed document with xmlFreeDoc on each return from textFromHtml.
struct HtmlTextDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Compares element names without regard to case; text nodes, other non-element nodes and nodes
// without a name never match.
bool htmlTextIs(const xmlNode* node, std::initializer_list<const char*> names) {
    if (node->type != XML_ELEMENT_NODE || !node->name) return false;
    for (const char* n : names)
        if (xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(n)) == 0) return true;
    return false;
}

class HtmlTextWriter {
public:
    // Outside preformatted text, a run of white space becomes at most one space, written only when
    // a non-space character follows; inside it every byte is copied, after any pending breaks.
    // Example: "  a \n b " gives "a b", with the trailing space still pending and dropped unless
    // more text comes.
    void text(const char* s, bool preformatted) {
        for (const char* p = s; *p; ++p) {
            const char c = *p;
            const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (preformatted) {
                flushBreaks();
                out_ += c;
                pendingSpace_ = false;
            } else if (space) {
                // No space is held at the start of the output or just after a line end, so a line
                // never begins with a blank.
                pendingSpace_ = !out_.empty() && out_.back() != '\n';
            } else {
                flushBreaks();
                if (pendingSpace_) out_ += ' ';
                pendingSpace_ = false;
                out_ += c;
            }
        }
    }
    // Asks for `lines` line ends before the next text (1: a new line, 2: a blank line).
    void breakLines(int lines) {
        // A break swallows any space pending before it.
        pendingSpace_ = false;
        // Breaks are never queued before the first text, and only the larger request is kept: a 1
        // asked after a 2 still gives a blank line.
        if (!out_.empty() && lines > breaks_) breaks_ = lines;
    }
    // Valid UTF-8 whatever the page held (the parser passes on bytes of an
    // encoding it was told wrongly).
    std::string finish() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        return kit::utf8Repaired(out_);
    }

private:
    // Adds only the line ends still missing after those already at the end of the output. Example:
    // text from a <pre> that ended in one newline, followed by a request for 2, gets one more
    // newline, not two.
    void flushBreaks() {
        int have = 0;
        for (auto it = out_.rbegin(); it != out_.rend() && *it == '\n'; ++it) ++have;
        for (; have < breaks_; ++have) out_ += '\n';
        breaks_ = 0;
    }
    std::string out_;
    // Set by white space; cleared by a break or once the space is written.
    bool pendingSpace_ = false;
    // Largest count of line ends asked for since the last text was written; 0 when none is
    // pending.
    int breaks_ = 0;
};

void htmlTextWalk(const xmlNode* node, HtmlTextWriter& out, bool preformatted, int depth) {
    // Nesting deeper than 200 levels is dropped, which bounds the recursion depth.
    if (depth > 200) return;
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) out.text(reinterpret_cast<const char*>(n->content), preformatted);
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) continue;
        // These elements are skipped together with everything inside them.
        if (htmlTextIs(n, {"script", "style", "head", "noscript", "template", "iframe", "object"})) continue;
        if (htmlTextIs(n, {"br"})) {
            out.breakLines(1);
            continue;
        }
        // Paragraph-like blocks ask for a blank line before and after their content, and line
        // blocks for a new line; asking on both sides keeps neighbouring text off the block's own
        // lines.
        const bool paragraph = htmlTextIs(n, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table",
                                              "blockquote", "pre", "section", "article", "header", "footer", "dl"});
        const bool line = htmlTextIs(n, {"div", "li", "tr", "dt", "dd", "address", "nav", "main", "hr"});
        if (paragraph) out.breakLines(2);
        else if (line) out.breakLines(1);
        // A bullet and a no-break space start each list item; the no-break space is not one of the
        // white-space bytes text() tests, so it survives the collapsing.
        if (htmlTextIs(n, {"li"})) out.text("\u2022\u00a0", false);
        // A space keeps adjacent cells apart; like any white space, it is written only if text
        // follows.
        if (htmlTextIs(n, {"td", "th"})) out.text(" ", false);
        // Preformatting passes down to every descendant of a <pre>.
        htmlTextWalk(n->children, out, preformatted || htmlTextIs(n, {"pre"}), depth + 1);
        if (paragraph) out.breakLines(2);
        else if (line) out.breakLines(1);
    }
}

// Depth-first search that returns the first element with that name in document order, testing a
// node before its children and the children before the node's later siblings.
const xmlNode* htmlTextFind(const xmlNode* node, const char* name, int depth) {
    if (depth > 200) return nullptr;
    for (const xmlNode* n = node; n; n = n->next) {
        if (htmlTextIs(n, {name})) return n;
        if (const xmlNode* found = htmlTextFind(n->children, name, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

HtmlText textFromHtml(std::string_view html) {
    HtmlText result;
    if (html.empty()) return result;
    if (html.size() > kHtmlTextMaxBytes) html = html.substr(0, kHtmlTextMaxBytes);
    // Recovers from broken markup, reports no errors or warnings, and HTML_PARSE_NONET keeps the
    // parser from fetching anything over the network.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    std::unique_ptr<xmlDoc, HtmlTextDocFree> doc(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), "page.html", "UTF-8", options));
    // A page the parser cannot read yields an empty title and an empty text.
    if (!doc) return result;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return result;
    // The title gets a writer of its own, so its text never mixes with the body's.
    if (const xmlNode* title = htmlTextFind(root, "title", 0)) {
        HtmlTextWriter writer;
        htmlTextWalk(title->children, writer, false, 0);
        result.title = writer.finish();
    }
    const xmlNode* body = htmlTextFind(root, "body", 0);
    HtmlTextWriter writer;
    // Without a <body>, the whole tree is walked; the <head>, and the <title> inside it, are
    // skipped by htmlTextWalk.
    htmlTextWalk(body ? body->children : root, writer, false, 0);
    result.text = writer.finish();
    return result;
}

}  // namespace tuckaway
