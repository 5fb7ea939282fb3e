// Long texts in the toolkit's text views, as people meet them:
// - the information sheet's settings text: N settings keys (1,000 to
//   100,000) rendered as the settings text, shown in a scrolled text view and
//   drawn once;
// - the privacy page: an HTML page of N paragraphs (1,000 to 100,000) turned
//   into text, shown and drawn once;
// - one unbroken run of text, N letters or marks (2,048 to 32,768) with no
//   place to break a line: a settings value of one long word, a privacy
//   page of one long word, and one of a letter carrying N combining marks;
// - one key typed into the feedback message, a multi-line field of N
//   characters (100 to 20,000) in paragraphs of a few lines, drawn after the
//   key as a window would be.
// Each family reports Google Benchmark's Big-O fit and the fitted exponent
// of its time over N: about 1 for the texts shown, about 0 for a key.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ExponentFit.h"
#include "kit/Bitmap.h"
#include "kit/GraphicsContext.h"
#include "platform/AppEvent.h"
#include "platform/Event.h"
#include "prefs/HtmlText.h"
#include "support/FileController.h"
#include "ui/Event.h"
#include "ui/ScrollView.h"
#include "ui/ScrolledTextView.h"
#include "ui/TextField.h"

namespace {

// A scroll view of the information sheet's size with a text view in it,
// shown the text and drawn as its window would draw it.
void showAndDraw(const std::string& text) {
    auto scroll = kit::ScrollView::make({0, 0, 480, 300});
    scroll->setHasVerticalScroller(true);
    auto view = kit::makeScrolledTextView(*scroll, "text", {6, 4});
    kit::showScrolledText(*view, scroll.get(), text);
    kit::Bitmap bitmap(480, 300);
    kit::GraphicsContext g(bitmap);
    scroll->drawHierarchy(g);
    benchmark::DoNotOptimize(view->usedTextSize());
}

void BM_SettingsTextShown(benchmark::State& state) {
    kit::Dictionary settings;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        settings["TKSettingNumber" + std::to_string(i)] = kit::Value("value of setting " + std::to_string(i * 7));
    for (auto _ : state) showAndDraw(tuckaway::FileController::shared().keyValueText(settings));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsTextShown)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Arg(30000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_PrivacyPageShown(benchmark::State& state) {
    std::string html = "<html><head><title>Privacy</title></head><body>";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        html += "<p>Paragraph " + std::to_string(i) + ": we keep nothing.</p>";
    html += "</body></html>";
    for (auto _ : state) showAndDraw(tuckaway::textFromHtml(html).text);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrivacyPageShown)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Arg(30000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One settings key whose value is a single word of N letters.
void BM_SettingsLongWordShown(benchmark::State& state) {
    kit::Dictionary settings;
    settings["TKLongValue"] = kit::Value(std::string(std::size_t(state.range(0)), 'w'));
    for (auto _ : state) showAndDraw(tuckaway::FileController::shared().keyValueText(settings));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsLongWordShown)
    ->RangeMultiplier(2)
    ->Range(2048, 32768)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A privacy page of one paragraph: `word` repeated N times, no space.
void textViewsBenchPage(benchmark::State& state, const std::string& first, const std::string& repeated) {
    std::string html = "<html><head><title>Privacy</title></head><body><p>" + first;
    for (std::int64_t i = 0; i < state.range(0); ++i) html += repeated;
    html += "</p></body></html>";
    for (auto _ : state) showAndDraw(tuckaway::textFromHtml(html).text);
    state.SetComplexityN(state.range(0));
}

void BM_PrivacyLongWordShown(benchmark::State& state) { textViewsBenchPage(state, "", "w"); }
BENCHMARK(BM_PrivacyLongWordShown)
    ->RangeMultiplier(2)
    ->Range(2048, 32768)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One letter carrying N combining acute accents (U+0301): one cluster.
void BM_PrivacyLongMarksShown(benchmark::State& state) { textViewsBenchPage(state, "e", "\xcc\x81"); }
BENCHMARK(BM_PrivacyLongMarksShown)
    ->RangeMultiplier(2)
    ->Range(2048, 32768)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

kit::Event textViewsBenchKey(std::uint16_t code, const std::string& characters) {
    platform::AppEvent e;
    e.type = platform::EventType::keyDown;
    e.keyCode = code;
    e.characters = e.charactersIgnoringModifiers = characters;
    return kit::Event(e);
}

void BM_KeyTypedIntoLongMessage(benchmark::State& state) {
    // The feedback message's box, with N characters in it: sentences, a line
    // feed after every fourth one.
    auto field = kit::TextField::editableField({0, 0, 420, 116});
    field->setMultiline(true);
    std::string text;
    for (int i = 0; std::int64_t(text.size()) < state.range(0); ++i)
        text += "The thumbnail flickers when the size slider moves." + std::string(i % 4 == 3 ? "\n" : " ");
    text.resize(std::size_t(state.range(0)));
    field->setStringValue(text);
    field->becomeFirstResponder();
    kit::Bitmap bitmap(420, 116);
    kit::GraphicsContext g(bitmap);
    const kit::Event letter = textViewsBenchKey(0, "a"), backspace = textViewsBenchKey(51, "\x7f");
    field->draw(g, field->bounds());
    // A key typed at the end, drawn; then taken back so the size stays N.
    for (auto _ : state) {
        field->keyDown(letter);
        field->draw(g, field->bounds());
        field->keyDown(backspace);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_KeyTypedIntoLongMessage)
    ->RangeMultiplier(4)
    ->Range(100, 20000)
    ->Complexity(benchmark::o1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runReportingExponents(argc, argv); }
