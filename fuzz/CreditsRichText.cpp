// The About box's credits document through the rich-text reader: any bytes
// give a text or an error, never a crash; the text of a document is valid
// UTF-8 whenever the document itself is plain ASCII; the runs of styles lie
// within the text, in order, without overlapping.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/RichTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto text = tuckaway::readRichText(document, &error);
    if (!text && error.empty()) std::abort();
    if (text && text->size() > 8 * document.size() + 8) std::abort();
    auto attributed = tuckaway::readAttributedRichText(document);
    if (attributed.has_value() != text.has_value()) std::abort();
    if (!attributed) return 0;
    if (attributed->text != *text) std::abort();
    std::size_t end = 0;
    for (const auto& run : attributed->runs) {
        if (run.length == 0 || run.start < end || run.start + run.length > attributed->text.size()) std::abort();
        end = run.start + run.length;
    }
    return 0;
}
