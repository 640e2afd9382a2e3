// Line layout of a 2,000-character paragraph of styled runs (plain, bold and
// larger words in turn) in a 300-unit box, measured with DejaVu Sans through
// the default measuring context, against one raw GlyphFont::LayoutText of the
// whole text in the plain font.

#include <memory>
#include <string>

#include "baseline.h"
#include "core/foundation/text_break_locator.h"
#include "core/layout/layout_context.h"
#include "core/layout/measurement_render_context.h"
#include "core/layout/text_layout.h"
#include "core/layout/text_nodes.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

// A lower limit, as words are added whole: twelve words with their spaces are 64 characters, 31
// rounds give 1984, and three more words end the text at 2001, after 375 words.
constexpr size_t kCharacters = 2000;
constexpr float kBoxWidth = 300;

// Runs its setup once, on the first call: the font files are installed before the text renderer is
// started. The object is never deleted, so the installed pointer stays valid until the process
// ends. Both benchmarks call this for its effect and ignore the result.
tesselo::FontFilesFontconfig& Fonts() {
  static auto* const fonts = [] {
    auto* files = new tesselo::FontFilesFontconfig;
    tesselo::FontFiles::Install(files);
    tesselo::InitTextRenderer();
    return files;
  }();
  return *fonts;
}

// The paragraph's text root: words in runs of three styles, one run per
// word and the space after it.
std::unique_ptr<Span> Paragraph(std::string* whole) {
  // The twelve words divide evenly by the three styles, so a word keeps its style in every round:
  // "layout" is plain, "of" bold, "styled" 18px.
  static const char* const kWords[] = {"layout", "of",    "styled", "runs", "measured", "with",
                                       "glyph",  "fonts", "in",     "a",    "narrow",   "box"};
  auto root = std::make_unique<Span>();
  root->SetStyle("font-family", "DejaVu Sans");
  root->SetStyle("font-size", "14px");
  // The string is both the output and the loop's counter, so callers must pass it in empty.
  for (size_t i = 0; whole->size() < kCharacters; ++i) {
    const std::string word = std::string(kWords[i % 12]) + " ";
    *whole += word;
    auto* text = new Text;
    text->text_ = word;
    if (i % 3 == 0) {
      root->AddChild(text);
      continue;
    }
    auto* span = new Span;
    span->SetStyle(i % 3 == 1 ? "font-weight" : "font-size", i % 3 == 1 ? "bold" : "18px");
    span->AddChild(text);
    root->AddChild(span);
  }
  // Has to come after the last child is added, since the runs are built from the finished tree;
  // LayOutParagraph reads them through runs_.
  BuildTextRuns(*root);
  return root;
}

void LayOutParagraph(benchmark::State& state) {
  Fonts();
  tesselo::TextBreakLocatorIcu icu;
  // Stays installed to the end of the function, so the line layout in the loop has it as well as
  // the building of the paragraph.
  tesselo::TextBreakLocator::ScopedInstall install(&icu);
  std::string whole;
  std::unique_ptr<Span> root = Paragraph(&whole);
  DefaultMeasurementRenderContext measure;
  for (auto _ : state) {
    LayoutContext context(&measure);
    // Layout moves the cursor through the runs, so each pass needs a new one at the start.
    TextFlowCursor cursor(root->runs_.get());
    TextBoxRendering box;
    tesselo::TSSize used;
    // The width forces the wrapping; the height is far beyond need, so the text is not cut off at
    // the bottom.
    ComputeTextLayout(context, {kBoxWidth, 1000000}, nullptr, root.get(), cursor, used, box);
    // Fewer than 20 lines would put over 100 characters into 300 units, under 3 units each, too
    // narrow for 14px text. A cursor with more to give means that text was left over.
    if (box.lines_.size() < 20 || cursor.HasMore())
      state.SkipWithError("the text was not laid out");
    benchmark::DoNotOptimize(used);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(whole.size()));
}

void LayoutTextOnce(benchmark::State& state) {
  Fonts();
  std::string whole;
  // Called for the text it writes into whole, so both sides lay out the same characters; the
  // styled tree is not measured here.
  std::unique_ptr<Span> root = Paragraph(&whole);
  tesselo::FontSpec spec;
  // Family and size repeat the root style set in Paragraph() and should change together with it.
  spec.hasFamily = spec.hasSize = true;
  spec.family = "DejaVu Sans";
  spec.size = 14;
  tesselo::GlyphFont* font = tesselo::GlyphFont::Acquire(spec);
  if (!font) {
    state.SkipWithError("DejaVu Sans does not open");
    return;
  }
  for (auto _ : state) {
    float descent = 0;
    const tesselo::TSSize size = font->LayoutText(whole, 0, whole.size(), {0, 0}, {1, 1, 1, 1},
                                                  false, false, &descent, nullptr);
    benchmark::DoNotOptimize(size);
  }
  // Pairs with Acquire; the early return above has no font to give back.
  font->Release();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(whole.size()));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("ComputeTextLayout/2000 characters of styled runs in 300 units",
                                 LayOutParagraph, "one LayoutText", LayoutTextOnce);

}  // namespace
}  // namespace vistrama_layout
